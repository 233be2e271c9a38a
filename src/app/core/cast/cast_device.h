#pragma once

#include <QHostAddress>
#include <QMap>
#include <QString>
#include <optional>

namespace vorelune {

// The kinds of receiver a Cast client may know; only Google Cast receivers
// ("chromecast") are discovered.
enum class CastProtocol { chromecast, airplay, dlna };

// "chromecast", "airplay", "dlna".
QString castProtocolName(CastProtocol protocol);
std::optional<CastProtocol> castProtocolFromName(const QString& name);

// One receiver on the local network, as discovery found it.
struct CastDevice {
    // Stable identifier of the receiver (its TXT "id").
    QString id;
    // The name shown to the listener (its TXT "fn").
    QString name;
    CastProtocol protocol = CastProtocol::chromecast;
    QHostAddress address;
    quint16 port = 0;
    // The whole TXT record.
    QMap<QString, QString> metadata;

    friend bool operator==(const CastDevice&, const CastDevice&) = default;
};

// The remembered receiver's JSON text: "id", "name", "protocol", "address",
// "port", "metadata", in this order.
QString castDeviceToJsonText(const CastDevice& device);
// A device from its JSON text. Nothing when the text is not a JSON object, the
// address does not parse, the protocol is unknown or the port is not an
// integer in range; "metadata" may be absent, and members of it that are not
// text are left out.
std::optional<CastDevice> castDeviceFromJsonText(const QString& text);

}  // namespace vorelune
