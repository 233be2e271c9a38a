/*
 * Forwards the volume control's reads and commands to the shared PlayerVolume and relays its
 * signal, so what is shown follows changes made elsewhere too. No level is kept here, only the
 * wheel movement that has not yet made a whole notch.
 */
#include "features/player/presentation/volume_control_model.h"

#include "features/player/providers/player_volume.h"

namespace vorelune {

namespace {

constexpr int kNotch = 120;

}  // namespace

VolumeControlModel::VolumeControlModel(di::Container& container, QObject* parent)
    : QObject(parent), volume_(playerVolumeOf(container)) {
    if (volume_) {
        connect(volume_.get(), &PlayerVolume::changed, this, &VolumeControlModel::changed);
    }
}

VolumeControlModel::~VolumeControlModel() = default;

int VolumeControlModel::level() const {
    return volume_ ? volume_->level() : 100;
}

bool VolumeControlModel::muted() const {
    return volume_ && volume_->muted();
}

QString VolumeControlModel::iconName() const {
    if (muted() || level() == 0) {
        return QStringLiteral("volume_off");
    }
    return level() < 50 ? QStringLiteral("volume_down") : QStringLiteral("volume_up");
}

QString VolumeControlModel::muteLabel() const {
    return muted() ? QStringLiteral("Rétablir le son") : QStringLiteral("Couper le son");
}

QString VolumeControlModel::levelText() const {
    return muted() ? QStringLiteral("Muet") : QStringLiteral("%1 %").arg(level());
}

void VolumeControlModel::setLevel(int percent) {
    if (volume_) {
        volume_->setLevel(percent);
    }
}

void VolumeControlModel::toggleMute() {
    if (volume_) {
        volume_->toggleMute();
    }
}

void VolumeControlModel::wheel(int angleDelta) {
    wheelRest_ += angleDelta;
    // Division truncates toward zero, so both directions behave alike: deltas of 50, 50 and 50
    // reach 150, which gives one notch and leaves 30 for the next turn.
    const int notches = wheelRest_ / kNotch;
    if (notches == 0) {
        return;
    }
    wheelRest_ -= notches * kNotch;
    // The sum may leave the range, as 98 + 5 = 103 does; PlayerVolume clamps it.
    setLevel(level() + notches * kStep);
}

}  // namespace vorelune
