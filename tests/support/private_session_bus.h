#pragma once

#include <QProcess>
#include <QString>

namespace vorelune::test {

// A D-Bus session bus of the test's own (`dbus-daemon --session`), so that
// nothing reaches the desktop's bus; stopped when destroyed.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon could not be started.
    const QString& address() const { return address_; }
    QString error() const { return error_; }

private:
    QProcess daemon_;
    QString address_;
    QString error_;
};

}  // namespace vorelune::test
