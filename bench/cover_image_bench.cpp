// Cover art: decoding a large cover to the sizes the views show (a 56 px row,
// the 380 px full player), and a cover served again from the disk cache.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "platform/cover_image_provider.h"
#include "platform/cover_network_cache.h"
#include "support/async.h"
#include "support/loopback_server.h"

namespace {

using namespace vorelune;

// A 1000 × 1000 picture with gradients, so that it does not compress to nothing.
QByteArray largeCover(const char* format) {
    QImage image(1000, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1000, 1000);
    gradient.setColorAt(0, QColor(0x20, 0x40, 0xA0));
    gradient.setColorAt(1, QColor(0xE0, 0x90, 0x30));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(i * 9, 200, 220));
        painter.drawEllipse(QPoint((i * 97) % 1000, (i * 53) % 1000), 60 + i, 40 + i);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

void BM_DecodeCover(benchmark::State& state, const char* format) {
    const QByteArray bytes = largeCover(format);
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QImage image = decodeCover(bytes, QSize(side, side), side / 7.0);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel(QStringLiteral("%1 bytes").arg(bytes.size()).toStdString());
}
BENCHMARK_CAPTURE(BM_DecodeCover, jpeg, "JPG")->Arg(56)->Arg(380)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeCover, png, "PNG")->Arg(56)->Arg(380)->Unit(benchmark::kMillisecond);

// The encoded cover from the disk cache, as after a restart (no request).
void BM_DiskCacheHit(benchmark::State& state) {
    test::LoopbackServer server;
    const QString path = QStringLiteral("/api/vorelune/apps/v2/covers/a.jpg");
    server.on("GET", path, test::Reply::text(largeCover("JPG"), 200, "image/jpeg"));
    QTemporaryDir folder;
    NetworkCoverImageCache cache(folder.path());
    const QUrl address(server.url(path));
    test::await(cache.fetch(address, {}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(test::await(cache.fetch(address, {})));
    }
    if (server.requestCount() != 1) {
        state.SkipWithError("the server was asked again");
    }
}
BENCHMARK(BM_DiskCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
