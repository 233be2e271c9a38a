/*
 * Turns a cast device into JSON text and back, so that a receiver can be kept as one string. Both
 * directions name the protocol through the same function, so the written and accepted spellings
 * agree. Reading may refuse: a bad protocol, address or port gives up the whole device, while
 * metadata entries that are not text are only skipped.
 */
#include "core/cast/cast_device.h"

#include <limits>

#include "core/models/json_read.h"

namespace vorelune {

QString castProtocolName(CastProtocol protocol) {
    switch (protocol) {
        case CastProtocol::chromecast:
            return QStringLiteral("chromecast");
        case CastProtocol::airplay:
            return QStringLiteral("airplay");
        case CastProtocol::dlna:
            return QStringLiteral("dlna");
    }
    // Reached only for a value outside the enumerators; gives a null string.
    return {};
}

// Compares against each written name, case included, so "dlna" matches and "DLNA" does not. A new
// enumerator must be added to this list too, or its name is never read back.
std::optional<CastProtocol> castProtocolFromName(const QString& name) {
    for (CastProtocol protocol :
         {CastProtocol::chromecast, CastProtocol::airplay, CastProtocol::dlna}) {
        if (castProtocolName(protocol) == name) {
            return protocol;
        }
    }
    return std::nullopt;
}

QString castDeviceToJsonText(const CastDevice& device) {
    Json metadata = Json::object();
    for (auto it = device.metadata.cbegin(); it != device.metadata.cend(); ++it) {
        metadata[it.key().toStdString()] = it.value().toStdString();
    }
    Json object = Json::object();
    object["id"] = device.id.toStdString();
    object["name"] = device.name.toStdString();
    object["protocol"] = castProtocolName(device.protocol).toStdString();
    object["address"] = device.address.toString().toStdString();
    object["port"] = device.port;
    object["metadata"] = std::move(metadata);
    return QString::fromStdString(object.dump());
}

std::optional<CastDevice> castDeviceFromJsonText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so ends at the check below.
    const Json object = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr,
                                    /*allow_exceptions=*/false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    CastDevice device;
    device.id = json::textOrEmpty(json::member(object, "id"));
    device.name = json::textOrEmpty(json::member(object, "name"));

    const auto protocol = castProtocolFromName(json::textOrEmpty(json::member(object, "protocol")));
    if (!protocol) {
        return std::nullopt;
    }
    device.protocol = *protocol;

    if (!device.address.setAddress(json::textOrEmpty(json::member(object, "address")))) {
        return std::nullopt;
    }

    const Json* port = json::member(object, "port");
    if (port == nullptr || !port->is_number_integer()) {
        return std::nullopt;
    }
    const auto value = port->get<qint64>();
    // Checked in the wider type before narrowing: 65536 cast straight to quint16 would become 0.
    // Zero itself is accepted.
    if (value < 0 || value > std::numeric_limits<quint16>::max()) {
        return std::nullopt;
    }
    device.port = static_cast<quint16>(value);

    if (const Json* metadata = json::member(object, "metadata");
        metadata && metadata->is_object()) {
        for (const auto& [key, entry] : metadata->items()) {
            if (entry.is_string()) {
                device.metadata.insert(json::toQString(key),
                                       json::toQString(entry.get<std::string>()));
            }
        }
    }
    return device;
}

}  // namespace vorelune
