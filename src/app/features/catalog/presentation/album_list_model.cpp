/*
 * Feeds album tiles to a view as a flat list and works out the smallest contiguous change between
 * the old and new list, matching albums by id. Views read through data() by role, under the names
 * from roleNames(); new content arrives through setAlbums(), which alters the stored list and
 * announces the change as row removals, insertions and data changes, or as a reset.
 */
#include "features/catalog/presentation/album_list_model.h"

#include <utility>

namespace vorelune {

namespace {

// What a tile shows; albums compare by identity, so a re-read album with the
// same texts must not count as changed.
bool sameTile(const Album& a, const Album& b) {
    return a.id() == b.id() && a.title() == b.title() && a.artist() == b.artist() &&
           a.coverFile() == b.coverFile() && a.coverUrl() == b.coverUrl();
}

}  // namespace

int AlbumListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant AlbumListModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end yields an empty QVariant, so at() below is not
    // reached with such a row.
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const Album& album = albums_.at(index.row());
    switch (role) {
        case AlbumIdRole:
            return album.id();
        case TitleRole:
            return album.title();
        case ArtistRole:
            return album.artist();
        case CoverFileRole:
            // A cover that is absent becomes an empty string, so the view gets a string either
            // way.
            return album.coverFile().value_or(QString());
        case CoverUrlRole:
            return album.coverUrl().value_or(QString());
        default:
            return {};
    }
}

QHash<int, QByteArray> AlbumListModel::roleNames() const {
    return {{AlbumIdRole, "albumId"},
            {TitleRole, "title"},
            {ArtistRole, "artist"},
            {CoverFileRole, "coverFile"},
            {CoverUrlRole, "coverUrl"}};
}

void AlbumListModel::setAlbums(QList<Album> albums) {
    const int oldCount = count();
    const int newCount = static_cast<int>(albums.size());
    int head = 0;
    while (head < oldCount && head < newCount && albums_.at(head).id() == albums.at(head).id()) {
        ++head;
    }
    int tail = 0;
    // The tail stops where the head ended, so no row is counted twice: from [A] to [A, A] the head
    // takes one row, the tail none, and one row is inserted at 1.
    while (tail < oldCount - head && tail < newCount - head &&
           albums_.at(oldCount - 1 - tail).id() == albums.at(newCount - 1 - tail).id()) {
        ++tail;
    }

    if (head == 0 && tail == 0 && oldCount > 0 && newCount > 0) {
        beginResetModel();
        albums_ = std::move(albums);
        endResetModel();
    } else {
        // What lies between head and tail is replaced. From [A, B, C, D] to [A, X, D], head and
        // tail are 1, so rows 1 to 2 go and one row comes in at 1. An empty old or new list ends
        // up here too, as a pure insertion or removal.
        const int oldMiddle = oldCount - head - tail;
        const int newMiddle = newCount - head - tail;
        if (oldMiddle > 0) {
            beginRemoveRows({}, head, head + oldMiddle - 1);
            albums_.remove(head, oldMiddle);
            endRemoveRows();
        }
        if (newMiddle > 0) {
            beginInsertRows({}, head, head + newMiddle - 1);
            for (int i = 0; i < newMiddle; ++i) {
                albums_.insert(head + i, albums.at(head + i));
            }
            endInsertRows();
        }
        // The stored list now has newCount rows in the new order, so one row number fits both
        // lists. The inserted rows already hold the new albums and are skipped.
        for (int row = 0; row < newCount; ++row) {
            if (row >= head && row < head + newMiddle) {
                continue;
            }
            // Compared before the assignment, which would hide the difference. The album is stored
            // even when its tile looks the same, since other parts of it may have changed.
            const bool changed = !sameTile(albums_.at(row), albums.at(row));
            albums_[row] = albums.at(row);
            if (changed) {
                const QModelIndex at = index(row);
                Q_EMIT dataChanged(at, at);
            }
        }
    }
    if (count() != oldCount) {
        Q_EMIT countChanged();
    }
}

}  // namespace vorelune
