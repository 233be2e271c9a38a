#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantList>

#include "core/models/playlist.h"
#include "core/models/track.h"
#include "features/library/providers/library_dialogs.h"

namespace vorelune {

// The pop-up menu of a track row, anchored at a point of the window. Each
// entry is {value, icon, filled, label}; choosing one gives its value.
class TrackMenuModel : public vorelune::LibraryDialogModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showTrackContextMenu")
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)
    Q_PROPERTY(double anchorX READ anchorX CONSTANT)
    Q_PROPERTY(double anchorY READ anchorY CONSTANT)

public:
    TrackMenuModel(const Track& track, bool favourite, QPointF position, QObject* parent = nullptr);

    QVariantList entries() const { return entries_; }
    double anchorX() const { return position_.x(); }
    double anchorY() const { return position_.y(); }
    // The entries' labels, in order.
    QStringList labels() const;

    Q_INVOKABLE void choose(const QString& value);

private:
    QVariantList entries_;
    QPointF position_;
};

// The bottom sheet that picks the playlist a track goes to: "Nouvelle
// playlist" first, then the playlists. Rows are {kind, id, icon, title,
// subtitle}; choosing gives {"kind": "new"} or {"kind": "playlist", "id": …}.
class AddToPlaylistSheetModel : public vorelune::LibraryDialogModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showTrackContextMenu")
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)

public:
    explicit AddToPlaylistSheetModel(const QList<Playlist>& playlists, QObject* parent = nullptr);

    QVariantList rows() const { return rows_; }

    Q_INVOKABLE void choose(int row);

private:
    QVariantList rows_;
};

}  // namespace vorelune
