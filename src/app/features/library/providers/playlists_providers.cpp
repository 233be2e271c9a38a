#include "features/library/providers/playlists_providers.h"

#include <stdexcept>

// Placeholder definitions; replaced by the real playlists.
namespace vorelune {

namespace {
template <class T>
QCoro::Task<T> pending() {
    throw std::logic_error("playlists not built yet");
    co_return T{};
}
QCoro::Task<> pendingVoid() {
    throw std::logic_error("playlists not built yet");
    co_return;
}
}  // namespace

const di::FutureProvider<QList<Playlist>> playlistsProvider{
    [](di::Ref&) { return pending<QList<Playlist>>(); },
    {.name = "playlistsProvider", .autoDispose = true}};
const di::Family<di::FutureProvider<Playlist>, QString> playlistDetailProvider{
    [](di::Ref&, QString) { return pending<Playlist>(); },
    {.name = "playlistDetailProvider", .autoDispose = true}};

QCoro::Task<Playlist> PlaylistsActions::create(QString) {
    return pending<Playlist>();
}
QCoro::Task<> PlaylistsActions::rename(QString, QString) {
    return pendingVoid();
}
QCoro::Task<> PlaylistsActions::deletePlaylist(QString) {
    return pendingVoid();
}
QCoro::Task<> PlaylistsActions::addTracks(QString, QStringList) {
    return pendingVoid();
}
QCoro::Task<> PlaylistsActions::removeTrack(QString, QString) {
    return pendingVoid();
}

const di::Provider<std::shared_ptr<PlaylistsActions>> playlistsActionsProvider{
    [](di::Ref& ref) { return std::make_shared<PlaylistsActions>(ref.container()); },
    {.name = "playlistsActionsProvider", .autoDispose = true}};

}  // namespace vorelune
