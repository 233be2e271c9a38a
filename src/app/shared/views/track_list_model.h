#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "core/models/track.h"

namespace vorelune {

// The rows of a track list (catalogue, album, search results, favourites,
// playlist), as TrackListTile shows them. A new list updates the rows that
// changed, inserts and removes the ones that came and went, and resets only
// when nothing lines up, so a re-fetch of a long list keeps the view's
// scroll position and its delegates.
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens' view models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        DurationTextRole,
        CoverFileRole,
        CoverUrlRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(tracks_.size()); }
    const QList<Track>& tracks() const { return tracks_; }
    void setTracks(QList<Track> tracks);

    // The row's texts: the title, or the id when the title is empty; the
    // artist, or "Unknown artist"; "--:--" for a duration under 1 ms.
    static QString titleText(const Track& track);
    static QString artistText(const Track& track);
    static QString durationText(const Track& track);

Q_SIGNALS:
    void countChanged();

private:
    QList<Track> tracks_;
};

}  // namespace vorelune
