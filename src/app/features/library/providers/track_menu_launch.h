#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>

#include "core/models/track.h"

namespace vorelune {

class AppRouter;
namespace di {
class Container;
}

// Opens the track menu of a row shown by the view model `view`: the menu's
// later steps stop once `view` is gone, and its messages go to the window's
// snack bar while `view` is there.
void openTrackMenu(di::Container& container, QObject* view, std::shared_ptr<AppRouter> router,
                   Track track, std::function<void()> onPlay, QPointF position);

}  // namespace vorelune
