#include "features/player/presentation/lyrics_view_model.h"

namespace vorelune {

LyricsViewModel::LyricsViewModel(di::Container& container, QString trackId, QObject* parent)
    : QObject(parent), container_(container), trackId_(std::move(trackId)) {}

LyricsViewModel::~LyricsViewModel() = default;

void LyricsViewModel::setTrackId(const QString& trackId) {
    if (trackId == trackId_) {
        return;
    }
    trackId_ = trackId;
    Q_EMIT trackIdChanged();
}

}  // namespace vorelune
