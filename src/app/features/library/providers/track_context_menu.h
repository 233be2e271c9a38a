#pragma once

#include <qcoro/qcorotask.h>

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>

#include "core/models/track.h"

namespace vorelune::di {
class Container;
}

namespace vorelune {

class AppRouter;

// What a track row hands to the menu it opens.
struct TrackMenuRequest {
    Track track;
    // The row's own tap action (the menu's "Lire maintenant" runs it).
    std::function<void()> onPlay;
    // Where the menu opens, in the window's coordinates.
    QPointF position;
    // The router of the view that opened the menu (for "Voir la piste" and
    // "Voir l'album").
    std::shared_ptr<AppRouter> router;
    // False once that view is gone: later steps then stop quietly.
    std::function<bool()> viewShown;
    // Shows a snack bar on that view for `durationMs`.
    std::function<void(const QString& message, int durationMs)> showMessage;
};

// The track menu of every track row: play, favourite, add to a playlist
// (creating one on the way), the track's page, its album's page. Ends when
// the chosen entry's work is done, or at once when the menu is dismissed.
QCoro::Task<> showTrackContextMenu(di::Container& container, TrackMenuRequest request);

}  // namespace vorelune
