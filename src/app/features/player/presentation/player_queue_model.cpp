/*
 * Serves a queue of media items to views as rows, holding the current track apart from them as an
 * id. setItems swaps the rows with a full reset, while setCurrentId leaves them alone and signals
 * just the current flag. data compares ids at read time, so the two can be set in either order.
 */
#include "features/player/presentation/player_queue_model.h"

#include "core/utils/duration_formatter.h"

namespace vorelune {

int PlayerQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant PlayerQueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const MediaItem& item = items_.at(index.row());
    switch (role) {
        case TitleRole:
            return item.title;
        case ArtistRole:
            return item.artist;
        case CurrentRole:
            return !currentId_.isNull() && item.id == currentId_;
        case DurationTextRole:
            return durationText(item);
        default:
            return {};
    }
}

QHash<int, QByteArray> PlayerQueueModel::roleNames() const {
    return {{TitleRole, "title"},
            {ArtistRole, "artist"},
            {CurrentRole, "current"},
            {DurationTextRole, "durationText"}};
}

void PlayerQueueModel::setItems(QList<MediaItem> items) {
    if (items == items_) {
        return;
    }
    const int before = count();
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
    // A new queue of equal length resets the rows but leaves the count unannounced.
    if (count() != before) {
        Q_EMIT countChanged();
    }
}

void PlayerQueueModel::setCurrentId(const QString& id) {
    // QString treats null and empty as equal, so nullness is compared too: only a null id means no
    // current track.
    if (id == currentId_ && id.isNull() == currentId_.isNull()) {
        return;
    }
    const QString previous = currentId_;
    currentId_ = id;
    for (int row = 0; row < count(); ++row) {
        const QString& itemId = items_.at(row).id;
        // Rows of the old id must drop their mark as well: going from a to b in the queue a, b, a
        // signals all three.
        if ((!previous.isNull() && itemId == previous) || (!id.isNull() && itemId == id)) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at, {CurrentRole});
        }
    }
}

QString PlayerQueueModel::durationText(const MediaItem& item) {
    return item.duration ? formatMs(item.duration->count()) : QString();
}

}  // namespace vorelune
