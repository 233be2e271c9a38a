#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/images/cover_image_cache.h"
#include "core/settings/settings_repository.h"

class QQmlEngine;

namespace vorelune {

// What the cover views of one QML engine follow: the configured server, the
// access token and the cover cache. Until an engine is bound, its covers show
// their placeholders and request nothing.
class TrackArtworkContext : public QObject {
    Q_OBJECT
public:
    // Binds the cover views of `engine` to `container` (once; later calls do
    // nothing). Call it before loading views that show covers.
    static void bind(QQmlEngine& engine, di::Container& container);
    // The context of `engine`, or null when it is not bound.
    static TrackArtworkContext* of(QQmlEngine* engine);

    TrackArtworkContext(di::Container& container, QObject* parent);

    // The stored server URL (the build's default when none is stored), read
    // now: a changed address is taken up whenever a view is rebuilt.
    QString serverBase() const;
    // Goes up each time the access token changes.
    int generation() const { return generation_; }
    // Whether the cover at `address` is on disk already.
    bool isCached(const QUrl& address) const;

Q_SIGNALS:
    void tokenChanged();

private:
    std::shared_ptr<SettingsRepository> settings_;
    std::shared_ptr<CoverImageCache> cache_;  // null when the platform gave none
    di::ProviderWatcher watcher_;
    int generation_ = 0;
    bool watching_ = false;
};

}  // namespace vorelune
