#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "core/cast/cast_device.h"

// The few pieces of DNS that finding Google Cast receivers by multicast DNS
// needs: the question we send and the answers we read. Everything here is a
// pure function over bytes; packets come from anyone on the local network, so
// the reader checks every length against the packet and gives up on what it
// cannot read soundly instead of guessing.

namespace vorelune::mdns {

inline constexpr quint16 typeA = 1;
inline constexpr quint16 typePtr = 12;
inline constexpr quint16 typeTxt = 16;
inline constexpr quint16 typeAaaa = 28;
inline constexpr quint16 typeSrv = 33;
inline constexpr quint16 classIn = 1;

// A domain name as its labels, e.g. {"_googlecast", "_tcp", "local"}. Labels
// are raw bytes: an instance label may hold dots or spaces.
using DnsName = QList<QByteArray>;

// DNS compares names ignoring ASCII case.
bool sameName(const DnsName& a, const DnsName& b);
// A text form for keys and logs: labels joined by dots, ASCII lower case, with
// dots and backslashes inside a label escaped.
QString nameText(const DnsName& name);
// "_googlecast._tcp.local"
const DnsName& castServiceName();
// True for "<instance>._googlecast._tcp.local".
bool isCastServiceInstance(const DnsName& name);

// One resource record of a response. Only the field of its type is set.
struct MdnsRecord {
    DnsName name;
    quint16 type = 0;
    // The top bit of the class (cache flush); the class itself is always IN.
    bool cacheFlush = false;
    // Seconds; 0 is a goodbye.
    quint32 ttl = 0;
    // PTR: the instance it names. SRV: the host that serves it.
    DnsName target;
    quint16 priority = 0;
    quint16 weight = 0;
    quint16 port = 0;
    // TXT: its strings, in order.
    QList<QByteArray> texts;
    // A, AAAA.
    QHostAddress address;

    friend bool operator==(const MdnsRecord&, const MdnsRecord&) = default;
};

struct MdnsResponse {
    quint16 id = 0;
    // Answers, authority and additional records in packet order; only A,
    // AAAA, PTR, SRV and TXT records of class IN are kept.
    QList<MdnsRecord> records;
};

// A standard query for one name and type (ID 0, no flags, class IN).
QByteArray buildQuery(const DnsName& name, quint16 type, quint16 id = 0);
// The PTR query for "_googlecast._tcp.local".
QByteArray castServiceQuery();

// Reads a response. Nothing when the packet has no sound header or is not a
// plain answer (a query, another opcode, an error code). Past the header every
// record that reads soundly is kept; a record whose data does not fit its type
// is skipped, and the first record that runs out of the packet ends the
// reading (the counts in the header are not trusted).
std::optional<MdnsResponse> parseResponse(QByteArrayView packet);

// A TXT record's "key=value" strings as a map. Keys are matched without
// regard to case and kept in lower case; the first occurrence of a key wins;
// a string without "=" is a key with an empty value; strings with an empty or
// non-printable key are left out. Values are UTF-8.
QMap<QString, QString> txtMetadata(const QList<QByteArray>& texts);

// The receivers that a set of live records describes: each instance named by a
// PTR of "_googlecast._tcp.local" (never a subtype's) whose SRV gives a port
// and a host with an A (preferred) or AAAA record, and whose TXT has an "id".
// The name is TXT "fn", or the instance label when there is none. Records with
// a TTL of 0 count as absent. Sorted by name (ignoring case), then id; one
// device per id.
QList<CastDevice> castDevicesFromRecords(const QList<MdnsRecord>& records);

}  // namespace vorelune::mdns
