#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace vorelune {

namespace di {
class Container;
}

// Opens the full-window "Paroles" dialog for `trackId` over the whole window
// (through the dialog host) and completes when it closes. The track is fixed
// for the dialog's life: a change of the current item does not follow.
QCoro::Task<void> showLyricsDialog(di::Container& container, QString trackId);

}  // namespace vorelune
