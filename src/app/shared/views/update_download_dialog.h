#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/update/update_info.h"

namespace vorelune {

class Clock;
class DialogHost;
class HttpFailure;
namespace di {
class Container;
}

// How a download dialog ended: the verified file, or nothing. The caller that
// waits holds it, so it outlives the dialog (a waiter on a signal is resumed
// through the sender's event queue).
class UpdateDownloadOutcome : public QObject {
    Q_OBJECT

public:
    // The first call counts.
    void settle(std::optional<QString> file);
    bool settled() const { return settled_; }
    const std::optional<QString>& file() const { return file_; }

Q_SIGNALS:
    void done();

private:
    bool settled_ = false;
    std::optional<QString> file_;
};

// The modal dialog that downloads and verifies an accepted update: progress
// while it runs, the failure's text and "Fermer" when it fails; it closes
// itself with the file on success. Its view is UpdateDownloadDialog.qml.
class UpdateDownloadDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showUpdateDownloadDialog")
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // No size to measure against: the bar only shows that work goes on.
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    // 0 to 1.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    UpdateDownloadDialogModel(UpdateInfo info, std::shared_ptr<Clock> clock,
                              std::shared_ptr<UpdateDownloadOutcome> outcome,
                              QObject* parent = nullptr);
    // A dialog taken away unfinished ends with no file.
    ~UpdateDownloadDialogModel() override;

    // Starts the download; once only, when the dialog is first shown.
    void start();
    // "Fermer", or Escape once the download failed; nothing while it runs.
    Q_INVOKABLE void close();

    bool running() const { return _started && !_error; }
    bool failed() const { return _error.has_value(); }
    bool indeterminate() const { return _total < 1; }
    double progress() const;
    QString title() const;
    QString statusText() const;
    QString errorText() const { return _error.value_or(QString()); }
    QString closeLabel() const { return QStringLiteral("Fermer"); }

    qint64 received() const { return _received; }
    qint64 total() const { return _total; }

    // Bytes in MiB with one decimal ("12.3").
    static QString formatMib(qint64 bytes);
    // What the dialog says when the transfer itself failed.
    static QString downloadFailureText(const HttpFailure& failure);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _run();

    UpdateInfo _info;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<UpdateDownloadOutcome> _outcome;
    bool _started = false;
    qint64 _received = 0;
    qint64 _total = 0;
    std::optional<QString> _error;
};

// Shows the download dialog of `info` through `host` and waits for the
// verified file, or nothing when the user closed it after a failure.
QCoro::Task<std::optional<QString>> showUpdateDownloadDialog(std::shared_ptr<DialogHost> host,
                                                             UpdateInfo info,
                                                             std::shared_ptr<Clock> clock);
// The same with the app's dialog host and clock.
QCoro::Task<std::optional<QString>> showUpdateDownloadDialog(di::Container& container,
                                                             UpdateInfo info);

}  // namespace vorelune
