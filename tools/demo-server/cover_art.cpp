/*
 * Paints a square picture from a seed and a size and encodes it as PNG in memory. The seed starts
 * a chain of hashes, from which the hues, positions, counts and widths are drawn. Layers go on
 * back to front, with lengths as fractions of the side, so another size keeps the composition.
 */
#include "cover_art.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace vorelune::demo {

namespace {

// One SplitMix64 step. The arithmetic wraps modulo 2^64, and neighbouring seeds end up far apart.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::string renderCoverPng(std::uint64_t seed, int size) {
    std::uint64_t h = mix(seed);
    auto next = [&h](int modulo) {
        // Each draw advances h, so adding, removing or moving a call changes what is drawn after
        // it.
        h = mix(h);
        return static_cast<int>(h % static_cast<std::uint64_t>(modulo));
    };
    const int hue = next(360);
    // The second hue lies 40 to 179 degrees further round: 300 + 40 + 100 = 440 becomes 80.
    const int hue2 = (hue + 40 + next(140)) % 360;
    const double s = size;

    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, s, s);
    background.setColorAt(0, QColor::fromHsv(hue, 170, 110));
    background.setColorAt(1, QColor::fromHsv(hue2, 200, 40));
    p.fillRect(image.rect(), background);

    // A glowing disc, like a sun or a record label.
    QPointF centre(s * (0.25 + next(50) / 100.0), s * (0.25 + next(50) / 100.0));
    QRadialGradient glow(centre, s * 0.45);
    glow.setColorAt(0, QColor::fromHsv(hue2, 90, 255, 230));
    glow.setColorAt(0.35, QColor::fromHsv(hue2, 140, 230, 140));
    // Fully transparent at the radius of the ellipse, so the disc fades out without an edge.
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, s * 0.45, s * 0.45);

    // Concentric rings.
    p.setBrush(Qt::NoBrush);
    int rings = 3 + next(5);
    for (int i = 0; i < rings; ++i) {
        QColor ring = QColor::fromHsv((hue + 180) % 360, 60, 255, 50 + next(80));
        p.setPen(QPen(ring, s * 0.006 * (1 + next(3))));
        double r = s * (0.08 + 0.07 * i);
        p.drawEllipse(centre, r, r);
    }

    // Waves across the lower part.
    int waves = 4 + next(4);
    double amplitude = s * (0.02 + next(4) / 100.0);
    double frequency = 1.5 + next(3);
    for (int w = 0; w < waves; ++w) {
        QPainterPath path;
        double baseY = s * (0.62 + 0.05 * w);
        for (int x = 0; x <= size; x += 2) {
            double y = baseY + amplitude * std::sin(2 * std::numbers::pi * frequency * x / s + w);
            if (x == 0) {
                path.moveTo(x, y);
            } else {
                path.lineTo(x, y);
            }
        }
        p.setPen(QPen(QColor::fromHsv((hue + 20 * w) % 360, 80, 255, 90), s * 0.008));
        p.drawPath(path);
    }
    // The painter has to let go of the image before it is saved.
    p.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace vorelune::demo
