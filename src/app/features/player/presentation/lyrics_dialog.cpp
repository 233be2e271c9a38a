/*
 * Shows the lyrics dialog through the dialog host and returns a task that finishes once the dialog
 * is closed or its model destroyed. Both paths settle one shared end object, whose signal resumes
 * the task; the task then asks the host to close the model, if both still exist.
 */
#include "features/player/presentation/lyrics_dialog.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>

#include "core/di/container.h"
#include "shared/views/dialog_host.h"

namespace vorelune {

void LyricsDialogEnd::settle() {
    if (settled_) {
        return;
    }
    // Set before the signal: the resumed task may lead to the model's destruction, whose
    // destructor calls settle() again.
    settled_ = true;
    Q_EMIT done();
}

LyricsDialogModel::LyricsDialogModel(di::Container& container, QString trackId,
                                     std::shared_ptr<LyricsDialogEnd> end, QObject* parent)
    : QObject(parent), lyrics_(container, std::move(trackId)), end_(std::move(end)) {}

LyricsDialogModel::~LyricsDialogModel() {
    end_->settle();
}

void LyricsDialogModel::close() {
    end_->settle();
}

namespace {

QCoro::Task<void> waitForDialog(std::weak_ptr<DialogHost> shownBy,
                                QPointer<LyricsDialogModel> model,
                                std::shared_ptr<LyricsDialogEnd> end) {
    // A signal emitted before the wait begins would be missed, hence the flag.
    if (!end->settled()) {
        co_await qCoro(end.get(), &LyricsDialogEnd::done);
    }
    if (model) {
        if (auto host = shownBy.lock()) {
            host->close(model.data());
        }
    }
}

}  // namespace

QCoro::Task<void> showLyricsDialog(di::Container& container, QString trackId) {
    // Everything that needs the container happens before the first wait: the
    // reference is not kept across it.
    std::shared_ptr<DialogHost> host = container.read(dialogHostProvider);
    auto end = std::make_shared<LyricsDialogEnd>();
    auto owned = std::make_unique<LyricsDialogModel>(container, std::move(trackId), end);
    // Taken before ownership moves to the host; it turns null when the model dies.
    QPointer<LyricsDialogModel> model(owned.get());
    host->show(QStringLiteral("LyricsDialog"), std::move(owned));
    return waitForDialog(host, model, std::move(end));
}

}  // namespace vorelune
