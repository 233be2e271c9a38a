#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>

#include "core/di/container.h"

namespace vorelune {

class PlayerVolume;

// The volume control of both players (VolumeControl.qml): a slider over
// 0..100 % and an icon that mutes and unmutes. Inert (full volume, commands
// ignored) when the app has no audio handler.
class VolumeControlModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the players")
    Q_PROPERTY(int level READ level NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY changed)
    Q_PROPERTY(QString sliderLabel READ sliderLabel CONSTANT)
    Q_PROPERTY(QString levelText READ levelText NOTIFY changed)

public:
    // One notch of a mouse wheel, and the step of the keyboard.
    static constexpr int kStep = 5;

    explicit VolumeControlModel(di::Container& container, QObject* parent = nullptr);
    ~VolumeControlModel() override;

    int level() const;
    bool muted() const;
    QString iconName() const;
    // The mute button's tooltip: what a click does.
    QString muteLabel() const;
    static QString sliderLabel() { return QStringLiteral("Volume"); }
    // "35 %", or "Muet" while muted.
    QString levelText() const;

    Q_INVOKABLE void setLevel(int percent);
    Q_INVOKABLE void toggleMute();
    // A wheel turn over the control, in eighths of a degree as Qt gives them
    // (120 a notch); a touchpad's small deltas add up to whole steps.
    Q_INVOKABLE void wheel(int angleDelta);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<PlayerVolume> volume_;
    int wheelRest_ = 0;
};

}  // namespace vorelune
