/*
 * Shows a library dialog and turns its ending into a value that a coroutine can await. The model
 * and the waiting task share one DialogOutcome: a button, Enter, a dismissal or the model's
 * destruction settles it, then the task asks the host to close the dialog and returns the value.
 * An invalid QVariant means no answer, which the name prompt passes on as nullopt.
 */
#include "features/library/providers/library_dialogs.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>
#include <utility>

#include "core/di/container.h"
#include "shared/views/dialog_host.h"

namespace vorelune {

void DialogOutcome::settle(QVariant value) {
    // An answered dialog settles again when its model is destroyed; without this check the
    // destructor's empty value would replace the answer.
    if (settled_) {
        return;
    }
    // Flag and value are set before the signal, because a waiter may resume inside the emit and
    // read them at once.
    settled_ = true;
    value_ = std::move(value);
    Q_EMIT done();
}

LibraryDialogModel::LibraryDialogModel(QObject* parent) : QObject(parent) {}

LibraryDialogModel::~LibraryDialogModel() {
    outcome_->settle({});
}

void LibraryDialogModel::dismiss() {
    outcome_->settle({});
}

void LibraryDialogModel::finish(QVariant value) {
    outcome_->settle(std::move(value));
}

namespace {

QCoro::Task<QVariant> waitForDialog(std::weak_ptr<DialogHost> shownBy,
                                    QPointer<LibraryDialogModel> model,
                                    std::shared_ptr<DialogOutcome> outcome) {
    // A signal emitted before the wait began would be missed, so an outcome settled already, for
    // instance during show(), skips the wait.
    if (!outcome->settled()) {
        co_await qCoro(outcome.get(), &DialogOutcome::done);
    }
    if (model) {
        if (auto host = shownBy.lock()) {
            host->close(model.data());
        }
    }
    co_return outcome->value();
}

}  // namespace

QCoro::Task<QVariant> showLibraryDialog(di::Container& container, QString viewType,
                                        std::unique_ptr<LibraryDialogModel> model) {
    // The container is not used past the first wait.
    std::shared_ptr<DialogHost> host = container.read(dialogHostProvider);
    // Taken before show(), which receives ownership of the model.
    std::shared_ptr<DialogOutcome> outcome = model->outcome();
    QPointer<LibraryDialogModel> shown(model.get());
    host->show(viewType, std::move(model));
    return waitForDialog(host, shown, std::move(outcome));
}

NamePromptModel::NamePromptModel(QString title, QString fieldLabel, QString confirmLabel,
                                 QString initialText, QObject* parent)
    : LibraryDialogModel(parent),
      title_(std::move(title)),
      fieldLabel_(std::move(fieldLabel)),
      confirmLabel_(std::move(confirmLabel)),
      initialText_(std::move(initialText)) {}

void NamePromptModel::confirm(const QString& text) {
    finish(text.trimmed());
}

void NamePromptModel::submit(const QString& text) {
    finish(text);
}

namespace {

QCoro::Task<std::optional<QString>> nameOf(QCoro::Task<QVariant> shown) {
    const QVariant value = co_await std::move(shown);
    // An empty string is still a valid QVariant: confirming "  " gives an empty name, while
    // dismissing gives nullopt.
    if (!value.isValid()) {
        co_return std::nullopt;
    }
    co_return value.toString();
}

}  // namespace

QCoro::Task<std::optional<QString>> promptForName(di::Container& container,
                                                  std::unique_ptr<NamePromptModel> model) {
    return nameOf(
        showLibraryDialog(container, QStringLiteral("NamePromptDialog"), std::move(model)));
}

std::unique_ptr<NamePromptModel> newPlaylistPrompt() {
    return std::make_unique<NamePromptModel>(QStringLiteral("Nouvelle playlist"),
                                             QStringLiteral("Nom de la playlist"),
                                             QStringLiteral("Créer"));
}

ConfirmDialogModel::ConfirmDialogModel(QString title, QString message, QString confirmLabel,
                                       QObject* parent)
    : LibraryDialogModel(parent),
      title_(std::move(title)),
      message_(std::move(message)),
      confirmLabel_(std::move(confirmLabel)) {}

void ConfirmDialogModel::answer(bool yes) {
    // A no travels as a valid QVariant holding false, which keeps it distinct from a dismissal.
    finish(yes);
}

}  // namespace vorelune
