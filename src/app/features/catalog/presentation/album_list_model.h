#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QList>

#include "core/models/album.h"

namespace vorelune {

// The tiles of an album grid. Like TrackListModel, a new list updates the rows
// whose album stays in place (by id), inserts and removes the others, and
// resets only when nothing lines up, so a re-fetch keeps the grid's delegates
// and scroll position.
class AlbumListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens' view models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        AlbumIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        CoverFileRole,
        CoverUrlRole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(albums_.size()); }
    const QList<Album>& albums() const { return albums_; }
    void setAlbums(QList<Album> albums);

Q_SIGNALS:
    void countChanged();

private:
    QList<Album> albums_;
};

}  // namespace vorelune
