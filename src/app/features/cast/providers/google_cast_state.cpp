/*
 * Builds a new cast state from an old one and a set of optional changes, field by field, leaving
 * the original untouched.
 */
#include "features/cast/providers/google_cast_state.h"

#include <utility>

namespace vorelune {

namespace {

// A change given replaces the field; one left out keeps it.
template <class T>
void take(T& field, std::optional<T>& change) {
    if (change) {
        field = std::move(*change);
    }
}
// For fields that are optional themselves: an empty change means "keep", so this cannot reset a
// field.
template <class T>
void take(std::optional<T>& field, std::optional<T>& change) {
    if (change) {
        field = std::move(change);
    }
}

}  // namespace

GoogleCastState GoogleCastState::copyWith(Changes changes) const {
    GoogleCastState next = *this;
    take(next.devices, changes.devices);
    take(next.discovering, changes.discovering);
    take(next.connecting, changes.connecting);
    take(next.connected, changes.connected);
    take(next.casting, changes.casting);
    take(next.isPlaying, changes.isPlaying);
    take(next.deviceName, changes.deviceName);
    take(next.sessionState, changes.sessionState);
    take(next.position, changes.position);
    take(next.duration, changes.duration);
    // Clearing comes before the error change is taken, so a call with both clearError and a new
    // error ends with the new one.
    if (changes.clearError) {
        next.error.reset();
    }
    take(next.error, changes.error);
    take(next.lastDeviceName, changes.lastDeviceName);
    return next;
}

}  // namespace vorelune
