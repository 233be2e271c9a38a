/*
 * Exercises the JSON preferences store on real files and checks both what the store returns and
 * what ends up on disk. The fixture hands each test a path inside a temporary folder, a clock that
 * stands still, and a way to open a store there. A typical test writes through the store, awaits
 * the returned tasks, then compares the file's content, mode bits or neighbours using the free
 * helpers. Opening a second store on the same path shows what was really saved, because nothing in
 * memory carries over. Tests for damaged files plant the bytes before the store is opened.
 */
#include "platform/json_file_preferences_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "platform/preferences/await_value.h"
#include "support/async.h"

using namespace std::chrono_literals;
using vorelune::JsonFilePreferencesStore;
using vorelune::PreferencesWriteError;
using vorelune::PreferenceTypeError;
using vorelune::VirtualClock;
using vorelune::test::await;
using Json = nlohmann::ordered_json;

namespace {

// Gives -1 when stat fails, so a missing file can't be mistaken for one with mode 0.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    // st_mode also carries the file type, which the mask strips: 0100600 becomes 0600.
    return static_cast<int>(info.st_mode & 07777);
}

// A file that can't be opened gives the same empty array as an empty file, so tests that care
// about existence check it separately.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folder too, since it runs before any store has created it. A failed ASSERT_TRUE
// leaves only this helper; the calling test carries on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Parsing throws on empty input, so a missing file fails the test here. Json is the ordered
// variant, so comparing two objects also compares the order of their members.
Json fileJson(const QString& path) {
    const QByteArray bytes = readAll(path);
    return Json::parse(bytes.cbegin(), bytes.cend());
}

// Members are initialised in the order declared, and each path is built from the one above it, so
// dir_ must stay first and path_ after folder_.
class JsonFilePreferencesStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Milliseconds since the epoch. The same number shows up as the suffix of files that are set
    // aside.
    VirtualClock clock_{1'700'000'000'123};
    // QTemporaryDir creates only its own folder, not this one, so the first save has to create it
    // and its mode can be checked.
    QString folder_ = dir_.filePath(QStringLiteral("vorelune"));
    QString path_ = folder_ + QStringLiteral("/preferences.json");

    std::unique_ptr<JsonFilePreferencesStore> open() {
        JsonFilePreferencesStore::Options options;
        options.path = path_;
        return vorelune::test::openStore(&clock_, std::move(options));
    }
    // Hidden entries are included so that a leftover temporary file with a leading dot would be
    // noticed.
    QStringList folderEntries() const {
        return QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(JsonFilePreferencesStoreTest, ValuesSurviveReopeningWithTheirKinds) {
    {
        // This store is destroyed at the end of the block, so the values checked further down can
        // only come from the file.
        auto store = open();
        EXPECT_FALSE(store->contains(QStringLiteral("server_url")));
        await(store->setString(QStringLiteral("server_url"), QStringLiteral("https://a.example")));
        // An empty text is a value of its own: it must come back as an empty string, not as
        // nullopt like the removed key.
        await(store->setString(QStringLiteral("empty"), QString()));
        await(store->setString(QStringLiteral("unicode"), QStringLiteral("écoute \"ici\"\n✓")));
        await(store->setInt(QStringLiteral("token_expires_at"), 1'700'000'000'123));
        await(store->setInt(QStringLiteral("negative"), -42));
        await(store->setString(QStringLiteral("gone"), QStringLiteral("x")));
        await(store->remove(QStringLiteral("gone")));
        await(store->remove(QStringLiteral("never_written")));
    }
    auto store = open();
    EXPECT_EQ(store->getString(QStringLiteral("server_url")), QStringLiteral("https://a.example"));
    EXPECT_EQ(store->getString(QStringLiteral("empty")), QString());
    EXPECT_EQ(store->getString(QStringLiteral("unicode")), QStringLiteral("écoute \"ici\"\n✓"));
    EXPECT_EQ(store->getInt(QStringLiteral("token_expires_at")), 1'700'000'000'123);
    EXPECT_EQ(store->getInt(QStringLiteral("negative")), -42);
    EXPECT_FALSE(store->contains(QStringLiteral("gone")));
    EXPECT_EQ(store->getString(QStringLiteral("gone")), std::nullopt);

    // Texts are JSON strings and integers JSON numbers, in the order written.
    const Json json = fileJson(path_);
    EXPECT_EQ(json, Json::parse(R"({"server_url": "https://a.example", "empty": "",
                                    "unicode": "écoute \"ici\"\n✓",
                                    "token_expires_at": 1700000000123, "negative": -42})"));
    // The comparison above would also accept a floating-point 1700000000123.0, since the JSON
    // library compares numbers by value, so the kind is checked on its own.
    EXPECT_TRUE(json["token_expires_at"].is_number_integer());
    EXPECT_EQ(modeOf(path_), 0600);
    EXPECT_EQ(modeOf(folder_), 0700);  // the store made this folder
}

TEST_F(JsonFilePreferencesStoreTest, ReadsSeeAWriteBeforeItIsSaved) {
    auto store = open();
    // The task is kept instead of awaited. A QCoro task starts running at the call, so memory
    // already holds the value while the save is still pending.
    auto write = store->setString(QStringLiteral("theme_mode"), QStringLiteral("light"));
    EXPECT_EQ(store->getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
    EXPECT_FALSE(QFile::exists(path_));  // saved on a later turn of the event loop

    auto removal = store->remove(QStringLiteral("theme_mode"));
    EXPECT_FALSE(store->contains(QStringLiteral("theme_mode")));
    await(std::move(write));
    await(std::move(removal));
    // Removing the last key leaves a file with an empty object, not a missing file.
    EXPECT_EQ(fileJson(path_), Json::object());
}

// Three calls are made before the event loop gets a turn, so one save covers them all and holds
// only the end state: "a" was set and removed again, "b" is 2. A later call on its own costs a
// second save.
TEST_F(JsonFilePreferencesStoreTest, WritesOfOneTurnShareOneSave) {
    auto store = open();
    auto a = store->setString(QStringLiteral("a"), QStringLiteral("1"));
    auto b = store->setInt(QStringLiteral("b"), 2);
    auto c = store->remove(QStringLiteral("a"));
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));
    EXPECT_EQ(store->savesWritten(), 1);
    EXPECT_EQ(fileJson(path_), Json::parse(R"({"b": 2})"));

    await(store->setInt(QStringLiteral("b"), 3));
    EXPECT_EQ(store->savesWritten(), 2);
    EXPECT_EQ(fileJson(path_), Json::parse(R"({"b": 3})"));
}

TEST_F(JsonFilePreferencesStoreTest, FileIsOwnerOnlyEvenWhenItWasNot) {
    writeBytes(path_, R"({"server_url": "https://old.example"})");
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Confirms the loose mode really is in place; otherwise the 0600 check below would prove
    // nothing.
    ASSERT_EQ(modeOf(path_), 0644);

    auto store = open();
    await(store->setString(QStringLiteral("auth_token"), QStringLiteral("secret")));
    EXPECT_EQ(modeOf(path_), 0600);
    EXPECT_EQ(store->getString(QStringLiteral("server_url")),
              QStringLiteral("https://old.example"));
}

TEST_F(JsonFilePreferencesStoreTest, SaveLeavesOnlyTheFileAndAFailedSaveLeavesNoPartOfIt) {
    auto store = open();
    await(store->setString(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});

    // Something that cannot be replaced stands where the file goes.
    ASSERT_TRUE(QFile::remove(path_));
    // A folder at the target path can't be replaced by a file, which makes the save fail even when
    // the tests run as root.
    ASSERT_TRUE(QDir().mkdir(path_));
    EXPECT_THROW(await(store->setString(QStringLiteral("b"), QStringLiteral("2"))),
                 PreferencesWriteError);
    // The failed save doesn't roll memory back: "b" stays readable and is written by the next save
    // that succeeds.
    EXPECT_EQ(store->getString(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
    EXPECT_TRUE(QFileInfo(path_).isDir());

    // Once the way is clear the next save carries everything, also a removal
    // of a key that is already gone from memory.
    ASSERT_TRUE(QDir().rmdir(path_));
    await(store->remove(QStringLiteral("missing")));
    EXPECT_EQ(fileJson(path_), Json::parse(R"({"a": "1", "b": "2"})"));
}

TEST_F(JsonFilePreferencesStoreTest, UnusableFileIsKeptAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The array, string and number are valid JSON but not objects, so they have no members to read
    // and count as unusable like the broken texts.
    const std::vector<Case> cases{
        {"not json", "server_url = https://x"},
        {"truncated", R"({"server_url": "https://x.example", "auth_tok)"},
        {"empty", ""},
        {"array", R"(["server_url", "https://x.example"])"},
        {"string", R"("https://x.example")"},
        {"number", "42"},
        {"invalid utf-8", "{\"server_url\": \"\xff\xfe\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock doesn't move between cases, so each would set its file aside under the same
        // name. Clearing the folder keeps that name free; otherwise a number would be appended to
        // it.
        QDir(folder_).removeRecursively();
        writeBytes(path_, c.bytes);

        auto store = open();
        EXPECT_FALSE(store->contains(QStringLiteral("server_url")));
        const QString expectedAside = path_ + QStringLiteral(".corrupt-1700000000123");
        EXPECT_EQ(store->setAsidePath(), expectedAside);
        EXPECT_EQ(readAll(expectedAside), c.bytes);
        // The file is moved, not copied, which leaves the path free for the next save.
        EXPECT_FALSE(QFile::exists(path_));

        await(store->setString(QStringLiteral("server_url"), QStringLiteral("https://new")));
        EXPECT_EQ(fileJson(path_), Json::parse(R"({"server_url": "https://new"})"));
        EXPECT_EQ(readAll(expectedAside), c.bytes);
    }
}

TEST_F(JsonFilePreferencesStoreTest, UnreadableFileIsKeptAsideUnderAFreeName) {
    // A folder where the file should be cannot be read as one; a file set
    // aside at the same millisecond before is not overwritten.
    ASSERT_TRUE(QDir().mkpath(path_ + QStringLiteral("/inside")));
    // Takes the name the store would choose first, so it has to append "-1".
    writeBytes(path_ + QStringLiteral(".corrupt-1700000000123"), "earlier");

    auto store = open();
    const QString aside = path_ + QStringLiteral(".corrupt-1700000000123-1");
    EXPECT_EQ(store->setAsidePath(), aside);
    // The folder is moved as a whole, with its content.
    EXPECT_TRUE(QFileInfo(aside + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(readAll(path_ + QStringLiteral(".corrupt-1700000000123")), "earlier");
    await(store->setInt(QStringLiteral("n"), 1));
    EXPECT_EQ(store->getInt(QStringLiteral("n")), 1);
}

TEST_F(JsonFilePreferencesStoreTest, UnreadablePermissionsAreKeptAside) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    writeBytes(path_, R"({"server_url": "https://x.example"})");
    // Takes away all permissions. Renaming needs rights on the containing folder, not on the file,
    // so the store can still move it aside.
    QFile::setPermissions(path_, QFileDevice::Permissions());
    auto store = open();
    EXPECT_FALSE(store->contains(QStringLiteral("server_url")));
    ASSERT_TRUE(store->setAsidePath().has_value());
    EXPECT_FALSE(QFile::exists(path_));
}

TEST_F(JsonFilePreferencesStoreTest, MembersOfOtherKindsAreKeptAndReadAsWrongType) {
    // The integers sit on the edges of qint64: "max" and "min" just fit, while "huge" is 2^64 - 1
    // and does not.
    const QByteArray original = R"({
        "token_expires_at": "tomorrow", "theme_mode": 3, "ratio": 1.5, "flag": true,
        "nothing": null, "list": [1, "a"], "huge": 18446744073709551615,
        "zero": 0, "max": 9223372036854775807, "min": -9223372036854775808
    })";
    writeBytes(path_, original);
    auto store = open();
    // Members of an unexpected kind don't make the file unusable; only reading them with the wrong
    // getter fails.
    EXPECT_FALSE(store->setAsidePath().has_value());

    // Here "theme_mode" is missing because its value 3 is a valid integer; in the list below
    // "token_expires_at" is missing because "tomorrow" is a valid text.
    for (const char* key : {"token_expires_at", "ratio", "flag", "nothing", "list", "huge"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(store->contains(QString::fromLatin1(key)));
        EXPECT_THROW(store->getInt(QString::fromLatin1(key)), PreferenceTypeError);
    }
    for (const char* key : {"theme_mode", "ratio", "flag", "nothing", "list", "zero"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(store->getString(QString::fromLatin1(key)), PreferenceTypeError);
    }
    EXPECT_EQ(store->getInt(QStringLiteral("zero")), 0);
    EXPECT_EQ(store->getInt(QStringLiteral("max")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(store->getInt(QStringLiteral("min")), std::numeric_limits<qint64>::min());

    await(store->setString(QStringLiteral("server_url"), QStringLiteral("https://x")));
    // A save rewrites the whole file, so members the store has no getter for must come through
    // unchanged and in place, with the new key at the end.
    Json expected = Json::parse(original.cbegin(), original.cend());
    expected["server_url"] = "https://x";
    EXPECT_EQ(fileJson(path_), expected);
}

TEST_F(JsonFilePreferencesStoreTest, DefaultLocationIsTheUsersConfigurationFolder) {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(configHome.isEmpty());  // the test main points it at a temporary folder
    const QString expected = configHome + QStringLiteral("/vorelune/preferences.json");
    EXPECT_EQ(JsonFilePreferencesStore::defaultPath(), expected);

    // Empty options select the default path and no credential store.
    auto store = vorelune::test::openStore(&clock_, {});
    EXPECT_EQ(store->path(), expected);
    EXPECT_FALSE(store->usesKeychain());
    await(store->setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(modeOf(expected), 0600);
    EXPECT_EQ(modeOf(configHome + QStringLiteral("/vorelune")), 0700);
    store.reset();
    // This folder lies outside the fixture's temporary folder, so it would otherwise still be
    // there for later tests in the same process.
    QDir(configHome + QStringLiteral("/vorelune")).removeRecursively();
}

}  // namespace
