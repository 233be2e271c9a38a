#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/api/api_exception.h"
#include "core/di/container.h"
#include "core/navigation/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/library/providers/favorites_provider.h"
#include "features/library/providers/library_dialogs.h"
#include "features/library/providers/library_edits.h"
#include "features/library/providers/playlists_providers.h"
#include "shared/views/dialog_host.h"
#include "support/async.h"

namespace vorelune::test {

inline Track track(const QString& id, std::optional<QString> album = std::nullopt) {
    return Track(Track::Fields{.id = id,
                               .title = QStringLiteral("Titre ") + id,
                               .artist = QStringLiteral("Artiste"),
                               .album = std::move(album)});
}

inline Playlist playlist(const QString& id, const QString& name, qint64 trackCount,
                         QList<Track> tracks = {}) {
    return Playlist(Playlist::Fields{
        .id = id, .name = name, .trackCount = trackCount, .tracks = std::move(tracks)});
}

// Favourites that load the given list.
class LoadedFavorites : public Favorites {
public:
    explicit LoadedFavorites(QList<Track> tracks) : tracks_(std::move(tracks)) {}
    QCoro::Task<QList<Track>> build() override { co_return tracks_; }

private:
    QList<Track> tracks_;
};

// The library changes, recorded one line each ("create Mix", "add p1 [a, b]")
// in the order they were asked; an operation named in `failing` throws, and
// each one first waits `delay` on the virtual clock when it is set. Once one
// went through, `afterChange` runs (where the app fetches the lists again).
class RecordedEdits {
public:
    explicit RecordedEdits(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

    std::shared_ptr<LibraryEdits> make() {
        auto edits = std::make_shared<LibraryEdits>();
        edits->toggleFavorite = [this](Track track) {
            return run(QStringLiteral("favorite ") + track.id(), QStringLiteral("favorite"));
        };
        edits->createPlaylist = [this](QString name) {
            return created(QStringLiteral("create ") + name);
        };
        edits->renamePlaylist = [this](QString id, QString name) {
            return run(QStringLiteral("rename %1 [%2]").arg(id, name), QStringLiteral("rename"));
        };
        edits->deletePlaylist = [this](QString id) {
            return run(QStringLiteral("delete ") + id, QStringLiteral("delete"));
        };
        edits->addTracks = [this](QString id, QStringList trackIds) {
            return run(QStringLiteral("add %1 [%2]").arg(id, trackIds.join(QStringLiteral(", "))),
                       QStringLiteral("add"));
        };
        edits->removeTrack = [this](QString id, QString trackId) {
            return run(QStringLiteral("remove %1 %2").arg(id, trackId), QStringLiteral("remove"));
        };
        return edits;
    }

    QStringList calls;
    QSet<QString> failing;
    std::chrono::milliseconds delay{0};
    int finished = 0;
    std::function<void()> afterChange;

private:
    static QCoro::Task<> step(RecordedEdits* self, bool fail) {
        if (self->delay.count() > 0) {
            co_await self->clock_->sleep(self->delay);
        }
        ++self->finished;
        if (fail) {
            throw ServerException(QStringLiteral("refused"));
        }
        if (self->afterChange) {
            self->afterChange();
        }
    }
    QCoro::Task<> run(const QString& call, const QString& operation) {
        calls.append(call);
        return step(this, failing.contains(operation));
    }
    static QCoro::Task<Playlist> create(RecordedEdits* self, bool fail) {
        co_await step(self, fail);
        co_return playlist(QStringLiteral("new-id"), QStringLiteral("created"), 0);
    }
    QCoro::Task<Playlist> created(const QString& call) {
        calls.append(call);
        return create(this, failing.contains(QStringLiteral("create")));
    }

    std::shared_ptr<Clock> clock_;
};

// A container whose library data and changes are scripted, with the app's
// dialog host and a router.
class LibraryFixture : public ::testing::Test {
public:
    void TearDown() override { container.reset(); }

    // Makes the container; tests add their own data overrides first.
    void start(std::vector<di::Override> data = {}) {
        data.push_back(di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)));
        data.push_back(di::overrideWithValue(libraryEditsProvider, edits.make()));
        container = std::make_unique<di::Container>(std::move(data));
        router = buildAppRouter(false);
        host = container->read(dialogHostProvider);
    }

    // The dialog on top once it is shown, as a T (null on a timeout).
    template <class T>
    T* dialog() {
        T* found = nullptr;
        processUntil([&] { return (found = qobject_cast<T*>(host->top())) != nullptr; }, 2s);
        return found;
    }
    // Lets the flows that were waiting go on until nothing is shown.
    void settle() {
        processUntil([&] { return host->count() == 0; }, 2s);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    RecordedEdits edits{clock};
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<DialogHost> host;
};

}  // namespace vorelune::test
