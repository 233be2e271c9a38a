/*
 * Links the player screens' CastRoute to the cast controller held in the container. Commands go
 * straight to the controller, and its state returns through a listener that calls follow(), which
 * stores a reduced copy. Sending a command leaves state_ untouched; it changes when the controller
 * publishes.
 */
#include "features/cast/providers/google_cast_route.h"

#include "core/di/container.h"

namespace vorelune {

GoogleCastRoute::GoogleCastRoute(di::Container& container, std::function<void()> openSheet,
                                 QObject* parent)
    : CastRoute(parent), container_(container), openSheet_(std::move(openSheet)) {}

GoogleCastController& GoogleCastRoute::controller() const {
    return container_.read(googleCastProvider.notifier());
}

bool GoogleCastRoute::available() const {
    // The disposed check comes first because controller() reads from the container; && skips that
    // read after disposal.
    return !container_.isDisposed() && controller().available();
}

CastRouteState GoogleCastRoute::routeStateOf(const GoogleCastState& cast) {
    return CastRouteState{.casting = cast.casting,
                          .connected = cast.connected,
                          .isPlaying = cast.isPlaying,
                          .position = cast.position,
                          .duration = cast.duration,
                          .deviceName = cast.deviceName.value_or(QString())};
}

void GoogleCastRoute::follow(const GoogleCastState& cast) {
    // Stored before the signal, so a slot that calls state() gets the new values.
    state_ = routeStateOf(cast);
    Q_EMIT changed();
}

// The commands are fire-and-forget: the controller's tasks run on their own
// and the state they publish comes back through follow().
void GoogleCastRoute::play() {
    controller().play();
}

void GoogleCastRoute::pause() {
    controller().pause();
}

void GoogleCastRoute::skipToNext() {
    controller().skipToNext();
}

void GoogleCastRoute::skipToPrevious() {
    controller().skipToPrevious();
}

void GoogleCastRoute::seek(Ms position) {
    controller().seek(position);
}

void GoogleCastRoute::castQueue() {
    controller().castCurrent();
}

void GoogleCastRoute::openSheet() {
    if (openSheet_) {
        openSheet_();
    }
}

std::shared_ptr<CastRoute> makeGoogleCastRoute(di::Ref& ref, std::function<void()> openSheet) {
    auto route = std::make_shared<GoogleCastRoute>(ref.container(), std::move(openSheet));
    // The listener holds a weak pointer, so it does not keep the route alive; an update arriving
    // later is dropped.
    std::weak_ptr<GoogleCastRoute> weak = route;
    ref.listen(googleCastProvider, [weak](const auto&, const GoogleCastState& next) {
        if (auto alive = weak.lock()) {
            alive->follow(next);
        }
    });
    // Fills state_ with the current value, so state() need not wait for the next change.
    route->follow(ref.read(googleCastProvider));
    return route;
}

}  // namespace vorelune
