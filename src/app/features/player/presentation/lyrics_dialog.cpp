#include "features/player/presentation/lyrics_dialog.h"

namespace vorelune {

QCoro::Task<void> showLyricsDialog(di::Container& /*container*/, QString /*trackId*/) {
    co_return;
}

}  // namespace vorelune
