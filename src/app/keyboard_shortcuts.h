#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QWindow>
#include <memory>

#include "core/di/container.h"
#include "features/player/presentation/player_controls.h"

namespace vorelune {

class PlayerVolume;

// The keyboard shortcuts of the main window (the table is
// keyboardShortcuts()). The view (WindowShortcuts.qml) turns each key into
// trigger(); the commands take the same routes as the buttons.
class KeyboardShortcuts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app root")
    // Each {action, sequence, description}.
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    using Ms = std::chrono::milliseconds;
    static constexpr Ms kSeekStep{10'000};

    explicit KeyboardShortcuts(di::Container& container, QObject* parent = nullptr);
    ~KeyboardShortcuts() override;

    static QVariantList entries();

    // Runs the shortcut `action`; `focusItem` is the item with the keyboard
    // (a key without Ctrl or Alt does nothing while a text field has it) and
    // `window` the window for full screen. Whether it acted.
    Q_INVOKABLE bool trigger(const QString& action, QObject* focusItem = nullptr,
                             QWindow* window = nullptr);

    // Whether `item` takes typed text (a text field or area).
    static bool takesText(const QObject* item);

private:
    di::Container& container_;
    PlayerControls controls_;
    std::shared_ptr<PlayerVolume> volume_;
};

}  // namespace vorelune
