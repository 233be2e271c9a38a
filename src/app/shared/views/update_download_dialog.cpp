/*
 * Runs an update download behind a modal dialog and hands the verified file to the coroutine that
 * waits for it. showUpdateDownloadDialog shares an outcome with the model, passes the model to the
 * host, starts it and suspends until the outcome settles. _run feeds progress to the view and
 * settles with the file on success. On failure it only stores the error, so the dialog stays until
 * close or the destructor settles with nothing. The dialog may vanish during the download, so the
 * code after a suspension checks a QPointer before touching the model.
 */
#include "shared/views/update_download_dialog.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>
#include <algorithm>
#include <exception>

#include "core/di/container.h"
#include "core/http/http_failure.h"
#include "core/update/update_checker.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "shared/views/dialog_host.h"

namespace vorelune {

QString UpdateDownloadDialogModel::downloadFailureText(const HttpFailure& failure) {
    switch (failure.kind()) {
        case HttpFailureKind::ConnectTimeout:
        case HttpFailureKind::SendTimeout:
        case HttpFailureKind::ReceiveTimeout:
            return QStringLiteral("Le serveur de téléchargement ne répond plus.");
        case HttpFailureKind::BadResponse:
            // Without a positive status code there is no number to show, so the general text below
            // is used.
            if (failure.statusCode() > 0) {
                return QStringLiteral("Le serveur de téléchargement a répondu HTTP %1.")
                    .arg(failure.statusCode());
            }
            return QStringLiteral("Réponse du serveur de téléchargement invalide.");
        case HttpFailureKind::ConnectionError:
            return QStringLiteral(
                "Connexion au serveur de téléchargement impossible ou interrompue.");
        case HttpFailureKind::BadCertificate:
            return QStringLiteral("Certificat du serveur de téléchargement refusé.");
        case HttpFailureKind::Cancel:
        case HttpFailureKind::Unknown:
            break;
    }
    return QStringLiteral("Le téléchargement a échoué.");
}

void UpdateDownloadOutcome::settle(std::optional<QString> file) {
    // The destructor settles too, even after a success or a close: it must neither erase the file
    // nor emit done again.
    if (settled_) {
        return;
    }
    settled_ = true;
    file_ = std::move(file);
    // Emitted last, so that whoever it wakes finds settled() true and the file in place.
    Q_EMIT done();
}

UpdateDownloadDialogModel::UpdateDownloadDialogModel(UpdateInfo info, std::shared_ptr<Clock> clock,
                                                     std::shared_ptr<UpdateDownloadOutcome> outcome,
                                                     QObject* parent)
    : QObject(parent),
      _info(std::move(info)),
      _clock(std::move(clock)),
      _outcome(std::move(outcome)) {}

UpdateDownloadDialogModel::~UpdateDownloadDialogModel() {
    _outcome->settle(std::nullopt);
}

void UpdateDownloadDialogModel::start() {
    if (_started) {
        return;
    }
    _started = true;
    Q_EMIT changed();
    // The coroutine runs at once up to its first suspension, and goes on by itself although the
    // returned task is dropped.
    _run();
}

void UpdateDownloadDialogModel::close() {
    if (!failed()) {
        return;
    }
    _outcome->settle(std::nullopt);
}

double UpdateDownloadDialogModel::progress() const {
    if (_total < 1) {
        return 0;
    }
    // Clamped so that a received count above the total still reads as 1.
    return std::clamp(static_cast<double>(_received) / static_cast<double>(_total), 0.0, 1.0);
}

QString UpdateDownloadDialogModel::title() const {
    return failed() ? QStringLiteral("Vérification échouée") : QStringLiteral("Téléchargement…");
}

QString UpdateDownloadDialogModel::statusText() const {
    if (_total < 1) {
        return QStringLiteral("Téléchargement et vérification SHA-256…");
    }
    // For example, 1572864 of 3145728 bytes reads "1.5 Mo / 3.0 Mo".
    return QStringLiteral("Vérification SHA-256 : ") + formatMib(_received) +
           QStringLiteral(" Mo / ") + formatMib(_total) + QStringLiteral(" Mo");
}

QString UpdateDownloadDialogModel::formatMib(qint64 bytes) {
    // 'f' formatting ignores the locale: always a point.
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1);
}

QCoro::Task<> UpdateDownloadDialogModel::_run() {
    // Taken before the first suspension, since the model may be deleted by the time the coroutine
    // resumes.
    QPointer<UpdateDownloadDialogModel> self(this);
    // The download may outlive the dialog: its progress then goes nowhere.
    UpdateProgress progress = [self](qint64 received, qint64 total) {
        if (!self) {
            return;
        }
        self->_received = received;
        self->_total = total;
        Q_EMIT self->changed();
    };
    QString error;
    try {
        const QString file = co_await downloadArtifactAndVerify(std::move(progress), _info, _clock);
        // With the model gone, _outcome may not be read, and the destructor has already settled it
        // with no file.
        if (self) {
            _outcome->settle(file);
        }
        co_return;
    } catch (const UpdateVerificationException& failure) {
        error = failure.message();
    } catch (const UpdateFileError& failure) {
        error = failure.message();
    } catch (const HttpFailure& failure) {
        error = downloadFailureText(failure);
    } catch (const std::exception& failure) {
        // The general handler stands last: placed earlier, it would catch any of the types above
        // that derive from std::exception and lose their own texts.
        error = QString::fromUtf8(failure.what());
    }
    if (!self) {
        co_return;
    }
    // Setting the optional is what makes failed() true and running() false, even if the text is
    // empty. The outcome stays unsettled, so the waiter goes on waiting until the dialog is
    // closed.
    _error = error;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> showUpdateDownloadDialog(std::shared_ptr<DialogHost> host,
                                                             UpdateInfo info,
                                                             std::shared_ptr<Clock> clock) {
    auto outcome = std::make_shared<UpdateDownloadOutcome>();
    auto owned =
        std::make_unique<UpdateDownloadDialogModel>(std::move(info), std::move(clock), outcome);
    // Taken before owned is moved to the host, after which this pointer is the only way back to
    // the model, and it turns null if the host deletes it.
    QPointer<UpdateDownloadDialogModel> model(owned.get());
    host->show(QStringLiteral("UpdateDownloadDialog"), std::move(owned));
    // The host is the app's; only the dialog's own lifetime matters below.
    std::weak_ptr<DialogHost> weakHost = host;
    // Otherwise this coroutine would itself keep the host alive for as long as it waits.
    host.reset();
    model->start();
    // start may settle the outcome before it returns; done has then been emitted already, and
    // waiting for it would never end.
    if (!outcome->settled()) {
        co_await qCoro(outcome.get(), &UpdateDownloadOutcome::done);
    }
    // The model is null when the dialog was taken away, which is itself what ended the wait. After
    // a success or "Fermer" it is still shown, and is closed here.
    if (model) {
        if (auto shownBy = weakHost.lock()) {
            shownBy->close(model.data());
        }
    }
    co_return outcome->file();
}

QCoro::Task<std::optional<QString>> showUpdateDownloadDialog(di::Container& container,
                                                             UpdateInfo info) {
    return showUpdateDownloadDialog(container.read(dialogHostProvider), std::move(info),
                                    container.read(clockProvider));
}

}  // namespace vorelune
