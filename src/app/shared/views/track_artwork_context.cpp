/*
 * Ties one context to a QML engine as a named direct child, which is how bind and of find it
 * again. The constructor reads the settings and the cover cache once, then watches the access
 * token. Each later token raises generation_ and emits tokenChanged, which tells cover sources to
 * refresh.
 */
#include "shared/views/track_artwork_context.h"

#include <QQmlEngine>

#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"

namespace vorelune {

namespace {

const char kObjectName[] = "vorelune.trackArtworkContext";

std::shared_ptr<CoverImageCache> readCache(di::Container& container) {
    try {
        return container.read(coverImageCacheProvider);
    } catch (const UnimplementedError&) {
        // No cover cache on this platform: covers stay placeholders.
        return nullptr;
    }
}

}  // namespace

void TrackArtworkContext::bind(QQmlEngine& engine, di::Container& container) {
    if (!of(&engine)) {
        // The engine is the parent, so it owns the context and deletes it.
        new TrackArtworkContext(container, &engine);
    }
}

TrackArtworkContext* TrackArtworkContext::of(QQmlEngine* engine) {
    return engine ? engine->findChild<TrackArtworkContext*>(QLatin1String(kObjectName),
                                                            Qt::FindDirectChildrenOnly)
                  : nullptr;
}

TrackArtworkContext::TrackArtworkContext(di::Container& container, QObject* parent)
    : QObject(parent),
      settings_(container.read(settingsRepositoryProvider)),
      cache_(readCache(container)),
      watcher_(container) {
    setObjectName(QLatin1String(kObjectName));
    // The watch reports the current token at once: only later ones are changes.
    watcher_.watch(authTokenProvider, [this](const std::optional<QString>&) {
        if (!watching_) {
            return;
        }
        // Raised before the signal, so that a slot calling generation() reads the new number.
        ++generation_;
        Q_EMIT tokenChanged();
    });
    watching_ = true;
}

QString TrackArtworkContext::serverBase() const {
    return settings_->serverUrl();
}

bool TrackArtworkContext::isCached(const QUrl& address) const {
    // Without a cache no cover counts as on disk.
    return cache_ && cache_->isCached(address);
}

}  // namespace vorelune
