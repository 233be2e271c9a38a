/*
 * Checks the Cast wire codec from both sides: the encoder against bytes built by hand, the decoder
 * on reordered and damaged bodies, and CastFrameReader on a stream cut at awkward places.
 * handEncoded and lengthPrefix build their bytes without calling the encoder, so a mistake there
 * cannot hide on both sides of a comparison. The reader tests run tables of cases with a fresh
 * reader for each, since a reader carries unread bytes and its failure from one feed to the next.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include "platform/cast/cast_channel.h"

namespace vorelune {
namespace {

// A message as the wire carries it, written by hand from the field table:
// version 0, source, destination, namespace, payload type 0, payload text.
QByteArray handEncoded(const QByteArray& source, const QByteArray& destination,
                       const QByteArray& nameSpace, const QByteArray& payload) {
    // A tag is the field number times eight plus the wire type: 0x12 is field 2 with type 2, a
    // length followed by that many bytes. A single length byte works only below 128, where the
    // varint's continuation bit stays clear.
    auto field = [](char tag, const QByteArray& value) {
        QByteArray out;
        out.append(tag);
        out.append(static_cast<char>(value.size()));  // every value here is under 128 bytes
        out.append(value);
        return out;
    };
    QByteArray body;
    // The explicit size is needed: taken as a C string, the literal would end at its zero byte and
    // the value would be lost.
    body.append("\x08\x00", 2);
    body.append(field('\x12', source));
    body.append(field('\x1a', destination));
    body.append(field('\x22', nameSpace));
    body.append("\x28\x00", 2);
    body.append(field('\x32', payload));
    return body;
}

// Most significant byte first: 65537 gives 00 01 00 01.
QByteArray lengthPrefix(quint32 length) {
    QByteArray out(4, '\0');
    out[0] = static_cast<char>((length >> 24) & 0xff);
    out[1] = static_cast<char>((length >> 16) & 0xff);
    out[2] = static_cast<char>((length >> 8) & 0xff);
    out[3] = static_cast<char>(length & 0xff);
    return out;
}

// The source is the one part that varies, so the reader tests can tell messages apart by sourceId.
CastChannelMessage ping(const QString& source = QStringLiteral("sender-0")) {
    return CastChannelMessage::withJson(
        source, QStringLiteral("receiver-0"), QString::fromLatin1(castns::heartbeat),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("PING")}});
}

TEST(CastFrame, EncodesTheWireLayoutWithEveryRequiredFieldAndABigEndianLength) {
    // The body is 84 bytes long, so the frame must start with 00 00 00 54. The comparison is byte
    // for byte, which also pins the JSON to its compact form.
    const QByteArray expected = handEncoded(
        "sender-0", "receiver-0", "urn:x-cast:com.google.cast.tp.heartbeat", R"({"type":"PING"})");
    EXPECT_EQ(encodeCastMessage(ping()), expected);
    EXPECT_EQ(encodeCastFrame(ping()),
              lengthPrefix(static_cast<quint32>(expected.size())) + expected);
}

TEST(CastFrame, DecodesFieldsInAnyOrderAndSkipsUnknownOnes) {
    QByteArray body;
    body.append("\x32\x0f{\"type\":\"PONG\"}", 17);  // payload first
    body.append("\x28\x00", 2);
    body.append("\x22\x27urn:x-cast:com.google.cast.tp.heartbeat", 41);
    body.append("\x78\x05", 2);  // field 15, varint: unknown
    // Field 16 is the first whose tag takes two bytes: 16 * 8 + 2 = 130, sent as 82 01. The
    // literal is split because the letters abc are hex digits and would otherwise join the \x03
    // escape.
    body.append(
        "\x82\x01\x03"
        "abc",
        6);  // field 16, length-delimited: unknown
    body.append("\x1a\x08sender-0", 10);
    body.append("\x12\x0areceiver-0", 12);
    body.append("\x08\x00", 2);
    const auto message = decodeCastMessage(body);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->sourceId, QStringLiteral("receiver-0"));
    EXPECT_EQ(message->destinationId, QStringLiteral("sender-0"));
    EXPECT_EQ(message->nameSpace, QString::fromLatin1(castns::heartbeat));
    EXPECT_EQ(message->json().value(QStringLiteral("type")).toString(), QStringLiteral("PONG"));

    // A message missing a required field is not one.
    EXPECT_FALSE(decodeCastMessage(QByteArray("\x12\x0areceiver-0", 12)).has_value());
    // Each byte has its continuation bit set, so the first varint runs off the end of the input.
    EXPECT_FALSE(decodeCastMessage(QByteArray("\xff\xff\xff", 3)).has_value());
}

TEST(CastFrameReader, CutsTheStreamIntoMessagesWhateverTheReads) {
    const QByteArray a = encodeCastFrame(ping(QStringLiteral("a")));
    const QByteArray b = encodeCastFrame(ping(QStringLiteral("b")));
    const QByteArray both = a + b;

    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QStringList sources;  // messages out, in order
        // Bytes fed but not yet cut into a message, the length prefix included: 5 is a whole
        // prefix and one body byte, 104 is a prefix and 100 body bytes.
        qsizetype pendingAfter;
    };
    QList<QByteArray> byteByByte;
    for (qsizetype i = 0; i < both.size(); ++i) {
        byteByByte.append(both.mid(i, 1));
    }
    const QList<Case> cases = {
        {"one frame in one read", {a}, {QStringLiteral("a")}, 0},
        {"two frames in one read", {both}, {QStringLiteral("a"), QStringLiteral("b")}, 0},
        {"split inside the length",
         {both.left(2), both.mid(2)},
         {QStringLiteral("a"), QStringLiteral("b")},
         0},
        {"split inside the body",
         {both.left(10), both.mid(10)},
         {QStringLiteral("a"), QStringLiteral("b")},
         0},
        {"a frame and part of the next",
         {both.left(a.size() + 3), both.mid(a.size() + 3)},
         {QStringLiteral("a"), QStringLiteral("b")},
         0},
        {"byte by byte", byteByByte, {QStringLiteral("a"), QStringLiteral("b")}, 0},
        {"a frame still incomplete", {both.left(a.size() + 5)}, {QStringLiteral("a")}, 5},
        {"the largest length allowed waits for its body",
         {lengthPrefix(65536) + QByteArray(100, 'x')},
         {},
         104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CastFrameReader reader;
        QStringList sources;
        // Messages are gathered over all the reads, so a case checks what comes out and in which
        // order, not which read completed it.
        for (const auto& read : c.reads) {
            const auto result = reader.feed(read);
            EXPECT_FALSE(result.error.has_value());
            for (const auto& message : result.messages) {
                sources.append(message.sourceId);
            }
        }
        EXPECT_EQ(sources, c.sources);
        EXPECT_EQ(reader.pending(), c.pendingAfter);
        EXPECT_FALSE(reader.failed());
    }
}

TEST(CastFrameReader, BreaksOnAnOversizedOrUnreadableFrameAndStaysBroken) {
    const QByteArray good = encodeCastFrame(ping(QStringLiteral("a")));
    struct Case {
        const char* name;
        QByteArray bytes;
        // Messages completed earlier in the same feed are still handed out along with the error.
        int messagesBefore;
    };
    // 65537 is one over the limit, and only 16 bytes follow it: the length alone must cause the
    // error, without waiting for the body. The garbage fails the same way, its first four bytes
    // being read as a length of 4294967295.
    const QList<Case> cases = {
        {"length over 64 KiB", lengthPrefix(65537) + QByteArray(16, 'x'), 0},
        {"garbage", QByteArray("\xff\xff\xff\xff garbage", 12), 0},
        {"a good frame then an unreadable body",
         good + lengthPrefix(4) + QByteArray("\xff\xff\xff\xff", 4), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CastFrameReader reader;
        const auto result = reader.feed(c.bytes);
        EXPECT_TRUE(result.error.has_value());
        EXPECT_EQ(result.messages.size(), c.messagesBefore);
        EXPECT_TRUE(reader.failed());
        // What was buffered is dropped at the break, so a broken reader holds no memory of the
        // stream.
        EXPECT_EQ(reader.pending(), 0);
        // Nothing after a break is read, not even a good frame.
        const auto after = reader.feed(good);
        EXPECT_TRUE(after.messages.isEmpty());
        EXPECT_TRUE(after.error.has_value());
    }
}

}  // namespace
}  // namespace vorelune
