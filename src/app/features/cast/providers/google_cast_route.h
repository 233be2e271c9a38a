#pragma once

#include <functional>
#include <memory>

#include "features/cast/providers/google_cast_provider.h"
#include "features/player/providers/cast_route.h"

namespace vorelune {

namespace di {
class Container;
}

// What the player screens show of a Google Cast receiver and where their
// transport commands go while it plays: the Google Cast controller.
class GoogleCastRoute final : public CastRoute {
    Q_OBJECT
public:
    // `openSheet` shows the device picker.
    GoogleCastRoute(di::Container& container, std::function<void()> openSheet,
                    QObject* parent = nullptr);

    bool available() const override;
    CastRouteState state() const override { return state_; }

    void play() override;
    void pause() override;
    void skipToNext() override;
    void skipToPrevious() override;
    void seek(Ms position) override;
    void castQueue() override;
    void openSheet() override;

    // A new controller state; changed() follows.
    void follow(const GoogleCastState& cast);

    static CastRouteState routeStateOf(const GoogleCastState& cast);

private:
    GoogleCastController& controller() const;

    di::Container& container_;
    std::function<void()> openSheet_;
    CastRouteState state_;
};

// The route for castRouteProvider: a GoogleCastRoute that follows
// googleCastProvider for the whole run.
std::shared_ptr<CastRoute> makeGoogleCastRoute(di::Ref& ref, std::function<void()> openSheet);

}  // namespace vorelune
