/*
 * Builds DNS queries, decodes DNS responses and joins the decoded records into Cast devices.
 * parseResponse() walks a packet through Reader, which follows compressed names within set bounds,
 * and hands each record's data to readRecordData(). castDevicesFromRecords() then follows the
 * chain from PTR to instance, from instance to SRV and TXT, and from the SRV target to an address.
 * The functions share no changing state, and input that cannot be decoded gives an empty or
 * shorter result, not an exception.
 */
#include "platform/cast/mdns_message.h"

#include <QtEndian>
#include <algorithm>

namespace vorelune::mdns {

namespace {

constexpr int headerSize = 12;
// A name is at most 255 bytes on the wire, terminating zero included.
constexpr int maxNameWireLength = 255;
// More compression jumps than any honest name needs.
constexpr int maxPointerJumps = 32;

// Only A to Z change: DNS names compare without regard to ASCII case, while the other bytes of a
// UTF-8 label have to stay as they are.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLabel(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Reads numbers in network byte order, and names, from a packet it does not own, so the packet
// must outlive it. The number and byte readers check nothing: callers ask has() first. name() does
// its own checks.
class Reader {
public:
    explicit Reader(QByteArrayView packet) : data_(packet) {}

    qsizetype size() const { return data_.size(); }

    // Subtracts from the size instead of adding offset and count, so that large values cannot
    // overflow. An empty range at the very end is accepted.
    bool has(qsizetype offset, qsizetype count) const {
        return offset >= 0 && count >= 0 && offset <= data_.size() &&
               count <= data_.size() - offset;
    }
    quint8 u8(qsizetype offset) const { return static_cast<quint8>(data_[offset]); }
    quint16 u16(qsizetype offset) const {
        return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data_.data()) + offset);
    }
    quint32 u32(qsizetype offset) const {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data_.data()) + offset);
    }
    QByteArray bytes(qsizetype offset, qsizetype count) const {
        return data_.sliced(offset, count).toByteArray();
    }

    // Reads the name at `offset`; `end` receives the offset just after its
    // last in-place byte. A compression pointer must point before the run of
    // labels that holds it (where an earlier copy of the suffix was written),
    // which makes every jump go strictly backwards and ends any loop; the
    // jump count and the wire length are bounded as well.
    std::optional<DnsName> name(qsizetype offset, qsizetype* end) const {
        DnsName labels;
        qsizetype pos = offset;
        qsizetype runStart = offset;
        std::optional<qsizetype> after;
        int jumps = 0;
        // Starts at 1 for the terminating zero. For _googlecast._tcp.local the labels add 12, 5
        // and 6, which makes 24.
        int wireLength = 1;
        while (true) {
            if (!has(pos, 1)) {
                return std::nullopt;
            }
            const quint8 length = u8(pos);
            if ((length & 0xC0) == 0xC0) {
                if (!has(pos, 2)) {
                    return std::nullopt;
                }
                // The low 14 bits of the two bytes are an offset from the start of the packet: C0
                // 0C points to 12, just after the header.
                const qsizetype pointer = ((length & 0x3F) << 8) | u8(pos + 1);
                // Only the first pointer fixes where the name ends in place; what follows it is
                // read elsewhere in the packet.
                if (!after) {
                    after = pos + 2;
                }
                if (pointer >= runStart || ++jumps > maxPointerJumps) {
                    return std::nullopt;
                }
                pos = pointer;
                runStart = pointer;
                continue;
            }
            if ((length & 0xC0) != 0) {
                return std::nullopt;  // the reserved label types
            }
            if (length == 0) {
                *end = after.value_or(pos + 1);
                return labels;
            }
            wireLength += 1 + length;
            if (wireLength > maxNameWireLength || !has(pos + 1, length)) {
                return std::nullopt;
            }
            labels.append(bytes(pos + 1, length));
            pos += 1 + length;
        }
    }

private:
    QByteArrayView data_;
};

// Decodes the data of one record into `record`; false when it does not fit
// its type.
bool readRecordData(const Reader& in, qsizetype start, qsizetype length, MdnsRecord& record) {
    // The caller has already checked that all of these bytes lie in the packet, so the reads below
    // only have to stay within length.
    const qsizetype end = start + length;
    switch (record.type) {
        case typeA:
            if (length != 4) {
                return false;
            }
            record.address = QHostAddress(in.u32(start));
            return true;
        case typeAaaa: {
            if (length != 16) {
                return false;
            }
            Q_IPV6ADDR bytes;
            for (int i = 0; i < 16; ++i) {
                bytes[i] = in.u8(start + i);
            }
            record.address = QHostAddress(bytes);
            return true;
        }
        case typePtr: {
            qsizetype after = 0;
            auto target = in.name(start, &after);
            // name() is bounded by the packet and not by this record, so the name must also end
            // exactly where the data does. Its pointers may still lead to earlier parts of the
            // packet.
            if (!target || after != end) {
                return false;
            }
            record.target = *target;
            return true;
        }
        case typeSrv: {
            // Six bytes of fixed fields and at least one for the name, which is a lone zero when
            // empty.
            if (length < 7) {
                return false;
            }
            record.priority = in.u16(start);
            record.weight = in.u16(start + 2);
            record.port = in.u16(start + 4);
            qsizetype after = 0;
            auto target = in.name(start + 6, &after);
            if (!target || after != end) {
                return false;
            }
            record.target = *target;
            return true;
        }
        case typeTxt: {
            qsizetype pos = start;
            while (pos < end) {
                const quint8 size = in.u8(pos);
                // What is left after the size byte: with 3 bytes remaining, a string may take 2 at
                // most. Strings appended before a failure do no harm, as the caller then drops the
                // record.
                if (size > end - pos - 1) {
                    return false;
                }
                if (size > 0) {
                    record.texts.append(in.bytes(pos + 1, size));
                }
                pos += 1 + size;
            }
            return true;
        }
        default:
            return false;
    }
}

void appendName(QByteArray& out, const DnsName& name) {
    // Writes the name without compression. Each size must fit a plain length byte, so labels have
    // to be 1 to 63 bytes long, as those read by Reader are.
    for (const QByteArray& label : name) {
        out.append(static_cast<char>(label.size()));
        out.append(label);
    }
    out.append('\0');
}

void appendU16(QByteArray& out, quint16 value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

bool isSubtypeName(const DnsName& name) {
    return std::any_of(name.begin(), name.end(),
                       [](const QByteArray& label) { return sameLabel(label, "_sub"); });
}

}  // namespace

bool isCastServiceInstance(const DnsName& name) {
    const DnsName& service = castServiceName();
    // The size is tested first, so first() is not called on an empty name.
    // Salon._googlecast._tcp.local passes: the three service labels, plus one in front that is not
    // empty.
    return name.size() == service.size() + 1 && !name.first().isEmpty() &&
           sameName(name.mid(1), service);
}

bool sameName(const DnsName& a, const DnsName& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameLabel(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

QString nameText(const DnsName& name) {
    // Names that sameName() treats as equal give the same text, which lets the browser use it as a
    // key. Dots inside a label are escaped: the single label "a.b" becomes a\.b, while the labels
    // "a" and "b" become a.b.
    QByteArray text;
    for (const QByteArray& label : name) {
        if (!text.isEmpty()) {
            text.append('.');
        }
        for (char c : label) {
            if (c == '.' || c == '\\') {
                text.append('\\');
            }
            text.append(asciiLower(c));
        }
    }
    return QString::fromUtf8(text);
}

const DnsName& castServiceName() {
    static const DnsName name{"_googlecast", "_tcp", "local"};
    return name;
}

QByteArray buildQuery(const DnsName& name, quint16 type, quint16 id) {
    // A 12-byte header, the name, then two bytes each for type and class. For the Cast service
    // name that is 12 + 24 + 4 = 40 bytes.
    QByteArray out;
    appendU16(out, id);
    appendU16(out, 0);  // flags
    appendU16(out, 1);  // one question
    appendU16(out, 0);
    appendU16(out, 0);
    appendU16(out, 0);
    appendName(out, name);
    appendU16(out, type);
    appendU16(out, classIn);
    return out;
}

QByteArray castServiceQuery() {
    return buildQuery(castServiceName(), typePtr);
}

std::optional<MdnsResponse> parseResponse(QByteArrayView packet) {
    const Reader in(packet);
    // A packet that is too short, is a query or reports an error gives no response at all. Past
    // the header, damage only ends the reading, and the records decoded so far are returned.
    if (!in.has(0, headerSize)) {
        return std::nullopt;
    }
    const quint16 flags = in.u16(2);
    const bool isResponse = (flags & 0x8000) != 0;
    const int opcode = (flags >> 11) & 0xF;
    const int rcode = flags & 0xF;
    if (!isResponse || opcode != 0 || rcode != 0) {
        return std::nullopt;
    }
    MdnsResponse response;
    response.id = in.u16(0);
    const int questions = in.u16(4);
    // The answer, authority and additional sections are read alike, because the addresses of a
    // service often come as additional records. The sum is an int, so three 16-bit counts cannot
    // overflow it.
    const int records = in.u16(6) + in.u16(8) + in.u16(10);

    qsizetype pos = headerSize;
    // Legacy unicast answers repeat our question; it is only skipped.
    for (int i = 0; i < questions; ++i) {
        qsizetype after = 0;
        // Four bytes of type and class follow the name of each question.
        if (!in.name(pos, &after) || !in.has(after, 4)) {
            return response;
        }
        pos = after + 4;
    }
    for (int i = 0; i < records; ++i) {
        qsizetype after = 0;
        auto name = in.name(pos, &after);
        // Ten fixed bytes come between the name and the data: type, class, a four-byte TTL and the
        // data length.
        if (!name || !in.has(after, 10)) {
            return response;
        }
        MdnsRecord record;
        record.name = *name;
        record.type = in.u16(after);
        const quint16 recordClass = in.u16(after + 2);
        // A TTL with its top bit set reads as zero.
        const quint32 ttl = in.u32(after + 4);
        record.ttl = (ttl & 0x80000000u) ? 0 : ttl;
        const quint16 length = in.u16(after + 8);
        const qsizetype data = after + 10;
        if (!in.has(data, length)) {
            return response;
        }
        // Moves on before the record is judged, so that skipping one of another class or an
        // unknown type still leaves the reader at the start of the next.
        pos = data + length;
        record.cacheFlush = (recordClass & 0x8000) != 0;
        // The top bit is the cache-flush flag, not part of the class, so it is masked off before
        // comparing.
        if ((recordClass & 0x7FFF) != classIn) {
            continue;
        }
        if (readRecordData(in, data, length, record)) {
            response.records.append(std::move(record));
        }
    }
    return response;
}

QMap<QString, QString> txtMetadata(const QList<QByteArray>& texts) {
    QMap<QString, QString> metadata;
    for (const QByteArray& text : texts) {
        // Splits at the first equals sign only: "a=b=c" gives the key a and the value "b=c". A
        // string without one is a key with a null value.
        const qsizetype equals = text.indexOf('=');
        const QByteArray key = equals < 0 ? text : text.left(equals);
        const bool printable = std::all_of(key.begin(), key.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
        });
        if (key.isEmpty() || !printable) {
            continue;
        }
        const QString name = QString::fromLatin1(key).toLower();
        // The first occurrence of a key wins, and keys are compared in lower case, so "ID=1"
        // followed by "id=2" leaves id at 1.
        if (metadata.contains(name)) {
            continue;
        }
        metadata.insert(name, equals < 0 ? QString() : QString::fromUtf8(text.mid(equals + 1)));
    }
    return metadata;
}

QList<CastDevice> castDevicesFromRecords(const QList<MdnsRecord>& records) {
    auto live = [](const MdnsRecord& record, quint16 type, const DnsName& name) {
        return record.type == type && record.ttl > 0 && sameName(record.name, name);
    };
    // Returns the first live match or null. The pointer leads into records, which does not change
    // while the devices are built.
    auto first = [&](quint16 type, const DnsName& name) -> const MdnsRecord* {
        for (const MdnsRecord& record : records) {
            if (live(record, type, name)) {
                return &record;
            }
        }
        return nullptr;
    };

    QList<CastDevice> devices;
    QList<DnsName> instances;
    for (const MdnsRecord& pointer : records) {
        if (!live(pointer, typePtr, castServiceName()) || isSubtypeName(pointer.name) ||
            !isCastServiceInstance(pointer.target)) {
            continue;
        }
        const DnsName& instance = pointer.target;
        // An instance can be announced by several PTR records, for example once per interface, and
        // is looked at only once.
        if (std::any_of(instances.begin(), instances.end(),
                        [&](const DnsName& seen) { return sameName(seen, instance); })) {
            continue;
        }
        instances.append(instance);

        const MdnsRecord* service = first(typeSrv, instance);
        const MdnsRecord* text = first(typeTxt, instance);
        // An instance without a usable port or without its TXT record is left out for now. It
        // appears on a later call, once the cache holds what was missing.
        if (!service || service->port == 0 || !text) {
            continue;
        }
        // An IPv4 address is preferred, and IPv6 is used only when the host has none.
        const MdnsRecord* host = first(typeA, service->target);
        if (!host) {
            host = first(typeAaaa, service->target);
        }
        const QMap<QString, QString> metadata = txtMetadata(text->texts);
        const QString id = metadata.value(QStringLiteral("id"));
        // The id is what tells devices apart below, so a receiver that does not give one cannot be
        // listed.
        if (!host || id.isEmpty()) {
            continue;
        }
        CastDevice device;
        device.id = id;
        device.name = metadata.value(QStringLiteral("fn"));
        if (device.name.isEmpty()) {
            // Without a name in the metadata, the instance's own label serves: Salon for
            // Salon._googlecast._tcp.local.
            device.name = QString::fromUtf8(instance.first());
        }
        device.protocol = CastProtocol::chromecast;
        device.address = host->address;
        device.port = service->port;
        device.metadata = metadata;
        devices.append(std::move(device));
    }

    // A fixed order, by name and then by id, keeps the list steady for the browser, which compares
    // it with the previous one to decide whether to report a change.
    std::stable_sort(devices.begin(), devices.end(), [](const CastDevice& a, const CastDevice& b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    QList<CastDevice> unique;
    for (CastDevice& device : devices) {
        // One device may be announced under several instances. The first in sorted order is kept:
        // with the same id under "Bureau" and "Salon", only "Bureau" stays.
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const CastDevice& kept) { return kept.id == device.id; })) {
            unique.append(std::move(device));
        }
    }
    return unique;
}

}  // namespace vorelune::mdns
