/*
 * Drives the update download dialog against a loopback server, first through its model alone and
 * then inside the real root view. Showing the dialog starts a task that stays pending until the
 * dialog closes, and it gives the path of the file or nothing. Success closes the dialog by
 * itself, while a failure keeps it open until it is closed by hand. The tests hold the server's
 * body half-way to look at the running state, then run the event loop until the task is done.
 */
#include "shared/views/update_download_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app.h"
#include "app_screens.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"
#include "qml_view_helpers.h"
#include "shared/theme/theme_state.h"
#include "shared/views/dialog_host.h"
#include "shared/views/view_url.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"
#include "support/private_temp_dir.h"
#include "support/screen_overrides.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::processUntil;
using test::Reply;

constexpr qint64 kMiB = 1024 * 1024;

// The bytes depend on the index alone, so two calls with one size give equal bodies and equal
// digests. The i / 251 term keeps the pattern from repeating every 256 bytes: index 0 gives 0,
// index 256 gives 1. Lost or shifted blocks thus change the digest.
QByteArray bodyOf(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return body;
}

// Gives 64 lower-case hex digits, the form in which the error message prints a digest.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A dialog under way: the task that waits for it and what it gave.
struct Shown {
    // Empty both while the dialog is open and after a failure, so read it once done is true.
    std::optional<QString> file;
    bool done = false;
};

// Downloads land in a private temporary folder; the server pauses half-way
// through its bodies so that the running state can be looked at.
class UpdateDownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // The size and digest describe the body passed in, not what the server will send. Tests cause
    // a mismatch by serving something else. Without withSize the size stays unset, which is
    // different from 0.
    UpdateInfo infoFor(const QString& path, const QByteArray& body, bool withSize = true) const {
        UpdateInfo info;
        info.available = true;
        info.version = QStringLiteral("2.0.0");
        info.downloadUrl = server.url(path);
        info.fileName = QStringLiteral("Vorelune.dmg");
        if (withSize) {
            info.size = body.size();
        }
        info.sha256 = sha256(body);
        return info;
    }

    // Starts the dialog through `showing` and keeps what it returns.
    std::shared_ptr<Shown> show(QCoro::Task<std::optional<QString>> task) {
        auto shown = std::make_shared<Shown>();
        // The task and the result are parameters, not captures, because parameters live in the
        // coroutine's own frame while captures would die with this temporary lambda. The shared
        // pointer keeps the result alive for as long as either side needs it. The file is stored
        // before done is set, so whoever sees done can read it.
        [](QCoro::Task<std::optional<QString>> task,
           std::shared_ptr<Shown> shown) -> QCoro::Task<> {
            shown->file = co_await std::move(task);
            shown->done = true;
        }(std::move(task), shown);
        return shown;
    }

    // Lists the download folders now on disk, which shows whether a run cleaned up after itself.
    QStringList updateDirs() const {
        return QDir(tmp.path())
            .entryList({QStringLiteral("vorelune_update*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    test::PrivateTempDir tmp;
    LoopbackServer server;
};

// The host keeps ownership, so the pointer is good only while the dialog is open. It is null when
// the top dialog is of another type.
UpdateDownloadDialogModel* dialogOf(const DialogHost& host) {
    return qobject_cast<UpdateDownloadDialogModel*>(host.top());
}

TEST(UpdateDownloadDialogTextTest, WritesMebibytesWithOneDecimalAndAPoint) {
    const struct {
        qint64 bytes;
        // Several values lie just beside a tenth to tell rounding from cutting off: 12,897,484
        // bytes are slightly under 12.3 MiB, and cutting would give 12.2. In the same way 104,857
        // bytes would give 0.0.
        const char* text;
    } cases[] = {
        {0, "0.0"},           {104857, "0.1"},      {kMiB, "1.0"}, {kMiB * 3 / 2, "1.5"},
        {12'897'484, "12.3"}, {47'815'066, "45.6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDownloadDialogModel::formatMib(c.bytes), QString::fromLatin1(c.text))
            << c.bytes;
    }
}

TEST_F(UpdateDownloadDialogTest, ShowsProgressAgainstTheSizeThenClosesWithTheFile) {
    const QByteArray body = bodyOf(kMiB);
    // The pause holds the count at exactly half for a second, which makes the 0.5 checked below a
    // stable value.
    server.on("GET", "/files/a", Reply::text(body).pauseMidBody(kMiB / 2, 1s));
    auto host = std::make_shared<DialogHost>();

    auto shown = show(showUpdateDownloadDialog(host, infoFor("/files/a", body), nullptr));

    // No event loop has run yet: the dialog is already on the host when the call returns.
    ASSERT_EQ(host->count(), 1);
    UpdateDownloadDialogModel* dialog = dialogOf(*host);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->running());
    EXPECT_EQ(dialog->title(), QStringLiteral("Téléchargement…"));
    ASSERT_TRUE(processUntil([&] { return dialog->received() == kMiB / 2; }));
    EXPECT_FALSE(dialog->indeterminate());
    EXPECT_DOUBLE_EQ(dialog->progress(), 0.5);
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Vérification SHA-256 : 0.5 Mo / 1.0 Mo"));
    // No way out while it runs.
    dialog->close();
    EXPECT_FALSE(shown->done);

    ASSERT_TRUE(processUntil([&] { return shown->done; }));
    ASSERT_TRUE(shown->file);
    // The caller gets a full path that ends in the announced file name, and the file is complete
    // before the task is done.
    EXPECT_TRUE(shown->file->endsWith(QStringLiteral("/Vorelune.dmg")));
    EXPECT_EQ(QFile(*shown->file).size(), kMiB);
    EXPECT_EQ(host->count(), 0);
}

TEST_F(UpdateDownloadDialogTest, WithoutSizeTheBarStaysIndeterminate) {
    const QByteArray body = bodyOf(200 * 1024);
    server.on("GET", "/files/b", Reply::text(body).pauseMidBody(100 * 1024, 1s));
    auto host = std::make_shared<DialogHost>();

    // Without a size there is no total to divide by, so progress stays 0 however much arrives. The
    // digest still has to match for the file to be given.
    auto shown = show(showUpdateDownloadDialog(host, infoFor("/files/b", body, false), nullptr));

    UpdateDownloadDialogModel* dialog = dialogOf(*host);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->indeterminate());
    ASSERT_TRUE(processUntil([&] { return dialog->received() > 0; }));
    EXPECT_TRUE(dialog->indeterminate());
    EXPECT_EQ(dialog->progress(), 0);
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Téléchargement et vérification SHA-256…"));
    ASSERT_TRUE(processUntil([&] { return shown->done; }));
    EXPECT_TRUE(shown->file);
}

TEST_F(UpdateDownloadDialogTest, AFailureWaitsForFermerAndGivesNothing) {
    const QByteArray body = bodyOf(1000);
    server.on("GET", "/files/wrong", Reply::text(bodyOf(999)));
    server.on("GET", "/files/gone", Reply::empty(404));
    UpdateInfo badDigest = infoFor("/files/a", body);
    // One digit short of 64, so the digest is refused by its form before anything is downloaded.
    badDigest.sha256 = badDigest.sha256->left(63);

    const struct {
        const char* label;
        UpdateInfo info;
        QString error;
    } cases[] = {
        {"size differs", infoFor("/files/wrong", body),
         QStringLiteral("Taille du fichier invalide (attendue 1000, reçue 999).")},
        {"digest refused before any request", badDigest,
         QStringLiteral("Empreinte SHA-256 absente ou invalide.")},
        {"HTTP error", infoFor("/files/gone", body),
         QStringLiteral("Le serveur de téléchargement a répondu HTTP 404.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = std::make_shared<DialogHost>();
        auto shown = show(showUpdateDownloadDialog(host, c.info, nullptr));
        UpdateDownloadDialogModel* dialog = dialogOf(*host);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(processUntil([&] { return dialog->failed(); }));
        EXPECT_FALSE(dialog->running());
        EXPECT_EQ(dialog->title(), QStringLiteral("Vérification échouée"));
        EXPECT_EQ(dialog->errorText(), c.error);
        EXPECT_EQ(dialog->closeLabel(), QStringLiteral("Fermer"));
        // The failure alone does not finish the task; the caller goes on waiting while the error
        // can be read.
        EXPECT_FALSE(shown->done);
        EXPECT_EQ(host->count(), 1);

        dialog->close();
        ASSERT_TRUE(processUntil([&] { return shown->done; }));
        EXPECT_FALSE(shown->file);
        EXPECT_EQ(host->count(), 0);
        // A failed download leaves no folder behind in any of these cases.
        EXPECT_TRUE(updateDirs().isEmpty());
    }
    // This is the address of the short digest's case, so a count of 0 shows the refusal came
    // before any request.
    EXPECT_EQ(server.requestCount("GET", "/files/a"), 0);
}

TEST_F(UpdateDownloadDialogTest, ADialogTakenAwayIgnoresTheRestOfItsDownload) {
    const QByteArray body = bodyOf(kMiB);
    // The pause leaves time to remove the host while three quarters of the body are still to come.
    server.on("GET", "/files/c", Reply::text(body).pauseMidBody(kMiB / 4, 300ms));
    auto host = std::make_shared<DialogHost>();
    auto shown = show(showUpdateDownloadDialog(host, infoFor("/files/c", body), nullptr));
    // A guarded pointer turns null when the dialog is deleted, so the check below can look at it
    // after the host is gone.
    QPointer<UpdateDownloadDialogModel> dialog = dialogOf(*host);
    ASSERT_TRUE(processUntil([&] { return dialog->received() > 0; }));

    host.reset();  // the window goes, and its dialogs with it

    EXPECT_FALSE(dialog);
    // Losing the dialog ends the wait with no file, so the caller is not left hanging.
    ASSERT_TRUE(processUntil([&] { return shown->done; }));
    EXPECT_FALSE(shown->file);
    // The download itself runs to its end without a dialog to tell.
    ASSERT_TRUE(processUntil([&] {
        const QStringList dirs = updateDirs();
        return dirs.size() == 1 &&
               QFile(tmp.filePath(dirs.front() + QStringLiteral("/Vorelune.dmg"))).size() == kMiB;
    }));
}

// The real dialog in the real root view, found as a screen reader finds it.
TEST_F(UpdateDownloadDialogTest, TheRootViewShowsTheDialogUntilFermer) {
    const QByteArray body = bodyOf(kMiB);
    server.on("GET", "/files/d", Reply::text(bodyOf(kMiB)).pauseMidBody(kMiB / 2, 1s));
    UpdateInfo info = infoFor("/files/d", body);
    // The size matches and the digest does not, so the bar runs its normal course and the failure
    // comes at the final check.
    info.sha256 = sha256("something else");

    test::FakePreferencesStore store;
    VirtualClock clock;
    auto settings = std::make_shared<SettingsRepository>(store, clock);
    di::Container container(test::screenOverrides(settings));
    VoreluneApp app(container, appScreens());
    test::AppViewWindow root(app, {800, 600});
    ASSERT_TRUE(root.view);
    // Looks items up by their accessible name, so an empty list means a screen reader would not
    // find such a text either.
    auto named = [&](const QString& name) { return root.named(name); };

    // This form takes the container instead of a host. The app's own host is checked at the end to
    // be empty again.
    auto shown = show(showUpdateDownloadDialog(container, info));
    ASSERT_TRUE(processUntil([&] { return !named(QStringLiteral("Téléchargement…")).isEmpty(); }));
    ASSERT_TRUE(processUntil([&] {
        return !named(QStringLiteral("Vérification SHA-256 : 0.5 Mo / 1.0 Mo")).isEmpty();
    }));
    QQuickItem* bar = test::findItem(root.window.contentItem(), QStringLiteral("downloadProgress"));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->property("indeterminate").toBool());
    EXPECT_DOUBLE_EQ(bar->property("value").toDouble(), 0.5);
    // No close button is offered while the download runs.
    EXPECT_TRUE(named(QStringLiteral("Fermer")).isEmpty());

    ASSERT_TRUE(
        processUntil([&] { return !named(QStringLiteral("Vérification échouée")).isEmpty(); }));
    // The message quotes both digests, the announced one and that of the bytes received, so it is
    // built here from the same two values.
    const QString error = QStringLiteral("Empreinte SHA-256 invalide (attendue ") + *info.sha256 +
                          QStringLiteral(", obtenue ") + sha256(bodyOf(kMiB)) + QStringLiteral(")");
    const QList<QQuickItem*> errorTexts = named(error);
    ASSERT_EQ(errorTexts.size(), 1);
    EXPECT_EQ(errorTexts.front()->property("color").value<QColor>(), app.theme().scheme.error);
    const QList<QQuickItem*> closeButtons = named(QStringLiteral("Fermer"));
    ASSERT_EQ(closeButtons.size(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(closeButtons.front())->role(),
              QAccessible::Button);

    // Emits the button's signal by name, since its QML type has no C++ class here. This tests what
    // the button is wired to, not the hit area.
    QMetaObject::invokeMethod(closeButtons.front(), "clicked");
    ASSERT_TRUE(processUntil([&] { return shown->done; }));
    EXPECT_FALSE(shown->file);
    // The view may drop the dialog's items after the task has finished, so their removal is waited
    // for rather than checked at once.
    ASSERT_TRUE(
        processUntil([&] { return named(QStringLiteral("Vérification échouée")).isEmpty(); }));
    EXPECT_EQ(app.dialogHost()->count(), 0);
}

}  // namespace
}  // namespace vorelune
