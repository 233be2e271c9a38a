#pragma once

#include <QList>
#include <QString>

namespace vorelune {

// One keyboard shortcut of the main window.
struct KeyboardShortcut {
    // What it does, for the code ("playPause", "next", ...).
    QString action;
    // The key sequence, in QKeySequence's portable form.
    QString sequence;
    // The keys as the shortcuts dialog shows them.
    QString keysText;
    // What it does, for the user (the dialog's text and the accessible
    // description).
    QString description;
    // A key without Ctrl or Alt: a text field that has the focus keeps it.
    bool typing = false;
};

// Every shortcut of the main window, in the dialog's order.
const QList<KeyboardShortcut>& keyboardShortcuts();

}  // namespace vorelune
