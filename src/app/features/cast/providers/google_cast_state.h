#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include "core/cast/cast_client.h"
#include "core/cast/cast_device.h"

namespace vorelune {

// What the cast sheet and the player screens show of Google Cast. A value: the
// controller replaces it whole.
struct GoogleCastState {
    using Ms = std::chrono::milliseconds;

    // Receivers found by the running or the last discovery.
    QList<CastDevice> devices{};
    bool discovering = false;
    bool connecting = false;
    // A session to a receiver is open.
    bool connected = false;
    // A queue item was handed to the receiver and casting was not stopped.
    bool casting = false;
    // The receiver is playing or buffering.
    bool isPlaying = false;
    std::optional<QString> deviceName{};
    std::optional<CastSessionState> sessionState{};
    // The receiver's position, as last reported or last sought.
    Ms position{0};
    std::optional<Ms> duration{};
    // French text of the last failure.
    std::optional<QString> error{};
    // Name of the remembered receiver.
    std::optional<QString> lastDeviceName{};

    struct Changes {
        std::optional<QList<CastDevice>> devices{};
        std::optional<bool> discovering{};
        std::optional<bool> connecting{};
        std::optional<bool> connected{};
        std::optional<bool> casting{};
        std::optional<bool> isPlaying{};
        std::optional<QString> deviceName{};
        std::optional<CastSessionState> sessionState{};
        std::optional<Ms> position{};
        std::optional<Ms> duration{};
        std::optional<QString> error{};
        std::optional<QString> lastDeviceName{};
        bool clearError = false;
    };
    // Absent changes keep the current value; only `error` can go back to none
    // (with clearError).
    GoogleCastState copyWith(Changes changes) const;

    friend bool operator==(const GoogleCastState&, const GoogleCastState&) = default;
};

}  // namespace vorelune
