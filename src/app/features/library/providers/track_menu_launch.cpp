#include "features/library/providers/track_menu_launch.h"

#include <QPointer>
#include <utility>

#include "features/library/providers/track_context_menu.h"

namespace vorelune {

void openTrackMenu(di::Container& container, QObject* view, std::shared_ptr<AppRouter> router,
                   Track track, std::function<void()> onPlay, QPointF position,
                   std::function<void(const QString& message, int durationMs)> showMessage) {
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
    request.showMessage = [shown, showMessage = std::move(showMessage)](const QString& message,
                                                                        int durationMs) {
        if (shown && showMessage) {
            showMessage(message, durationMs);
        }
    };
    showTrackContextMenu(container, std::move(request));
}

}  // namespace vorelune
