/*
 * Checks how a cover behind the bearer becomes a file the desktop can open. Each test asks
 * coverAsLocalFile for an address, with a stub cache in place of the network, and then inspects
 * the returned URL, the folder it wrote to and the requests the stub recorded. The stub keeps
 * nothing itself, so a repeated address answered without a new fetch must come from the file
 * already written.
 */
#include "platform/mpris/mpris_art.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/async.h"

namespace vorelune {
namespace {

// Covers by address; records what was asked and with which headers.
class StubCoverCache final : public CoverImageCache {
public:
    QCoro::Task<QByteArray> fetch(QUrl url, CoverHeadersRule headers,
                                  std::shared_ptr<CancelToken>) override {
        fetched.append(url);
        // Applies the rule to the requested address, as a real cache has to, so the test can see
        // what the caller passed in.
        for (const auto& [name, value] : headers(url)) {
            sentHeaders.append(name + ": " + value);
        }
        if (url.path().contains(QStringLiteral("missing"))) {
            throw CoverLoadError("404");
        }
        // The path is echoed in the body, so a file's content tells which address it was made
        // from.
        co_return "image of " + url.path().toUtf8();
    }
    bool isCached(const QUrl&) const override { return false; }
    std::optional<QImage> findDecoded(const QString&) override { return std::nullopt; }
    void keepDecoded(const QString&, const QImage&) override {}

    QList<QUrl> fetched;
    QList<QByteArray> sentHeaders;
};

class MprisArtTest : public ::testing::Test {
protected:
    std::optional<QUrl> artFor(const QString& address) {
        return test::await(coverAsLocalFile(
            covers,
            [](const QUrl&) {
                return CoverHeaders{{"Authorization", "Bearer secret-token"}};
            },
            folder(), QUrl(address)));
    }
    // A subfolder that does not exist at first, so the code under test has to create it.
    QString folder() const { return dir.filePath(QStringLiteral("mpris")); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }

    QTemporaryDir dir;
    std::shared_ptr<StubCoverCache> covers = std::make_shared<StubCoverCache>();
};

TEST_F(MprisArtTest, ACoverBehindTheBearerBecomesALocalFileNamedWithoutItsAddress) {
    const QString address = QStringLiteral("https://music.example/covers/a.png?token=abc");
    const std::optional<QUrl> art = artFor(address);
    ASSERT_TRUE(art && art->isLocalFile());
    QFile file(art->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("image of /covers/a.png"));
    EXPECT_EQ(covers->sentHeaders, QList<QByteArray>{"Authorization: Bearer secret-token"});
    // Nothing of the address or the credential shows in what the desktop gets.
    for (const char* secret : {"music.example", "covers", "token", "abc", "secret"}) {
        EXPECT_FALSE(art->toString().contains(QLatin1String(secret))) << secret;
    }

    // Asked again, the file written is the answer, without another request.
    EXPECT_EQ(artFor(address), art);
    EXPECT_EQ(covers->fetched.size(), 1);

    EXPECT_EQ(artFor(QStringLiteral("https://music.example/covers/missing.png")), std::nullopt);
    // The failed cover left no file behind, not even an empty one; the count is still that of the
    // first cover.
    EXPECT_EQ(files().size(), 1);
}

TEST_F(MprisArtTest, OnlyTheNewestCoversStayOnDisk) {
    std::optional<QUrl> last;
    // Eight covers more than the limit, each with its own address. The file just returned must
    // exist every time, so the clean-up may not remove the newest one.
    for (int i = 0; i < kCoverFilesKept + 8; ++i) {
        last = artFor(QStringLiteral("https://music.example/covers/%1.png").arg(i));
        ASSERT_TRUE(last);
        ASSERT_TRUE(QFile::exists(last->toLocalFile())) << i;
    }
    EXPECT_EQ(files().size(), kCoverFilesKept);
}

// The covers are the listener's own business: whatever the umask, and
// whatever an earlier version left, only the owner may list or read them.
TEST_F(MprisArtTest, CoverFilesAreTheOwnersAlone) {
    auto mode = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // The mask drops the file type bits and leaves the permissions.
        return info.st_mode & 0777;
    };
    // With a umask of 0 nothing is masked away, so 0700 and 0600 below can only come from
    // permissions set explicitly. The umask belongs to the whole process and is put back at the
    // end.
    const mode_t previousMask = ::umask(0);
    const struct {
        const char* label;
        bool folderExists;
    } cases[] = {{"a new folder", false}, {"a folder left open by an earlier version", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(folder()).removeRecursively();
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(folder()));
            // Qt's flags hold one hex digit each for owner, user, group and other: 0x7775 gives
            // the user 7, the group 7 and others 5, which is mode 0775.
            ASSERT_TRUE(QFile::setPermissions(folder(), QFile::Permissions(0x7775)));
            ASSERT_EQ(mode(folder()), 0775u);
        }
        const std::optional<QUrl> art =
            artFor(QStringLiteral("https://music.example/covers/%1.png").arg(c.label));
        ASSERT_TRUE(art);
        // In the second row the folder already exists, so creating it with tight permissions is
        // not enough: an open one has to be narrowed.
        EXPECT_EQ(mode(folder()), 0700u);
        EXPECT_EQ(mode(art->toLocalFile()), 0600u);
    }
    ::umask(previousMask);
}

}  // namespace
}  // namespace vorelune
