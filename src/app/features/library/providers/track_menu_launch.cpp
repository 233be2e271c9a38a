#include "features/library/providers/track_menu_launch.h"

#include <QDebug>
#include <QPointer>
#include <exception>
#include <utility>

#include "features/library/providers/track_context_menu.h"
#include "shared/views/snack_host.h"

namespace vorelune {

namespace {

// The menu runs on its own; a failure on its way is logged, never lost.
QCoro::Task<> runMenu(di::Container& container, TrackMenuRequest request) {
    try {
        co_await showTrackContextMenu(container, std::move(request));
    } catch (const std::exception& failure) {
        qWarning() << "track menu failed:" << failure.what();
    }
}

}  // namespace

void openTrackMenu(di::Container& container, QObject* view, std::shared_ptr<AppRouter> router,
                   Track track, std::function<void()> onPlay, QPointF position) {
    QPointer<QObject> shown(view);
    TrackMenuRequest request;
    request.track = std::move(track);
    request.position = position;
    request.router = std::move(router);
    request.viewShown = [shown] { return !shown.isNull(); };
    // The row's actions belong to the view: they run only while it is there.
    request.onPlay = [shown, onPlay = std::move(onPlay)] {
        if (shown && onPlay) {
            onPlay();
        }
    };
    request.showMessage = [shown, &container](const QString& message, int durationMs) {
        if (shown) {
            postSnack(container, message, durationMs);
        }
    };
    runMenu(container, std::move(request));
}

}  // namespace vorelune
