#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "core/audio/player.h"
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
    CoverHeadersRule rule() const { return streamHeadersRule(settings); }

    LoopbackServer server;
    FakePreferencesStore store;
    VirtualClock clock;
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, clock);
    QTemporaryDir folder;
    std::unique_ptr<NetworkCoverImageCache> cache;
};

}  // namespace vorelune::test
