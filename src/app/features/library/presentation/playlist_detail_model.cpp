/*
 * Shows one playlist and runs its changes. A watcher on the playlist's provider fills the tracks
 * and the load state; each change is a coroutine that goes through libraryEditsProvider and leaves
 * the rows alone, so they move only when the provider gives a new value. removals_ and adding_
 * link the two sides: a change that has succeeded stays marked while a fetch is running, and the
 * watcher's callback lifts the mark. The coroutines can outlive the page, so they hold a QPointer
 * to it and test it after waiting.
 */
#include "features/library/presentation/playlist_detail_model.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <exception>
#include <utility>

#include "core/navigation/app_router.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/library/presentation/add_tracks_picker_model.h"
#include "features/library/presentation/library_screen_model.h"
#include "features/library/providers/library_dialogs.h"
#include "features/library/providers/library_edits.h"
#include "features/library/providers/playlists_providers.h"
#include "features/library/providers/track_menu_launch.h"
#include "features/player/providers/play_tracks.h"
#include "shared/views/snack_host.h"

namespace vorelune {

namespace {

// The same category name as in library_screen_model.cpp, so one logging rule governs both pages.
Q_LOGGING_CATEGORY(playlistScreenLog, "vorelune.library", QtWarningMsg)

std::unique_ptr<NamePromptModel> renamePrompt(const QString& name) {
    return std::make_unique<NamePromptModel>(QStringLiteral("Renommer la playlist"),
                                             QStringLiteral("Nom"), QStringLiteral("Enregistrer"),
                                             name);
}

std::unique_ptr<ConfirmDialogModel> deleteQuestion() {
    return std::make_unique<ConfirmDialogModel>(QStringLiteral("Supprimer cette playlist ?"),
                                                QStringLiteral("Cette action est définitive."),
                                                QStringLiteral("Supprimer"));
}

}  // namespace

PlaylistDetailModel::PlaylistDetailModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      id_(context.params.value(QStringLiteral("id")).toString()),
      watcher_(context.container) {
    connect(&state_, &AsyncState::changed, this, &PlaylistDetailModel::changed);
    watcher_.watch(playlistDetailProvider(id_), [this](const di::AsyncValue<Playlist>& value) {
        // After a failed refresh the last good playlist stays, and rename() still has a name to
        // offer.
        if (const Playlist* playlist = value.valueOrNull(); playlist && !value.hasError()) {
            shown_ = *playlist;
            tracks_.setTracks(playlist->tracks());
        }
        // Kept for removeTrack() and addTracks(), which read it once their call has ended to learn
        // whether a fetch is under way.
        listLoading_ = value.isLoading();
        // Only removals marked true are dropped. One marked false still waits for its own call,
        // and removeTrack() settles it afterwards.
        if (!listLoading_) {
            // What the server answered is on the page now (or the fetch
            // failed): the changes waiting for it are over.
            removals_.removeIf(
                [](QHash<QString, bool>::iterator removal) { return removal.value(); });
            // A value that comes while the picker is open finds Adding::running and leaves it, so
            // a second picker can't start.
            if (adding_ == Adding::awaitingList) {
                setAdding(Adding::none);
            }
        }
        state_.set(value, [](const Playlist& playlist) { return playlist.name(); });
    });
}

PlaylistDetailModel::~PlaylistDetailModel() = default;

QString PlaylistDetailModel::countText() const {
    // Counts the rows on the page, not the track count the playlist reports.
    return trackCountText(tracks_.count());
}

void PlaylistDetailModel::retry() {
    container_.invalidate(playlistDetailProvider(id_));
}

void PlaylistDetailModel::play(int index) {
    const QList<Track>& shown = tracks_.tracks();
    if (index < 0 || index >= shown.size()) {
        return;
    }
    playTracks(container_, shown, index);
}

void PlaylistDetailModel::openMenu(int index, double x, double y) {
    const QList<Track>& shown = tracks_.tracks();
    if (index < 0 || index >= shown.size()) {
        return;
    }
    // The action keeps its own copy, so a refresh while the menu is open can't shift the track
    // that index points at.
    const QList<Track> list = shown;
    openTrackMenu(
        container_, this, router_, list.at(index),
        [this, list, index] { playTracks(container_, list, index); }, QPointF(x, y));
}

void PlaylistDetailModel::requestRename() {
    // The task is dropped here and in the three methods below: a QCoro coroutine starts at the
    // call and runs on without an owner.
    rename();
}
void PlaylistDetailModel::requestDeletePlaylist() {
    deletePlaylist();
}
void PlaylistDetailModel::requestRemoveTrack(int index) {
    removeTrack(index);
}
void PlaylistDetailModel::requestAddTracks() {
    addTracks();
}

QCoro::Task<> PlaylistDetailModel::rename() {
    // Until a playlist has loaded there is no current name to put in the prompt.
    if (!shown_) {
        co_return;
    }
    QPointer<PlaylistDetailModel> self(this);
    di::Container& container = container_;
    // Copied into the coroutine's frame, since id_ goes away with the page.
    const QString id = id_;
    QCoro::Task<std::optional<QString>> prompt =
        promptForName(container, renamePrompt(shown_->name()));
    const std::optional<QString> name = co_await std::move(prompt);
    // Blanks given by Enter are a name as typed; only an empty text is none.
    if (!self || !name || name->isEmpty()) {
        co_return;
    }
    try {
        // Sent untrimmed, unlike a new playlist's name: " Mix " stays " Mix ".
        co_await container.read(libraryEditsProvider)->renamePlaylist(id, *name);
    } catch (const std::exception& failure) {
        qCInfo(playlistScreenLog) << "playlist not renamed:" << failure.what();
        if (self) {
            postSnack(container_, renameFailedMessage(), kFailureMs);
        }
    }
}

QCoro::Task<> PlaylistDetailModel::deletePlaylist() {
    QPointer<PlaylistDetailModel> self(this);
    di::Container& container = container_;
    const QString id = id_;
    QCoro::Task<QVariant> question =
        showLibraryDialog(container, QStringLiteral("ConfirmDialog"), deleteQuestion());
    const QVariant answer = co_await std::move(question);
    // Only a valid answer that is true goes on; anything else leaves the playlist as it is.
    if (!self || !answer.isValid() || !answer.toBool()) {
        co_return;
    }
    try {
        co_await container.read(libraryEditsProvider)->deletePlaylist(id);
    } catch (const std::exception& failure) {
        qCInfo(playlistScreenLog) << "playlist not deleted:" << failure.what();
        if (self) {
            postSnack(container_, deleteFailedMessage(), kFailureMs);
        }
        // Without this return the page would close although the deletion failed.
        co_return;
    }
    // If the page was left during the call, router_ is gone with it, and there is nothing of its
    // own to close.
    if (self) {
        router_->pop();
    }
}

QCoro::Task<> PlaylistDetailModel::removeTrack(int index) {
    const QList<Track>& shown = tracks_.tracks();
    if (index < 0 || index >= shown.size()) {
        co_return;
    }
    // The id is taken before the wait, because a refresh during the call may move the rows and
    // make index point elsewhere.
    const QString trackId = shown.at(index).id();
    // Stops a second request for a track whose row is still shown, both during the call and while
    // the new list is awaited.
    if (removals_.contains(trackId)) {
        co_return;
    }
    // False means that the call is running; true, set below, that it succeeded and the list is
    // awaited.
    removals_.insert(trackId, false);
    QPointer<PlaylistDetailModel> self(this);
    try {
        co_await container_.read(libraryEditsProvider)->removeTrack(id_, trackId);
    } catch (const std::exception& failure) {
        qCInfo(playlistScreenLog) << "track not removed:" << failure.what();
        if (self) {
            // Lifting the mark lets the track be removed again after a failure.
            removals_.remove(trackId);
            postSnack(container_, removeFailedMessage(), kFailureMs);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The row stays until the playlist fetched again comes without it.
    if (listLoading_) {
        // Replaces the false mark; the watcher's callback drops it when the fetch ends.
        removals_.insert(trackId, true);
    } else {
        // With no fetch running, no coming value can be counted on to lift the mark.
        removals_.remove(trackId);
    }
}

// One run goes from none to running, then to awaitingList if tracks were added and a fetch is
// under way, and back to none when that fetch ends. Otherwise it returns straight to none.
QCoro::Task<> PlaylistDetailModel::addTracks() {
    if (adding_ != Adding::none) {
        co_return;
    }
    setAdding(Adding::running);
    QPointer<PlaylistDetailModel> self(this);
    const bool added = co_await pickAndAddTracks();
    if (!self) {
        co_return;
    }
    // Until the playlist fetched again shows the new tracks, a new picker
    // would offer them once more.
    setAdding(added && listLoading_ ? Adding::awaitingList : Adding::none);
}

// Gives true only when the server call ended without an exception; a failed load, a dismissed
// picker or an empty choice gives false.
QCoro::Task<bool> PlaylistDetailModel::pickAndAddTracks() {
    QPointer<PlaylistDetailModel> self(this);
    di::Container& container = container_;
    const QString id = id_;
    QList<Track> catalogue;
    try {
        catalogue = co_await container.read(tracksProvider.future());
    } catch (const std::exception& failure) {
        // No picker, and nothing said.
        qCInfo(playlistScreenLog) << "catalogue not loaded:" << failure.what();
        co_return false;
    }
    if (!self) {
        co_return false;
    }
    // Built after the catalogue has loaded, so it reflects the rows present when the picker opens.
    // With catalogue [a, b, c] and playlist [b], the picker offers a and c; ticking c, then a,
    // sends [c, a].
    QSet<QString> inPlaylist;
    for (const Track& track : tracks_.tracks()) {
        inPlaylist.insert(track.id());
    }
    const QVariant ticked =
        co_await showLibraryDialog(container, QStringLiteral("AddTracksPicker"),
                                   std::make_unique<AddTracksPickerModel>(catalogue, inPlaylist));
    // An invalid variant converts to an empty list, so converting before the check does no harm.
    const QStringList ids = ticked.toStringList();
    if (!self || !ticked.isValid() || ids.isEmpty()) {
        co_return false;
    }
    try {
        co_await container.read(libraryEditsProvider)->addTracks(id, ids);
    } catch (const std::exception& failure) {
        qCInfo(playlistScreenLog) << "tracks not added:" << failure.what();
        if (self) {
            postSnack(container_, addFailedMessage(), kFailureMs);
        }
        co_return false;
    }
    co_return true;
}

void PlaylistDetailModel::setAdding(Adding step) {
    // Compared before and after, so that a step which leaves addingTracks() with the same answer
    // sends no signal.
    const bool was = addingTracks();
    adding_ = step;
    if (addingTracks() != was) {
        Q_EMIT addingTracksChanged();
    }
}

}  // namespace vorelune
