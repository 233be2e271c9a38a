/*
 * Feeds the dialog that lists the keyboard shortcuts and opens it through the dialog host. The
 * rows come from the shared shortcut table, so a new entry there also appears here.
 */
#include "shared/views/shortcuts_dialog.h"

#include <QVariantMap>

#include "core/di/container.h"
#include "shared/views/dialog_host.h"
#include "shared/views/keyboard_shortcut_table.h"

namespace vorelune {

ShortcutsDialogModel::ShortcutsDialogModel(std::weak_ptr<DialogHost> host, QObject* parent)
    : QObject(parent), host_(std::move(host)) {}

QVariantList ShortcutsDialogModel::rows() {
    QVariantList rows;
    for (const KeyboardShortcut& shortcut : keyboardShortcuts()) {
        // The map keys are the names the view reads; only the two display texts are passed on.
        rows.append(QVariantMap{{QStringLiteral("keys"), shortcut.keysText},
                                {QStringLiteral("description"), shortcut.description}});
    }
    return rows;
}

void ShortcutsDialogModel::close() {
    // The host lets the model go once its view is gone.
    if (auto host = host_.lock()) {
        host->close(this);
    }
}

void showShortcutsDialog(di::Container& container) {
    std::shared_ptr<DialogHost> host = container.read(dialogHostProvider);
    const QString viewType = QStringLiteral("ShortcutsDialog");
    // Asking again while the dialog is shown does not open a second one.
    if (host->shows(viewType)) {
        return;
    }
    // The model keeps only a weak pointer to the host, so the two do not keep each other alive.
    host->show(viewType, std::make_unique<ShortcutsDialogModel>(host));
}

}  // namespace vorelune
