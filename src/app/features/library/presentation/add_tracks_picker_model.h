#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/models/track.h"
#include "features/library/providers/library_dialogs.h"

namespace vorelune {

// The rows of the "Ajouter des titres" picker: the catalogue's tracks that
// the playlist does not hold yet, each with its box.
class PickerTrackList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the picker")

public:
    enum Role { TrackIdRole = Qt::UserRole + 1, TitleRole, ArtistRole, TickedRole };

    using QAbstractListModel::QAbstractListModel;

    void reset(QList<Track> tracks);
    void setTicked(const QSet<QString>& ticked);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Track>& tracks() const { return tracks_; }

private:
    QList<Track> tracks_;
    QSet<QString> ticked_;
};

// The picker dialog: "Ajouter" gives the ticked ids in the order they were
// ticked; "Annuler" or dismissing gives nothing.
class AddTracksPickerModel : public vorelune::LibraryDialogModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the playlist page")
    Q_PROPERTY(vorelune::PickerTrackList* candidates READ candidates CONSTANT)
    Q_PROPERTY(bool hasCandidates READ hasCandidates CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString addLabel READ addLabel CONSTANT)

public:
    // `catalogue` in its order; the tracks whose id is in `inPlaylist` are
    // left out.
    AddTracksPickerModel(const QList<Track>& catalogue, const QSet<QString>& inPlaylist,
                         QObject* parent = nullptr);

    PickerTrackList* candidates() { return &candidates_; }
    bool hasCandidates() const { return candidates_.rowCount() > 0; }
    const QStringList& tickedIds() const { return ticked_; }

    static QString title() { return QStringLiteral("Ajouter des titres"); }
    static QString emptyText() {
        return QStringLiteral("Tous les titres sont déjà dans la playlist.");
    }
    static QString addLabel() { return QStringLiteral("Ajouter"); }

    // A box changed.
    Q_INVOKABLE void setTicked(const QString& trackId, bool ticked);
    Q_INVOKABLE void add();

private:
    PickerTrackList candidates_;
    QStringList ticked_;
};

}  // namespace vorelune
