#include "features/library/providers/track_context_menu.h"

// Placeholder definition; replaced by the real menu.
namespace vorelune {

QCoro::Task<> showTrackContextMenu(di::Container&, TrackMenuRequest) {
    co_return;
}

}  // namespace vorelune
