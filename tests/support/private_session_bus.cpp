/*
 * Runs a dbus-daemon as a child process for the lifetime of the object. The constructor blocks
 * until the daemon has printed its address; on failure it leaves the address empty and the reason
 * in the error text instead of throwing. The destructor asks the daemon to stop and kills it after
 * 5 s.
 */
#include "support/private_session_bus.h"

namespace vorelune::test {

PrivateSessionBus::PrivateSessionBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // Without --nofork the daemon would detach, and terminate() would miss it.
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    if (!daemon_.waitForStarted(10'000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    // The daemon prints its address, one line, once it listens.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(10'000)) {
            error_ = QStringLiteral("dbus-daemon printed no address: ") +
                     QString::fromUtf8(daemon_.readAllStandardError());
            return;
        }
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5'000)) {
            daemon_.kill();
            daemon_.waitForFinished(5'000);
        }
    }
}

}  // namespace vorelune::test
