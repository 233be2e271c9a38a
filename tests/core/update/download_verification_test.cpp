/*
 * Exercises the update download from request to hand-over, against a loopback server and a private
 * temporary folder. Each test describes a file in an UpdateInfo, lets the server send that file or
 * something else, and then checks the result or the exception, the progress calls and which
 * folders remain. A file is kept only if both its length and its SHA-256 digest fit. The last two
 * tests cover the hand-over to the system, on a virtual clock, and a write that fails, forced by a
 * limit on file size.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <utility>
#include <vector>

#include "core/http/http_failure.h"
#include "core/update/update_checker.h"
#include "core/utils/clock.h"
#include "support/async.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"
#include "support/private_temp_dir.h"
#include "support/recording_url_launcher.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// Gives 64 lower-case hexadecimal digits, the form that the expected messages quote.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray bodyOf(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // Predictable bytes: for i = 10 this is 310 + 1 = 311, cut to 55. The i / 7 part keeps the
        // pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is 36. Longer bodies
        // begin with the shorter ones, so bodyOf(1001).right(1000) is bodyOf(1000) shifted by one
        // byte.
        body[i] = static_cast<char>((i * 31 + i / 7) & 0xff);
    }
    return body;
}

// Each test downloads into a temporary folder of its own, so that what is
// left behind can be listed.
class DownloadVerificationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // Sees a download's folder only while QDir::tempPath() is the folder of tmp, which the path
    // check in the first test relies on as well.
    QStringList updateDirs() const {
        return QDir(tmp.path())
            .entryList({QStringLiteral("vorelune_update*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Announces the size and digest of body, which need not be what the server sends at path; the
    // failure tests pass two different things on purpose. No file name is set, so the download
    // falls back to a default one.
    UpdateInfo infoFor(const QString& path, const QByteArray& body) const {
        UpdateInfo info;
        info.available = true;
        info.version = QStringLiteral("2.0.0");
        info.downloadUrl = server.url(path);
        info.size = body.size();
        info.sha256 = sha256(body);
        return info;
    }

    // Runs a download and keeps every progress call.
    QString download(UpdateInfo info, qint64 unsizedCap = kMaxUnsizedUpdateBytes) {
        // The callback only appends to progress, so a test that downloads several times and looks
        // at the calls has to clear the list in between.
        return await(downloadArtifactAndVerify(
            [this](qint64 received, qint64 total) { progress.emplace_back(received, total); },
            std::move(info), nullptr, unsizedCap));
    }

    test::PrivateTempDir tmp;
    LoopbackServer server;
    std::vector<std::pair<qint64, qint64>> progress;
};

TEST_F(DownloadVerificationTest, KeepsAVerifiedFileUnderItsCleanedName) {
    const QByteArray body = bodyOf(300 * 1024);
    server.on("GET", "/files/setup", Reply::text(body, 200, "application/octet-stream"));
    UpdateInfo info = infoFor(QStringLiteral("/files/setup"), body);
    // Upper-case digest with blanks around it, as some stores write it.
    info.sha256 = QStringLiteral("  ") + sha256(body).toUpper() + QStringLiteral("\t\n");
    // The blank, both brackets and the accented letter each turn into one underscore, while
    // letters, the digit and the dot stay: Setup__1__.dmg.
    info.fileName = QStringLiteral("Setup (1)é.dmg");

    const QString path = download(info);

    const QStringList dirs = updateDirs();
    ASSERT_EQ(dirs.size(), 1);
    EXPECT_TRUE(dirs.front().startsWith(QStringLiteral("vorelune_update-")));
    EXPECT_EQ(path, QDir::tempPath() + QLatin1Char('/') + dirs.front() +
                        QStringLiteral("/Setup__1__.dmg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    // The download goes out without the Authorization header.
    EXPECT_FALSE(server.lastRequest()->headers.contains("Authorization"));
    // Progress after every chunk, growing, against the store's size.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(body.size(), body.size()));
    for (size_t i = 1; i < progress.size(); ++i) {
        // Strictly greater, so a call that reports no new bytes would fail too.
        EXPECT_GT(progress[i].first, progress[i - 1].first);
        EXPECT_EQ(progress[i].second, body.size());
    }
}

TEST_F(DownloadVerificationTest, WithoutSizeAnyLengthPassesAndEmptyBodiesHashToo) {
    const QByteArray body = bodyOf(70 * 1024);
    server.on("GET", "/files/unsized", Reply::text(body).chunked());
    server.on("GET", "/files/empty", Reply::empty(200));

    UpdateInfo unsized = infoFor(QStringLiteral("/files/unsized"), body);
    // Chunked replies carry no Content-Length either, so nothing tells the total in advance and
    // progress reports it as 0.
    unsized.size.reset();
    EXPECT_TRUE(download(unsized).endsWith(QStringLiteral("/vorelune-update")));
    ASSERT_FALSE(progress.empty());
    for (const auto& [received, total] : progress) {
        EXPECT_EQ(total, 0);
    }

    progress.clear();
    UpdateInfo empty = infoFor(QStringLiteral("/files/empty"), QByteArray());
    empty.size.reset();
    // Compares the helper with a fixed text, so that a mistake in sha256 cannot hide by matching
    // the same mistake in the code under test.
    EXPECT_EQ(*empty.sha256,
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    const QString path = download(empty);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
    // An empty body brings no chunk and hence no progress call, yet the file is created and its
    // digest checked.
    EXPECT_TRUE(progress.empty());
    // Each download makes a folder of its own, and both stay because both files were verified.
    EXPECT_EQ(updateDirs().size(), 2);
}

TEST_F(DownloadVerificationTest, RefusesAMissingUrlOrDigestBeforeAnyRequest) {
    const QByteArray body("payload");
    server.on("GET", "/files/a", Reply::text(body));
    const QString digest = sha256(body);
    // The malformed digests fail for one reason each. Two have a wrong length, 63 and 65. The
    // other two keep 64 characters and replace just one, the first by g or the one at index 32 by
    // a blank, so a check on length alone would let them through.
    const struct {
        const char* label;
        std::optional<QString> url;
        std::optional<QString> digest;
        QString message;
    } cases[] = {
        {"no URL", std::nullopt, digest, QStringLiteral("URL de téléchargement manquante")},
        {"empty URL", QString(), digest, QStringLiteral("URL de téléchargement manquante")},
        {"no digest", server.url("/files/a"), std::nullopt,
         QStringLiteral("Empreinte SHA-256 absente ou invalide.")},
        {"63 characters", server.url("/files/a"), digest.left(63),
         QStringLiteral("Empreinte SHA-256 absente ou invalide.")},
        {"65 characters", server.url("/files/a"), digest + QLatin1Char('0'),
         QStringLiteral("Empreinte SHA-256 absente ou invalide.")},
        {"not hexadecimal", server.url("/files/a"), QLatin1Char('g') + digest.mid(1),
         QStringLiteral("Empreinte SHA-256 absente ou invalide.")},
        {"a blank inside", server.url("/files/a"), digest.left(32) + " " + digest.mid(33),
         QStringLiteral("Empreinte SHA-256 absente ou invalide.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UpdateInfo info;
        info.available = true;
        info.downloadUrl = c.url;
        info.sha256 = c.digest;
        try {
            download(info);
            // Reached only if download returns. ADD_FAILURE records the failure and goes on, so
            // the remaining rows still run.
            ADD_FAILURE() << "expected a verification failure";
        } catch (const UpdateVerificationException& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        // Counts requests to any path. With no folder made either, the refusal must come before
        // both the network and the disk are touched.
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_TRUE(updateDirs().isEmpty());
    }
}

TEST_F(DownloadVerificationTest, EveryFailureFromTheRequestOnLeavesNothingBehind) {
    const QByteArray body = bodyOf(1000);
    const QByteArray big = bodyOf(512 * 1024);
    server.on("GET", "/files/short", Reply::text(body.left(999)));
    server.on("GET", "/files/long", Reply::text(body + "x"));
    // Has the announced 1000 bytes but other content, so the size check passes and only the digest
    // can tell the files apart.
    server.on("GET", "/files/other", Reply::text(bodyOf(1001).right(1000)));
    server.on("GET", "/files/cut", Reply::text(big).dropMidBody(100 * 1024));
    server.on("GET", "/files/missing", Reply::json({{"error", "gone"}}, 404));

    const QString wrongDigest = sha256(bodyOf(1001).right(1000));
    // Comes out as 524288 expected and 102400 received, the point at which the server drops the
    // connection.
    const QString bigCut = QStringLiteral("Taille du fichier invalide (attendue %1, reçue %2).")
                               .arg(big.size())
                               .arg(100 * 1024);
    const struct {
        const char* label;
        QString path;
        QByteArray announced;  // what the store said the file is
        QString message;       // the verification failure expected
        // For the dropped connection either exception is accepted. The other rows that expect a
        // verification failure must not end in an HTTP failure.
        bool httpFailure;      // an HTTP failure is expected (or allowed)
    } cases[] = {
        {"one byte missing", QStringLiteral("/files/short"), body,
         QStringLiteral("Taille du fichier invalide (attendue 1000, reçue 999)."), false},
        {"one byte too many", QStringLiteral("/files/long"), body,
         QStringLiteral("Taille du fichier invalide (attendue 1000, reçue 1001)."), false},
        {"another file of the same size", QStringLiteral("/files/other"), body,
         QStringLiteral("Empreinte SHA-256 invalide (attendue ") + sha256(body) +
             QStringLiteral(", obtenue ") + wrongDigest + QStringLiteral(")"),
         false},
        // Qt may take a connection closed early for the end of the body; the
        // size check then catches it.
        {"connection dropped mid-way", QStringLiteral("/files/cut"), big, bigCut, true},
        {"not found", QStringLiteral("/files/missing"), body, QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            download(infoFor(c.path, c.announced));
            ADD_FAILURE() << "expected a failure";
        } catch (const UpdateVerificationException& error) {
            // The row for the missing file has no message, so a verification failure with any text
            // fails there and the HTTP failure is the outcome left.
            EXPECT_EQ(error.message(), c.message);
        } catch (const HttpFailure& failure) {
            EXPECT_TRUE(c.httpFailure) << failure.what();
        }
        EXPECT_TRUE(updateDirs().isEmpty()) << updateDirs().join(' ').toStdString();
    }
}

// A body is read only as far as what was announced for it: the store's size,
// else the server's Content-Length, else a hard cap. Each server below sends
// more than that and then falls silent, so only a download that stops by
// itself ends; what it wrote goes with its folder.
TEST_F(DownloadVerificationTest, StopsOnceMoreArrivesThanAnnounced) {
    constexpr qint64 kCap = 64 * 1024;
    const QByteArray big = bodyOf(512 * 1024);
    // Falls silent after 256 KiB, far beyond the 1000 bytes announced in the table. Waiting for
    // the rest would never end.
    server.on("GET", "/files/sized", Reply::text(big).stallMidBody(256 * 1024));
    server.on("GET", "/files/unsized", Reply::text(big).chunked().stallMidBody(256 * 1024));
    // Sends the headers, with a Content-Length of 524288, but not one byte of body. The refusal
    // therefore has to rest on the header alone.
    server.on("GET", "/files/announced", Reply::text(big).stallMidBody(0));
    // Exactly 65536 bytes and a proper end: the cap itself is still allowed, only more than that
    // is refused.
    server.on("GET", "/files/within", Reply::text(big.left(kCap)).chunked());

    const struct {
        const char* label;
        QString path;
        std::optional<qint64> size;  // what the store announced
        QString message;             // the failure's text up to the count received; empty: success
        qint64 limit;                // no more than this may be taken for written
    } cases[] = {
        {"more than the store's size", QStringLiteral("/files/sized"), 1000,
         QStringLiteral("Taille du fichier invalide (attendue 1000, reçue "), 1000},
        {"no size, past the cap", QStringLiteral("/files/unsized"), std::nullopt,
         QStringLiteral("Taille du fichier invalide (attendue au plus 65536, reçue "), kCap},
        {"no size, a Content-Length past the cap", QStringLiteral("/files/announced"), std::nullopt,
         QStringLiteral("Taille du fichier invalide (attendue au plus 65536, annoncée 524288)."),
         0},
        {"no size, exactly the cap", QStringLiteral("/files/within"), std::nullopt, QString(),
         kCap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        progress.clear();
        // The row that succeeds needs the digest of the 64 KiB really sent; for the others the
        // digest does not matter, as they stop before it could be compared.
        UpdateInfo info = infoFor(c.path, c.message.isEmpty() ? big.left(kCap) : big);
        // Replaces the size filled in by infoFor. Left as it was, the rows without a size would
        // test the announced size instead of the cap.
        info.size = c.size;
        try {
            const QString path = download(info, kCap);
            EXPECT_TRUE(c.message.isEmpty()) << "downloaded " << path.toStdString();
            EXPECT_EQ(QFile(path).size(), kCap);
            // A verified download keeps its folder, so it is removed here to let the check for
            // leftovers below hold for every row.
            QDir(QFileInfo(path).absolutePath()).removeRecursively();
        } catch (const UpdateVerificationException& error) {
            // Needed before the next check, because every text starts with an empty one: the row
            // that should succeed would otherwise pass with any failure.
            ASSERT_FALSE(c.message.isEmpty()) << error.message().toStdString();
            // Only the beginning is compared, since the count received depends on how the data was
            // split into chunks.
            EXPECT_TRUE(error.message().startsWith(c.message)) << error.message().toStdString();
        }
        for (const auto& [received, total] : progress) {
            // The chunk that crosses the limit must not be reported as written. With a limit of 0,
            // any call that reports bytes fails.
            EXPECT_LE(received, c.limit);
        }
        EXPECT_TRUE(updateDirs().isEmpty()) << updateDirs().join(' ').toStdString();
    }
}

// Once the system has the verified file (its installer reads it at its own
// pace), the folder goes after a while; a file the system refused stays, for
// the listener to open by hand.
TEST_F(DownloadVerificationTest, TheVerifiedFolderGoesOnceTheSystemHasTheFile) {
    const QByteArray body = bodyOf(4096);
    server.on("GET", "/files/setup", Reply::text(body));
    auto clock = std::make_shared<VirtualClock>();
    // true has to come first: the refused file keeps its folder, which would spoil the count of 0
    // expected after the opened one.
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "opened" : "refused");
        const QString path = download(infoFor(QStringLiteral("/files/setup"), body));
        auto launcher = std::make_shared<RecordingLauncher>(opens);
        // Returns the launcher's answer without waiting for the clean-up, as the clock is moved on
        // only afterwards.
        EXPECT_EQ(await(handOverVerifiedUpdate(launcher, clock, path)), opens);
        EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl::fromLocalFile(path)});
        // Tests both sides of the boundary: one second before the lifetime ends the file is still
        // there, and the next second removes it if it was opened.
        clock->advance(kHandedOverUpdateLifetime - std::chrono::seconds(1));
        EXPECT_TRUE(QFile::exists(path));
        clock->advance(std::chrono::seconds(1));
        EXPECT_EQ(QFile::exists(path), !opens);
        EXPECT_EQ(updateDirs().size(), opens ? 0 : 1);
    }
}

// A disk that fills up: the process may not write files beyond 64 KiB, and
// the signal that would kill it is ignored, so the write fails with EFBIG.
TEST_F(DownloadVerificationTest, AFullDiskFailsWithTheSystemsReasonAndLeavesNothing) {
    const QByteArray big = bodyOf(1024 * 1024);
    server.on("GET", "/files/big", Reply::text(big));

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Starts from the present limits and lowers only the soft one. A process without privileges
    // may raise that again up to the hard limit, so it can be restored.
    rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    // Ignored before the limit is set, because the default action of SIGXFSZ ends the process at
    // the first write beyond it.
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    // Kept outside the try block so that the checks can wait until the limit and the signal are
    // restored. Both apply to the whole process, and an ASSERT that returned earlier would leave
    // them changed for the tests that follow.
    std::optional<UpdateFileError> error;
    try {
        download(infoFor(QStringLiteral("/files/big"), big));
    } catch (const UpdateFileError& e) {
        error = e;
    } catch (...) {
    }
    // Reached after any exception, since the catch-all above swallows the unexpected ones; error
    // then stays empty and the ASSERT below reports it.
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Écriture du fichier impossible : ")))
        << error->message().toStdString();
    // The fixed beginning is 33 characters long, so at least two more must follow it.
    EXPECT_GT(error->message().size(), 34) << "the system's reason is missing";
    EXPECT_TRUE(updateDirs().isEmpty());
    // Nothing past the failed write was taken for written.
    for (const auto& [received, total] : progress) {
        EXPECT_LE(received, 64 * 1024);
    }
}

}  // namespace
