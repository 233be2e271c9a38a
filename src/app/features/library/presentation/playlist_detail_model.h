#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/models/playlist.h"
#include "core/navigation/screen_registry.h"
#include "shared/views/async_state.h"
#include "shared/views/track_list_model.h"

namespace vorelune {

class AppRouter;

// The page of "playlist-detail": one playlist with its tracks, played,
// renamed, deleted, emptied and filled from here. Every change goes to the
// server first; the page shows what comes back. Its view is
// PlaylistDetailScreen.qml.
class PlaylistDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")
    Q_PROPERTY(vorelune::AsyncState* state READ state CONSTANT)
    Q_PROPERTY(vorelune::TrackListModel* tracks READ tracks CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY changed)
    // "Ajouter des titres" is under way: the catalogue, the picker, the
    // request, then the playlist fetched again. A press meanwhile does nothing.
    Q_PROPERTY(bool addingTracks READ addingTracks NOTIFY addingTracksChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString renameLabel READ renameLabel CONSTANT)
    Q_PROPERTY(QString deleteLabel READ deleteLabel CONSTANT)
    Q_PROPERTY(QString playLabel READ playLabel CONSTANT)
    Q_PROPERTY(QString addTracksLabel READ addTracksLabel CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    static constexpr int kFailureMs = 4000;

    explicit PlaylistDetailModel(const PageContext& context, QObject* parent = nullptr);
    ~PlaylistDetailModel() override;

    const QString& playlistId() const { return id_; }
    AsyncState* state() { return &state_; }
    TrackListModel* tracks() { return &tracks_; }
    QString name() const { return shown_ ? shown_->name() : QString(); }
    // The tracks received, not the announced count.
    QString countText() const;
    bool canPlay() const { return tracks_.count() > 0; }
    bool addingTracks() const { return adding_ != Adding::none; }

    static QString title() { return QStringLiteral("Playlist"); }
    static QString renameLabel() { return QStringLiteral("Renommer"); }
    static QString deleteLabel() { return QStringLiteral("Supprimer"); }
    static QString playLabel() { return QStringLiteral("Lire"); }
    static QString addTracksLabel() { return QStringLiteral("Ajouter des titres"); }
    static QString emptyText() { return QStringLiteral("Cette playlist est vide."); }
    static QString renameFailedMessage() {
        return QStringLiteral("Impossible de renommer la playlist.");
    }
    static QString deleteFailedMessage() {
        return QStringLiteral("Impossible de supprimer la playlist.");
    }
    static QString removeFailedMessage() {
        return QStringLiteral("Impossible de retirer la piste.");
    }
    static QString addFailedMessage() { return QStringLiteral("Impossible d'ajouter les titres."); }

    Q_INVOKABLE void retry();
    // "Lire" (from the first track) and a tap on a row.
    Q_INVOKABLE void play(int index);
    Q_INVOKABLE void openMenu(int index, double x, double y);

    Q_INVOKABLE void requestRename();
    Q_INVOKABLE void requestDeletePlaylist();
    Q_INVOKABLE void requestRemoveTrack(int index);
    Q_INVOKABLE void requestAddTracks();
    QCoro::Task<> rename();
    QCoro::Task<> deletePlaylist();
    // A track whose removal is asked and not settled yet (the request, then
    // the playlist fetched again) is not asked for a second time.
    QCoro::Task<> removeTrack(int index);
    QCoro::Task<> addTracks();

Q_SIGNALS:
    void changed();
    void addingTracksChanged();

private:
    enum class Adding { none, running, awaitingList };

    // Whether the tracks were sent and the server took them.
    QCoro::Task<bool> pickAndAddTracks();
    void setAdding(Adding step);

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    QString id_;
    di::ProviderWatcher watcher_;
    AsyncState state_;
    TrackListModel tracks_;
    std::optional<Playlist> shown_;
    // The playlist is being fetched (again).
    bool listLoading_ = false;
    Adding adding_ = Adding::none;
    // Track id -> whether the server has answered; an answered one waits for
    // the playlist that no longer shows it.
    QHash<QString, bool> removals_;
};

}  // namespace vorelune
