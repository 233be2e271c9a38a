#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QtGlobal>

#include "core/di/async_notifier.h"
#include "core/di/async_notifier_provider.h"
#include "core/models/track.h"

namespace vorelune {

// The signed-in account's favourite tracks, in the server's order.
class Favorites : public di::AsyncNotifier<QList<Track>> {
public:
    QCoro::Task<QList<Track>> build() override;

    // Adds `track` (marked favourite, at the end) when no favourite has its
    // id, otherwise removes every favourite with that id; the list changes
    // at once and the server is asked to flip its flag. When the server
    // refuses, the state from before the call comes back exactly and the
    // failure is rethrown.
    QCoro::Task<> toggle(Track track);

private:
    // Counts the loads that ended, so that a toggle refused after a fresh
    // list arrived leaves that list alone.
    quint64 loadsEnded_ = 0;
};

// Watched by the favourites tab; read once by the track menu.
extern const di::AsyncNotifierProvider<Favorites> favoritesProvider;

}  // namespace vorelune
