#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "core/di/provider.h"

namespace vorelune {

// What the player screens show of a Cast receiver.
// Every member has an initialiser, so that designated initialisers may leave
// some out.
struct CastRouteState {
    using Ms = std::chrono::milliseconds;

    // A receiver is playing the queue: transport commands go to it.
    bool casting = false;
    // A session to a receiver is open.
    bool connected = false;
    bool isPlaying = false;
    Ms position{0};
    std::optional<Ms> duration{};
    QString deviceName{};

    friend bool operator==(const CastRouteState&, const CastRouteState&) = default;
};

// Where the player screens send their transport commands while a Cast
// receiver plays, and what they show of it. The commands are fire-and-forget:
// the route republishes its state (changed()) and the screens follow it.
class CastRoute : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    using QObject::QObject;

    // Whether casting can be offered at all (the screens hide the Cast button
    // otherwise).
    virtual bool available() const = 0;
    virtual CastRouteState state() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void skipToNext() = 0;
    virtual void skipToPrevious() = 0;
    virtual void seek(Ms position) = 0;
    // The receiver plays the local queue from its current item (after a list
    // was loaded here while casting).
    virtual void castQueue() = 0;
    // The device picker.
    virtual void openSheet() = 0;

Q_SIGNALS:
    void changed();
};

// No Cast in this build: never casting, nothing to offer.
class NoCastRoute final : public CastRoute {
    Q_OBJECT
public:
    using CastRoute::CastRoute;

    bool available() const override { return false; }
    CastRouteState state() const override { return {}; }
    void play() override {}
    void pause() override {}
    void skipToNext() override {}
    void skipToPrevious() override {}
    void seek(Ms) override {}
    void castQueue() override {}
    void openSheet() override {}
};

// The player screens' Cast route, for the whole run; no Cast unless
// overridden.
extern const di::Provider<std::shared_ptr<CastRoute>> castRouteProvider;

}  // namespace vorelune
