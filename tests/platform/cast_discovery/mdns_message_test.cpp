/*
 * Checks how mDNS packets are read and how their records become Cast devices. Packets come from a
 * responder-style writer, from bytes set down by hand and from random damage; parseResponse turns
 * them into records, which most comparisons see as the short texts made by names(). A second group
 * of tests builds MdnsRecord values directly and gives them to castDevicesFromRecords, so a
 * failure there cannot come from the packet reader. The tests share nothing but helpers and two
 * name constants, and none depends on another having run.
 */
#include "platform/cast/mdns_message.h"

#include <gtest/gtest.h>

#include <random>

#include "support/test_mdns_responder.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vorelune::mdns {
namespace {

using test::DnsPacketWriter;

// The service name owns the pointer records; an instance name is one more label in front of it.
// The shared suffix is what gives the packet writer something to compress.
const QString service = QStringLiteral("_googlecast._tcp.local");
const QString salon = QStringLiteral("Chromecast-4f3c._googlecast._tcp.local");

// Gives one text per record in packet order, such as "host.local/1" for an A record, so a single
// comparison covers number, order, names and types. The names are expected in lower case even
// where the packet says "Salon".
QStringList names(const QList<MdnsRecord>& records) {
    QStringList out;
    for (const MdnsRecord& record : records) {
        out.append(nameText(record.name) + '/' + QString::number(record.type));
    }
    return out;
}

// One receiver's full answer, as a responder writes it.
QByteArray salonAnswer(bool compress = true) {
    // Flags 0x8400 are the response bit 0x8000 plus the authoritative bit 0x0400, with opcode and
    // error code zero.
    DnsPacketWriter packet(0, 0x8400, compress);
    // The pointer goes into the answer section and what follows additional() into the additional
    // one, so a reader that stopped after the answers would give 1 record instead of 4.
    packet.ptr(service, salon)
        .additional()
        .srv(salon, QStringLiteral("4f3c-uuid.local"), 8009)
        .txt(salon, {"id=4f3c", "fn=Salon", "md=Chromecast"})
        .a(QStringLiteral("4f3c-uuid.local"), QHostAddress(QStringLiteral("192.168.1.20")));
    return packet.packet();
}

TEST(MdnsMessage, BuildsThePointerQueryForTheCastService) {
    // A 12-byte header with id 0, flags 0 and one question, then the name as labels with their
    // lengths in front (0b is 11 bytes) up to the closing 00, then type 000c (PTR) and class 0001
    // (IN). The top bit of the class, by which a question asks for a unicast reply, is clear.
    EXPECT_EQ(castServiceQuery().toHex(),
              QByteArray("000000000001000000000000"
                         "0b5f676f6f676c6563617374045f746370056c6f63616c00"
                         "000c0001"));
}

// A packet written by hand: every name after the first is compressed, one
// pointer reaches a suffix in the middle of an earlier name, and one points
// into the data of an earlier record.
TEST(MdnsMessage, FollowsNameCompressionWrittenByHand) {
    // (fromHex skips the spaces.)
    const QByteArray packet = QByteArray::fromHex(
        "0000840000000001000000 03"  // header: 1 answer, 3 additional
        // 12: PTR _googlecast._tcp.local -> Salon.<12>
        "0b5f676f6f676c6563617374045f746370056c6f63616c00"
        "000c0001000000780008"
        "0553616c6f6ec00c"  // 46: "Salon" + pointer to 12
        // 54: SRV <46> port 8009 target host.<29, "local">
        "c02e"
        "00218001000000780 00d"
        "000000001f49"
        "04686f7374c01d"  // 72: "host" + pointer to 29
        // 79: TXT <46>
        "c02e"
        "001080010000119400 0f"
        "0569643d6162"
        "08666e3d53616c6f6e"
        // 106: A <72> 192.168.1.20
        "c048"
        "000180010000007800 04"
        "c0a80114");
    // Offsets count from the start of the packet, header included: the first name fills 12 to 35
    // and its fixed fields 36 to 45, so its data starts at 46, hex 2e, hence c02e. Inserting a
    // byte near the front shifts the later offsets, and the pointers c02e, c01d and c048 must then
    // be adjusted too.
    const auto response = parseResponse(packet);
    ASSERT_TRUE(response);
    EXPECT_EQ(names(response->records),
              (QStringList{"_googlecast._tcp.local/12", "salon._googlecast._tcp.local/33",
                           "salon._googlecast._tcp.local/16", "host.local/1"}));
    // The target is read in two steps: the label "host" at 72, then a jump to 29, which lands on
    // "local" inside the first name, past "_googlecast" and "_tcp".
    EXPECT_EQ(nameText(response->records[1].target), "host.local");
    // The SRV has class 8001, which is IN with the top bit as the cache-flush flag. The PTR has a
    // plain 0001: several receivers answer under the service name, and one must not flush the
    // pointers of the others.
    EXPECT_TRUE(response->records[1].cacheFlush);
    EXPECT_FALSE(response->records[0].cacheFlush);

    // The records link up by name: the pointer's target names the SRV and the TXT, the SRV's
    // target names the host, and that host's A record gives the address.
    const QList<CastDevice> devices = castDevicesFromRecords(response->records);
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].id, "ab");
    EXPECT_EQ(devices[0].name, "Salon");
    EXPECT_EQ(devices[0].protocol, CastProtocol::chromecast);
    EXPECT_EQ(devices[0].address, QHostAddress(QStringLiteral("192.168.1.20")));
    EXPECT_EQ(devices[0].port, 8009);
    EXPECT_EQ(devices[0].metadata, (QMap<QString, QString>{{"id", "ab"}, {"fn", "Salon"}}));
}

TEST(MdnsMessage, ReadsCompressedAndPlainPacketsAlike) {
    const QByteArray compressed = salonAnswer(true);
    const QByteArray plain = salonAnswer(false);
    // Guards the test itself: if the writer ignored the flag, both packets would be the same bytes
    // and the comparison below would prove nothing.
    ASSERT_LT(compressed.size(), plain.size());
    const auto a = parseResponse(compressed);
    const auto b = parseResponse(plain);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->records, b->records);
    EXPECT_EQ(a->records.size(), 4);
}

TEST(MdnsMessage, SkipsTheEchoedQuestionOfALegacyAnswer) {
    DnsPacketWriter packet(0x1234);
    // The question stands between the header and the first answer, so the reader has to step over
    // its name, type and class, or it would take those bytes for the start of a record.
    packet.question(service, typePtr).ptr(service, salon);
    const auto response = parseResponse(packet.packet());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->id, 0x1234);
    EXPECT_EQ(names(response->records), QStringList{"_googlecast._tcp.local/12"});
}

QByteArray header(quint16 flags, quint16 questions, quint16 answers) {
    // Only the low byte of the two counts is written, so they must stay below 256. Flags 0x8403
    // become the bytes 84 and 03 at offsets 2 and 3; the id and the authority and additional
    // counts stay zero.
    QByteArray out(12, '\0');
    out[2] = static_cast<char>(flags >> 8);
    out[3] = static_cast<char>(flags & 0xFF);
    out[5] = static_cast<char>(questions);
    out[7] = static_cast<char>(answers);
    return out;
}

// A record of the given name bytes (written as is) holding an A address.
QByteArray aRecordNamed(const QByteArray& nameBytes) {
    return nameBytes + QByteArray::fromHex("0001000100000078000401020304");
}

TEST(MdnsMessage, IgnoresWhatIsNotAPlainAnswer) {
    const QByteArray body = aRecordNamed(QByteArray::fromHex("0161") + '\0');
    // The flags decide the last three: 0x0000 lacks the response bit, 0x8403 carries error code 3,
    // and 2 << 11 puts a 2 in the opcode field. Their body is the same sound record that is
    // accepted after the loop, so the header alone can be the reason for the refusal.
    const struct {
        const char* what;
        QByteArray packet;
    } cases[] = {
        {"empty", {}},
        {"shorter than a header", QByteArray(11, '\0')},
        {"a query", header(0x0000, 0, 1) + body},
        {"an error code", header(0x8403, 0, 1) + body},
        {"another opcode", header(0x8000 | (2 << 11), 0, 1) + body},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseResponse(c.packet)) << c.what;
    }
    EXPECT_TRUE(parseResponse(header(0x8400, 0, 1) + body)) << "the same record in an answer";
}

TEST(MdnsMessage, KeepsWhatReadsSoundlyOfAMalformedPacket) {
    // This record takes 20 bytes, 6 of name and 14 of the rest, so after the 12-byte header it
    // ends at 31 and what follows starts at 32, hex 20. The pointers c020 below rely on that: in a
    // second record they lead to the start of its own name. Another length for "good" would change
    // what those cases test.
    const QByteArray good = aRecordNamed(QByteArray::fromHex("04676f6f6400"));  // "good"
    QByteArray longName;
    // The labels have the greatest length allowed, 63, so only the total is wrong: 5 * 64 + 1 =
    // 321 bytes.
    for (int i = 0; i < 5; ++i) {
        longName += char(63) + QByteArray(63, 'x');
    }
    longName += '\0';
    QByteArray deepChain;  // each name one label on top of the one before
    // Two outcomes to tell apart. When a record's own name cannot be read, reading ends there and
    // keeps what came before: with the forward pointer first, even the good record behind it is
    // lost. When only the data is unsound, its length still says where the next record begins, so
    // that one record is dropped and the good one is read.
    const struct {
        const char* what;
        QByteArray records;
        quint16 count;
        QStringList expected;
    } cases[] = {
        {"counts that claim more than there is", good + good, 9, {"good/1", "good/1"}},
        {"counts that claim less: the rest is ignored", good + good, 1, {"good/1"}},
        {"a pointer to itself", good + aRecordNamed(QByteArray::fromHex("c020")), 2, {"good/1"}},
        {"a pointer forwards", aRecordNamed(QByteArray::fromHex("c020")) + good, 2, {}},
        {"a pointer past the end", good + aRecordNamed(QByteArray::fromHex("c0ff")), 2, {"good/1"}},
        {"a pointer back to the start of its own name (a loop through a label)",
         good + aRecordNamed(QByteArray::fromHex("017ac020")),
         2,
         {"good/1"}},
        {"a name longer than 255 bytes", good + aRecordNamed(longName), 2, {"good/1"}},
        {"a reserved label type", good + aRecordNamed(QByteArray::fromHex("4161")), 2, {"good/1"}},
        {"a label past the end", good + QByteArray::fromHex("0a6162"), 2, {"good/1"}},
        {"a record cut in its fixed part",
         good + QByteArray::fromHex("00000100010000"),
         2,
         {"good/1"}},
        {"data longer than the packet",
         good + QByteArray::fromHex("00"
                                    "0001"
                                    "0001"
                                    "00000078"
                                    "0010"
                                    "01020304"),
         2,
         {"good/1"}},
        {"an A of 3 bytes is skipped, the next record is read",
         QByteArray::fromHex("00"
                             "0001"
                             "0001"
                             "00000078"
                             "0003"
                             "010203") +
             good,
         2,
         {"good/1"}},
        {"an AAAA of 4 bytes is skipped",
         QByteArray::fromHex("00"
                             "001c"
                             "0001"
                             "00000078"
                             "0004"
                             "01020304") +
             good,
         2,
         {"good/1"}},
        {"an SRV too short for its fields",
         QByteArray::fromHex("00"
                             "0021"
                             "0001"
                             "00000078"
                             "0006"
                             "000000001f49") +
             good,
         2,
         {"good/1"}},
        {"an SRV whose target runs past its data",
         QByteArray::fromHex("00"
                             "0021"
                             "0001"
                             "00000078"
                             "0008"
                             "000000001f49"
                             "0361") +
             QByteArray::fromHex("6263") + good,
         2,
         {}},
        {"a PTR whose name ends before its data does",
         QByteArray::fromHex("00"
                             "000c"
                             "0001"
                             "00000078"
                             "0004"
                             "016100"
                             "ff") +
             good,
         2,
         {"good/1"}},
        {"a TXT string running past its data",
         QByteArray::fromHex("00"
                             "0010"
                             "0001"
                             "00000078"
                             "0003"
                             "056162") +
             good,
         2,
         {"good/1"}},
        {"another class is skipped",
         QByteArray::fromHex("00"
                             "0001"
                             "0003"
                             "00000078"
                             "0004"
                             "01020304") +
             good,
         2,
         {"good/1"}},
        {"an unknown type is skipped",
         QByteArray::fromHex("00"
                             "0063"
                             "0001"
                             "00000078"
                             "0002"
                             "0102") +
             good,
         2,
         {"good/1"}},
    };
    // The SRV whose target overruns shows both outcomes at once. Its label claims 3 bytes but the
    // data ends after 1, and the bytes 62 63 behind it would complete the label as "abc". The
    // record is dropped, and the next is looked for right after the 8 data bytes, where 0x62 has
    // the reserved top bits 01, so reading ends with nothing.
    for (const auto& c : cases) {
        const auto response = parseResponse(header(0x8400, 0, c.count) + c.records);
        // A damaged packet still counts as an answer: the result is present even when its list of
        // records is empty.
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(names(response->records), c.expected) << c.what;
    }
}

TEST(MdnsMessage, BoundsTheChainOfPointers) {
    // A record of an unknown type carries a chain of names, each one label on
    // top of a pointer to the name before; an A record then names one of them.
    // Every pointer goes backwards, but past 32 jumps the reader gives up.
    QByteArray chain;
    QList<int> starts;
    // A header of 12 bytes, a root name of 1 and 10 bytes of type, class, TTL and length put the
    // data at 23. The first name takes 3 bytes and the later ones 4, so from i = 1 on name i
    // starts at 22 + 4 * i, up to 178 for i = 39. Being below 256, the starts fit the one byte
    // written after 0xC0.
    const int dataStart = 12 + 1 + 10;
    for (int i = 0; i < 40; ++i) {
        starts.append(dataStart + static_cast<int>(chain.size()));
        chain += QByteArray::fromHex("0161");
        if (i == 0) {
            chain += '\0';
        } else {
            chain += static_cast<char>(0xC0);
            chain += static_cast<char>(starts[i - 1]);
        }
    }
    // The chain is 3 + 39 * 4 = 159 bytes long, so the high byte of the length is 0 and the low
    // byte holds it whole. More than 63 links would outgrow it.
    const QByteArray carrier = QByteArray::fromHex(
                                   "00"
                                   "0063"
                                   "0001"
                                   "00000078") +
                               static_cast<char>(0) + static_cast<char>(chain.size()) + chain;
    // The record's own name is one jump, so chain 31 makes 32 jumps.
    for (const int depth : {31, 32}) {
        QByteArray name;
        name += static_cast<char>(0xC0);
        name += static_cast<char>(starts[depth]);
        const auto response = parseResponse(header(0x8400, 0, 2) + carrier + aRecordNamed(name));
        ASSERT_TRUE(response);
        ASSERT_EQ(response->records.size(), depth == 31 ? 1 : 0) << depth;
        if (depth == 31) {
            // Name i consists of i + 1 labels, so the deepest one that can be read, 31, gives 32
            // labels.
            EXPECT_EQ(response->records[0].name.size(), 32);
        }
    }
}

TEST(MdnsMessage, ReadsTtlsAndTheCacheFlushBit) {
    DnsPacketWriter packet;
    // The last argument is the class together with its flag bit. The reader must split the two:
    // compared whole, 0x8001 would not be class 1 and the record would be skipped as another
    // class. The TTL 0x80000001 taken as it stands would mean a lifetime of some 68 years.
    packet
        .raw(QStringLiteral("a.local"), typeA, QByteArray::fromHex("01020304"), 0x80000001u, 0x8001)
        .raw(QStringLiteral("b.local"), typeA, QByteArray::fromHex("01020305"), 0, 0x0001)
        .raw(QStringLiteral("c.local"), typeA, QByteArray::fromHex("01020306"), 4500, 0x8001);
    const auto response = parseResponse(packet.packet());
    ASSERT_TRUE(response);
    ASSERT_EQ(response->records.size(), 3);
    EXPECT_EQ(response->records[0].ttl, 0u) << "a TTL with its top bit set reads as zero";
    EXPECT_TRUE(response->records[0].cacheFlush);
    EXPECT_EQ(response->records[1].ttl, 0u);
    EXPECT_FALSE(response->records[1].cacheFlush);
    EXPECT_EQ(response->records[2].ttl, 4500u);
    EXPECT_EQ(response->records[2].address, QHostAddress(QStringLiteral("1.2.3.6")));
}

TEST(MdnsMessage, TurnsTxtStringsIntoMetadata) {
    // A text is cut at its first "=", and without one the whole text is the key and the value is
    // empty. Keys come out in lower case, so "FN=Salon" and then "fn=Cuisine" are the same key and
    // leave fn = Salon. A text whose key is empty or holds a control character is dropped.
    const struct {
        const char* what;
        QList<QByteArray> texts;
        QMap<QString, QString> expected;
    } cases[] = {
        {"pairs",
         {"id=4f3c", "fn=Salon", "ve=05"},
         {{"id", "4f3c"}, {"fn", "Salon"}, {"ve", "05"}}},
        {"an empty value and a key alone", {"rs=", "flag"}, {{"rs", ""}, {"flag", ""}}},
        {"the first of a key wins, whatever its case",
         {"FN=Salon", "fn=Cuisine"},
         {{"fn", "Salon"}}},
        {"only the first = splits", {"rm=a=b"}, {{"rm", "a=b"}}},
        {"UTF-8 values", {"fn=Chambre d\xc3\xa9"}, {{"fn", QStringLiteral("Chambre d\u00e9")}}},
        {"an empty key, a control character in a key", {"=x", QByteArray("k\x01y=1")}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(txtMetadata(c.texts), c.expected) << c.what;
    }
}

// Makes a record as the reader hands it over, its name already split into labels, so the tests
// below need no packet. The helpers after it fill in the fields that belong to their type.
MdnsRecord record(quint16 type, const QString& name, quint32 ttl = 120) {
    MdnsRecord r;
    r.type = type;
    r.name = DnsPacketWriter::labels(name);
    r.ttl = ttl;
    return r;
}
// Takes just the instance's own label: pointer("Salon") is owned by the service name and targets
// "Salon._googlecast._tcp.local". Passing `from` changes the owner alone and leaves the target
// under the service.
MdnsRecord pointer(const QString& instance, const QString& from = service, quint32 ttl = 120) {
    MdnsRecord r = record(typePtr, from, ttl);
    r.target = DnsPacketWriter::labels(instance + '.' + service);
    return r;
}
MdnsRecord srv(const QString& instance, const QString& host, quint16 port = 8009) {
    MdnsRecord r = record(typeSrv, instance + '.' + service);
    r.port = port;
    r.target = DnsPacketWriter::labels(host);
    return r;
}
MdnsRecord txt(const QString& instance, QList<QByteArray> texts) {
    MdnsRecord r = record(typeTxt, instance + '.' + service, 4500);
    r.texts = std::move(texts);
    return r;
}
MdnsRecord address(const QString& host, const QString& ip, quint32 ttl = 120) {
    MdnsRecord r = record(
        QHostAddress(ip).protocol() == QAbstractSocket::IPv4Protocol ? typeA : typeAaaa, host, ttl);
    r.address = QHostAddress(ip);
    return r;
}
// The order matters: pointer, SRV, TXT and address stand at indexes 0 to 3, and the tests patch
// them by position. The host derives from the instance, "Cuisine" giving "cuisine-host.local", and
// a second address must use that name to belong to the receiver. An empty id or fn leaves its text
// out instead of sending an empty value.
QList<MdnsRecord> receiver(const QString& instance, const QByteArray& id, const QByteArray& fn,
                           const QString& ip) {
    const QString host = instance.toLower() + QStringLiteral("-host.local");
    QList<QByteArray> texts{"md=Chromecast"};
    if (!id.isEmpty()) {
        texts.prepend("id=" + id);
    }
    if (!fn.isEmpty()) {
        texts.append("fn=" + fn);
    }
    return {pointer(instance), srv(instance, host), txt(instance, texts), address(host, ip)};
}

// An IPv6 address is written without brackets: "fe80::1:8009" is the address fe80::1 and the port
// 8009.
QStringList summary(const QList<CastDevice>& devices) {
    QStringList out;
    for (const CastDevice& d : devices) {
        out.append(
            QStringLiteral("%1 %2 %3:%4").arg(d.id, d.name, d.address.toString()).arg(d.port));
    }
    return out;
}

TEST(MdnsMessage, AssemblesDevicesFromRecords) {
    const QList<MdnsRecord> salonRecords = receiver("Salon", "a1", "Salon", "10.0.0.2");
    QList<MdnsRecord> aaaaOnly = receiver("Bureau", "b2", "Bureau", "fe80::1");
    QList<MdnsRecord> both = receiver("Cuisine", "c3", "Cuisine", "fe80::2");
    // The A record stands after the AAAA, so taking the first address found would fail the case.
    both.append(address("cuisine-host.local", "10.0.0.3"));
    QList<MdnsRecord> subtype = receiver("Garage", "d4", "Garage", "10.0.0.4");
    // Only the owner of the pointer changes, here and for otherService below; its target still
    // names a sound receiver. The empty result thus shows that the owner must be the service name
    // itself.
    subtype[0] = pointer("Garage", QStringLiteral("_233637DE._sub.") + service);
    QList<MdnsRecord> goodbye = receiver("Cave", "e5", "Cave", "10.0.0.5");
    // A TTL of zero is how mDNS withdraws a record. The other three records are still present, but
    // without the pointer nothing leads to them.
    goodbye[0].ttl = 0;
    QList<MdnsRecord> noAddress = receiver("Grenier", "f6", "Grenier", "10.0.0.6");
    noAddress.removeLast();
    QList<MdnsRecord> portZero = receiver("Atelier", "g7", "Atelier", "10.0.0.7");
    portZero[1].port = 0;
    QList<MdnsRecord> otherService = receiver("Imprimante", "h8", "Imprimante", "10.0.0.8");
    otherService[0].name = DnsPacketWriter::labels("_ipp._tcp.local");

    // In the last case the pointer comes at the end and says "SALON" where the others say "Salon":
    // linking must depend neither on order nor on case, and the unrelated x.local address must not
    // be picked. Where fn is missing, the instance label is shown in its original case.
    const struct {
        const char* what;
        QList<MdnsRecord> records;
        QStringList expected;
    } cases[] = {
        {"a complete receiver", salonRecords, {"a1 Salon 10.0.0.2:8009"}},
        {"no id: skipped", receiver("Salon", "", "Salon", "10.0.0.2"), {}},
        {"no name: the instance label",
         receiver("Chromecast-Ultra-a1", "a1", "", "10.0.0.2"),
         {"a1 Chromecast-Ultra-a1 10.0.0.2:8009"}},
        {"only an AAAA", aaaaOnly, {"b2 Bureau fe80::1:8009"}},
        {"an A is preferred", both, {"c3 Cuisine 10.0.0.3:8009"}},
        {"a subtype pointer is not the service", subtype, {}},
        {"a pointer said goodbye to", goodbye, {}},
        {"no address yet", noAddress, {}},
        {"port 0", portZero, {}},
        {"another service's pointer", otherService, {}},
        {"two receivers sorted by name",
         receiver("Z", "z9", "salon", "10.0.0.9") + receiver("A", "a0", "Cuisine", "10.0.0.10"),
         {"a0 Cuisine 10.0.0.10:8009", "z9 salon 10.0.0.9:8009"}},
        {"the same id twice: one device",
         receiver("Un", "same", "Un", "10.0.0.11") + receiver("Deux", "same", "Deux", "10.0.0.12"),
         {"same Deux 10.0.0.12:8009"}},
        {"records in any order, names in any case",
         {salonRecords[3], salonRecords[2], address("x.local", "10.9.9.9"), salonRecords[1],
          pointer("SALON")},
         {"a1 Salon 10.0.0.2:8009"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summary(castDevicesFromRecords(c.records)), c.expected) << c.what;
    }
    const QList<CastDevice> salonDevice = castDevicesFromRecords(salonRecords);
    ASSERT_EQ(salonDevice.size(), 1);
    EXPECT_EQ(salonDevice[0].metadata,
              (QMap<QString, QString>{{"id", "a1"}, {"md", "Chromecast"}, {"fn", "Salon"}}));
}

// Random bytes and random damage to a real answer: the reader must stay inside
// the packet (the sanitizer build checks) and never loop.
TEST(MdnsMessage, SurvivesRandomBytes) {
    // The fixed seed gives the same packets on each run, so a failing round can be repeated.
    std::mt19937 generator(20261216);
    auto byte = [&] { return static_cast<char>(generator() & 0xFF); };
    const QByteArray answer = salonAnswer();
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray packet;
        if (round % 2 == 0) {
            packet.resize(static_cast<qsizetype>(generator() % 300));
            for (char& c : packet) {
                c = byte();
            }
            // Without the two fixed flag bytes, about one random header in 512 would have the
            // response bit set and both opcode and error code zero, and the record reader would
            // hardly be reached. The size check keeps both indexes inside short packets.
            if (packet.size() > 3) {
                packet[2] = static_cast<char>(0x84);  // a response, most of the time
                packet[3] = 0;
            }
        } else {
            packet = answer;
            const int damage = 1 + static_cast<int>(generator() % 6);
            for (int i = 0; i < damage; ++i) {
                packet[generator() % packet.size()] = byte();
            }
            if (generator() % 4 == 0) {
                packet.truncate(static_cast<qsizetype>(generator() % packet.size()));
            }
        }
        const auto response = parseResponse(packet);
        if (response) {
            ++parsed;
            // A record takes at least 11 bytes, a root name of 1 and 10 of fixed fields, so 300
            // bytes can hold 27 at most, whatever the counts in the header claim.
            EXPECT_LE(response->records.size(), packet.size() / 11);
            (void)castDevicesFromRecords(response->records);
        }
    }
    // Guards the test itself: if nearly all packets were refused at the header, the rounds would
    // say little about reading records.
    EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace vorelune::mdns
