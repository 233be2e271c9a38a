#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

#include "core/audio/player.h"
#include "core/session/bearer_rule.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"
#include "platform/cover_network_cache.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune::test {

// An encoded image of `size`: its left half red and its right half blue, so
// that a crop shows which part was kept.
inline QByteArray encodedImage(QSize size, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()),
                     Qt::blue);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A valid PNG of `size`, 8-bit RGBA with every pixel transparent black,
// written by hand so that a huge picture costs the test next to nothing: its
// pixel data is one run of zeros, deflated as copies of the previous 258 bytes.
inline QByteArray blankPng(QSize size) {
    auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : bytes) {
            crc ^= static_cast<quint8>(c);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return bigEndian(static_cast<quint32>(data.size())) + typed + bigEndian(crc32(typed));
    };

    QByteArray deflated("\x78\x01", 2);
    quint32 pending = 0;
    int pendingBits = 0;
    auto put = [&](quint32 value, int bits) {  // least significant bit first
        pending |= value << pendingBits;
        pendingBits += bits;
        for (; pendingBits >= 8; pendingBits -= 8, pending >>= 8) {
            deflated += static_cast<char>(pending & 0xFF);
        }
    };
    auto putCode = [&](quint32 code, int bits) {  // Huffman codes: most significant bit first
        for (int bit = bits - 1; bit >= 0; --bit) {
            put((code >> bit) & 1u, 1);
        }
    };
    // Each row: its filter byte (none) and four bytes a pixel.
    const qint64 total = qint64(size.height()) * (1 + qint64(size.width()) * 4);
    put(1, 1);         // the last block,
    put(1, 2);         // with the fixed codes
    putCode(0x30, 8);  // literal 0
    qint64 left = total - 1;
    for (; left >= 258; left -= 258) {
        putCode(0xC5, 8);  // length 258
        putCode(0, 5);     // distance 1
    }
    for (; left > 0; --left) {
        putCode(0x30, 8);
    }
    putCode(0, 7);  // end of block
    if (pendingBits > 0) {
        put(0, 8 - pendingBits);
    }
    // Adler-32 of `total` zeros.
    deflated += bigEndian((static_cast<quint32>(total % 65521) << 16) | 1u);

    QByteArray header = bigEndian(size.width()) + bigEndian(size.height());
    header += QByteArray("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated) +
           chunk("IEND", {});
}

inline Reply imageReply(QSize size = QSize(64, 64)) {
    return Reply::text(encodedImage(size), 200, "image/png");
}

// The configured server (a loopback server), the stored token, a cover cache
// in a folder of its own, and the bearer rule the app gives the cache.
struct CoverCacheFixture {
    CoverCacheFixture() {
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        cache = std::make_unique<NetworkCoverImageCache>(folder.path());
    }

    void setToken(const QString& token) { store.seed(QStringLiteral("auth_token"), token); }
    // A new cache over the same folder: the app after a restart.
    void restart() { cache = std::make_unique<NetworkCoverImageCache>(folder.path()); }
    CoverHeadersRule rule() const { return sessionHeadersRule(settings); }

    LoopbackServer server;
    FakePreferencesStore store;
    VirtualClock clock;
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, clock);
    QTemporaryDir folder;
    std::unique_ptr<NetworkCoverImageCache> cache;
};

}  // namespace vorelune::test
