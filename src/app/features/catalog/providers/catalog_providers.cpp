#include "features/catalog/providers/catalog_providers.h"

#include <qcoro/qcorotask.h>

#include <stdexcept>

// Placeholder definitions so that screens can be built against the
// declarations; replaced by the real providers.
namespace vorelune {

namespace {
template <class T>
QCoro::Task<T> pending() {
    throw std::logic_error("catalogue providers not built yet");
    co_return T{};
}
}  // namespace

const di::FutureProvider<QList<Album>> albumsProvider{
    [](di::Ref&) { return pending<QList<Album>>(); },
    {.name = "albumsProvider", .autoDispose = true}};
const di::FutureProvider<QList<Track>> tracksProvider{
    [](di::Ref&) { return pending<QList<Track>>(); },
    {.name = "tracksProvider", .autoDispose = true}};
const di::Family<di::FutureProvider<Album>, QString> albumDetailProvider{
    [](di::Ref&, QString) { return pending<Album>(); },
    {.name = "albumDetailProvider", .autoDispose = true}};
const di::Family<di::FutureProvider<Track>, QString> trackDetailProvider{
    [](di::Ref&, QString) { return pending<Track>(); },
    {.name = "trackDetailProvider", .autoDispose = true}};

}  // namespace vorelune
