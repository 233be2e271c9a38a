/*
 * Backs a dialog in which tracks are ticked for a playlist. The constructor keeps the catalogue's
 * tracks that the playlist lacks. Each tick is then held twice: in order in AddTracksPickerModel,
 * whose add() passes that list to finish(), and as a set in PickerTrackList, where data() looks it
 * up for TickedRole.
 */
#include "features/library/presentation/add_tracks_picker_model.h"

#include <utility>

namespace vorelune {

void PickerTrackList::reset(QList<Track> tracks) {
    beginResetModel();
    tracks_ = std::move(tracks);
    endResetModel();
}

void PickerTrackList::setTicked(const QSet<QString>& ticked) {
    ticked_ = ticked;
    // An empty list has no first or last row to name in the signal.
    if (!tracks_.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(static_cast<int>(tracks_.size()) - 1), {TickedRole});
    }
}

int PickerTrackList::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(tracks_.size());
}

QVariant PickerTrackList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Track& track = tracks_.at(index.row());
    switch (role) {
        case TrackIdRole:
            return track.id();
        case TitleRole:
            return track.title();
        case ArtistRole:
            return track.artist();
        case TickedRole:
            return ticked_.contains(track.id());
        default:
            return {};
    }
}

QHash<int, QByteArray> PickerTrackList::roleNames() const {
    return {{TrackIdRole, "trackId"},
            {TitleRole, "title"},
            {ArtistRole, "artist"},
            {TickedRole, "ticked"}};
}

AddTracksPickerModel::AddTracksPickerModel(const QList<Track>& catalogue,
                                           const QSet<QString>& inPlaylist, QObject* parent)
    : LibraryDialogModel(parent) {
    QList<Track> candidates;
    for (const Track& track : catalogue) {
        if (!inPlaylist.contains(track.id())) {
            candidates.append(track);
        }
    }
    candidates_.reset(std::move(candidates));
}

void AddTracksPickerModel::setTicked(const QString& trackId, bool ticked) {
    const bool was = ticked_.contains(trackId);
    // Without this check a repeated tick would append the id twice.
    if (ticked == was) {
        return;
    }
    if (ticked) {
        ticked_.append(trackId);
    } else {
        ticked_.removeAll(trackId);
    }
    // Ticking b, then a, leaves [b, a] in ticked_; the set loses that order.
    candidates_.setTicked(QSet<QString>(ticked_.begin(), ticked_.end()));
}

void AddTracksPickerModel::add() {
    finish(ticked_);
}

}  // namespace vorelune
