#include "features/catalog/presentation/catalog_playback.h"

#include <qcoro/qcorotask.h>

#include <QLoggingCategory>
#include <QPointer>
#include <exception>
#include <utility>

#include "core/audio/player.h"
#include "core/di/container.h"

namespace vorelune::catalog {

namespace {

Q_LOGGING_CATEGORY(catalogScreensLog, "vorelune.catalog", QtWarningMsg)

// Runs detached; owns what it needs.
QCoro::Task<> runPlayback(std::shared_ptr<Player> player,
                          std::function<QCoro::Task<>(Player&)> command) {
    try {
        co_await command(*player);
    } catch (const std::exception& failure) {
        qCWarning(catalogScreensLog) << "playback failed:" << failure.what();
    }
}

void send(di::Container& container, std::function<QCoro::Task<>(Player&)> command) {
    std::shared_ptr<Player> player;
    try {
        player = container.read(playerProvider);
    } catch (const std::exception& failure) {
        qCWarning(catalogScreensLog) << "no player:" << failure.what();
        return;
    }
    runPlayback(std::move(player), std::move(command));
}

}  // namespace

void playQueue(di::Container& container, QList<Track> tracks, int index) {
    send(container, [tracks = std::move(tracks), index](Player& player) {
        return player.playFromQueue(tracks, index);
    });
}

void playTrack(di::Container& container, Track track) {
    send(container, [track = std::move(track)](Player& player) { return player.playTrack(track); });
}

QList<Track> shuffledCopy(QList<Track> tracks, UniformRandom& random) {
    for (qsizetype i = tracks.size() - 1; i > 0; --i) {
        const qsizetype j = random.nextInt(static_cast<int>(i + 1));
        if (j != i) {
            tracks.swapItemsAt(i, j);
        }
    }
    return tracks;
}

}  // namespace vorelune::catalog
