/*
 * Serves tracks to QML delegates by role and merges each new list into the rows already held.
 * setTracks matches both lists by id from the two ends, replaces what lies between, then refreshes
 * kept rows whose details differ. The count signal comes last, once the rows are in place. data
 * takes its display texts from the static helpers, which supply the fallbacks.
 */
#include "shared/views/track_list_model.h"

#include <algorithm>
#include <utility>

#include "core/utils/duration_formatter.h"

namespace vorelune {

int TrackListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const Track& track = tracks_.at(index.row());
    switch (role) {
        case TrackIdRole:
            return track.id();
        case TitleRole:
            return titleText(track);
        case ArtistRole:
            return artistText(track);
        case DurationTextRole:
            return durationText(track);
        case CoverFileRole:
            return track.coverFile().value_or(QString());
        case CoverUrlRole:
            return track.coverUrl().value_or(QString());
        default:
            return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{TrackIdRole, "trackId"},     {TitleRole, "title"},
            {ArtistRole, "artist"},       {DurationTextRole, "durationText"},
            {CoverFileRole, "coverFile"}, {CoverUrlRole, "coverUrl"}};
}

void TrackListModel::setTracks(QList<Track> tracks) {
    const int oldCount = count();
    const int newCount = static_cast<int>(tracks.size());
    // The rows that keep their track at the start and at the end (by id)
    // are updated in place; the rows between them are replaced.
    int head = 0;
    while (head < oldCount && head < newCount && tracks_.at(head).id() == tracks.at(head).id()) {
        ++head;
    }
    int tail = 0;
    // Bounded by what the head left, so that no row counts in both: going from [A] to [A, A] gives
    // head 1 and tail 0, hence one insertion.
    while (tail < oldCount - head && tail < newCount - head &&
           tracks_.at(oldCount - 1 - tail).id() == tracks.at(newCount - 1 - tail).id()) {
        ++tail;
    }

    // When either list is empty the other branch handles it, as a plain insertion or removal of
    // all rows.
    if (head == 0 && tail == 0 && oldCount > 0 && newCount > 0) {
        beginResetModel();
        tracks_ = std::move(tracks);
        endResetModel();
    } else {
        // Example: A B C D becoming A X D has head 1 and tail 1, so rows 1 to 2 are removed and X
        // is inserted at row 1.
        const int oldMiddle = oldCount - head - tail;
        const int newMiddle = newCount - head - tail;
        if (oldMiddle > 0) {
            // The last row is inclusive. Removal and insertion are announced separately, because
            // rowCount must agree with the announced rows after each end call.
            beginRemoveRows({}, head, head + oldMiddle - 1);
            tracks_.remove(head, oldMiddle);
            endRemoveRows();
        }
        if (newMiddle > 0) {
            beginInsertRows({}, head, head + newMiddle - 1);
            for (int i = 0; i < newMiddle; ++i) {
                tracks_.insert(head + i, tracks.at(head + i));
            }
            endInsertRows();
        }
        // Rows kept by id may still have new details.
        for (int row = 0; row < newCount; ++row) {
            // Inserted rows already hold their new track. From here on a row number means the same
            // track id in both lists.
            if (row >= head && row < head + newMiddle) {
                continue;
            }
            if (!(tracks_.at(row) == tracks.at(row))) {
                tracks_[row] = tracks.at(row);
                const QModelIndex at = index(row);
                Q_EMIT dataChanged(at, at);
            }
        }
    }
    if (count() != oldCount) {
        Q_EMIT countChanged();
    }
}

QString TrackListModel::titleText(const Track& track) {
    return track.title().isEmpty() ? track.id() : track.title();
}

QString TrackListModel::artistText(const Track& track) {
    return track.artist().isEmpty() ? QStringLiteral("Unknown artist") : track.artist();
}

QString TrackListModel::durationText(const Track& track) {
    return track.durationMs() < 1 ? QStringLiteral("--:--") : formatMs(track.durationMs());
}

}  // namespace vorelune
