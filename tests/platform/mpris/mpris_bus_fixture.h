/*
 * Gives MPRIS tests a private D-Bus session and a desktop's view of it. The service registers on
 * one connection, while calls, property reads and writes go out on a second one, so values really
 * cross the bus and come back in its types. listen() hooks the recorder up to the signals and has
 * to run before the changes a test wants to see. Both connections live in the test process, which
 * is why calls keep the event loop turning while they wait.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/mpris/mpris_service.h"
#include "support/private_session_bus.h"

namespace vorelune::test {

// What the desktop sees go by: PropertiesChanged of the player interface and
// Seeked, in order.
class MprisSignalRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public Q_SLOTS:
    // listen() finds this slot by its written signature, so a change to the parameters has to be
    // repeated there.
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // The signal is shared by all interfaces of the object and names the one concerned; the
        // others are dropped.
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player")) {
            changes.append(changed);
        }
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

// A private session bus with two connections on it: the app's, where the
// service registers, and the desktop's, which calls it and records its signals.
class MprisBusTest {
public:
    static inline const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
    static inline const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

    MprisBusTest()
        : appBus(QDBusConnection::connectToBus(bus.address(), QStringLiteral("vorelune-app"))),
          desktop(QDBusConnection::connectToBus(bus.address(), QStringLiteral("desktop"))) {}

    ~MprisBusTest() {
        // Qt keeps a named connection open until it is disconnected by name, and would hand the
        // old one to the next test using that name. The bus member is still alive here, as members
        // are destroyed after this body.
        QDBusConnection::disconnectFromBus(QStringLiteral("vorelune-app"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }

    void listen() {
        ASSERT_TRUE(desktop.connect(MprisService::kServiceName, MprisService::kObjectPath,
                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("PropertiesChanged"), &recorder,
                                    SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(desktop.connect(MprisService::kServiceName, MprisService::kObjectPath, kPlayer,
                                    QStringLiteral("Seeked"), &recorder, SLOT(seeked(qlonglong))));
    }

    // A method call from the desktop, answered while the event loop runs.
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            MprisService::kServiceName, MprisService::kObjectPath, interface, method);
        message.setArguments(arguments);
        // The service answers from this same process, so a wait that stopped the event loop would
        // never see the reply. It gives up after 5000 ms.
        return desktop.call(message, QDBus::BlockWithGui, 5000);
    }

    QVariant get(const QString& interface, const QString& property) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, property});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // The test is marked as failed but goes on; the invalid value returned converts to an
            // empty string, 0 or false.
            ADD_FAILURE() << property.toStdString() << ": " << reply.errorMessage().toStdString();
            return {};
        }
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }

    QVariantMap metadata() {
        const QVariant value = get(kPlayer, QStringLiteral("Metadata"));
        // A map inside a variant arrives still packed as a QDBusArgument, so a plain toMap() would
        // not do.
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }

    bool set(const QString& interface, const QString& property, const QVariant& value) {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {interface, property, QVariant::fromValue(QDBusVariant(value))});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Declared before the connections because members are initialised in this order and both need
    // the address of the bus.
    PrivateSessionBus bus;
    QDBusConnection appBus;
    QDBusConnection desktop;
    MprisSignalRecorder recorder;
};

}  // namespace vorelune::test
