#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace vorelune {

namespace di {
class Container;
}

// How a dialog of the library ended: the value it gave, or an invalid
// QVariant when it was dismissed. The task that waits holds it, so it
// outlives the dialog's model.
class DialogOutcome : public QObject {
    Q_OBJECT

public:
    // The first call counts.
    void settle(QVariant value);
    bool settled() const { return settled_; }
    const QVariant& value() const { return value_; }

Q_SIGNALS:
    void done();

private:
    bool settled_ = false;
    QVariant value_;
};

// The base of the library's dialog models: a dialog taken away by its host,
// dismissed by the user or closed by Escape gives nothing.
class LibraryDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the library's dialogs")
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)

public:
    explicit LibraryDialogModel(QObject* parent = nullptr);
    ~LibraryDialogModel() override;

    static QString cancelLabel() { return QStringLiteral("Annuler"); }
    std::shared_ptr<DialogOutcome> outcome() const { return outcome_; }

    // "Annuler", a click outside or Escape.
    Q_INVOKABLE void dismiss();

protected:
    void finish(QVariant value);

private:
    std::shared_ptr<DialogOutcome> outcome_ = std::make_shared<DialogOutcome>();
};

// Shows `viewType` with `model` over the whole window (the app's dialog host)
// and completes with what the dialog gave once it has closed.
QCoro::Task<QVariant> showLibraryDialog(di::Container& container, QString viewType,
                                        std::unique_ptr<LibraryDialogModel> model);

// A dialog with one text field: "Créer" or "Enregistrer" gives the text
// trimmed, Enter in the field gives it as typed.
class NamePromptModel : public vorelune::LibraryDialogModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by promptForName")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString initialText READ initialText CONSTANT)

public:
    NamePromptModel(QString title, QString fieldLabel, QString confirmLabel,
                    QString initialText = {}, QObject* parent = nullptr);

    QString title() const { return title_; }
    QString fieldLabel() const { return fieldLabel_; }
    QString confirmLabel() const { return confirmLabel_; }
    QString initialText() const { return initialText_; }

    // The confirm button.
    Q_INVOKABLE void confirm(const QString& text);
    // Enter in the field.
    Q_INVOKABLE void submit(const QString& text);

private:
    QString title_;
    QString fieldLabel_;
    QString confirmLabel_;
    QString initialText_;
};

// Asks for a name; nothing when the dialog was dismissed.
QCoro::Task<std::optional<QString>> promptForName(di::Container& container,
                                                  std::unique_ptr<NamePromptModel> model);

// The "Nouvelle playlist" prompt of the playlists tab and the track menu.
std::unique_ptr<NamePromptModel> newPlaylistPrompt();

// A question answered yes or no.
class ConfirmDialogModel : public vorelune::LibraryDialogModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens that ask")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)

public:
    ConfirmDialogModel(QString title, QString message, QString confirmLabel,
                       QObject* parent = nullptr);

    QString title() const { return title_; }
    QString message() const { return message_; }
    QString confirmLabel() const { return confirmLabel_; }

    // "Annuler" answers no; dismissing answers nothing.
    Q_INVOKABLE void answer(bool yes);

private:
    QString title_;
    QString message_;
    QString confirmLabel_;
};

}  // namespace vorelune
