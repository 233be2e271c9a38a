#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

namespace vorelune {

class DialogHost;

namespace di {
class Container;
}

// The "Raccourcis clavier" dialog: every shortcut of the main window with its
// keys. Its view is ShortcutsDialog.qml.
class ShortcutsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showShortcutsDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    // Each {keys, description}.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)

public:
    explicit ShortcutsDialogModel(std::weak_ptr<DialogHost> host, QObject* parent = nullptr);

    static QString title() { return QStringLiteral("Raccourcis clavier"); }
    static QString closeLabel() { return QStringLiteral("Fermer"); }
    static QVariantList rows();

    // The close button, Escape or a click outside.
    Q_INVOKABLE void close();

private:
    std::weak_ptr<DialogHost> host_;
};

// Shows the dialog over the whole window; a second request while it is shown
// does nothing.
void showShortcutsDialog(di::Container& container);

}  // namespace vorelune
