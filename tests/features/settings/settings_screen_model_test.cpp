/*
 * Tests the settings screen's model: the server address, the update check and download, the
 * account panel, the theme chips and the shortcuts. The fixture supplies the preferences store,
 * the container, the router and fakes for updates and launching files; open() builds the model
 * under test. Most checks compare what the model shows with what ended up in the store and in the
 * container's providers. Holding the store's writes or the update answers freezes an action
 * halfway, which lets a test look at the running state or destroy the model before the action
 * ends.
 */
#include <QSignalSpy>
#include <stdexcept>

#include "core/api/http_client_provider.h"
#include "core/navigation/app_routes.h"
#include "core/settings/auth_token_provider.h"
#include "core/theme/theme_provider.h"
#include "core/update/update_checker.h"
#include "settings_test_fixture.h"
#include "shared/views/snack_host.h"

namespace vorelune {
namespace {

using test::await;
using test::offeredUpdate;
using test::processUntil;

class SettingsScreenModelTest : public test::SettingsScreenFixture {
protected:
    // An absent key gives nullopt and a stored empty text gives an empty QString, and several
    // tests depend on the difference.
    std::optional<QString> stored(const char* key) const {
        return store.getString(QString::fromLatin1(key));
    }
};

TEST_F(SettingsScreenModelTest, TheFieldStartsWithTheStoredServerOrTheDefault) {
    // `stored` set to nullopt means the key is absent. The default address is shown in that case
    // alone; a stored empty text stays empty, and stored blanks around an address are shown
    // untouched.
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString shown;
    };
    const Case cases[] = {
        {"stored as typed", QStringLiteral(" https://music.example/ "),
         QStringLiteral(" https://music.example/ ")},
        {"stored empty", QString(), QString()},
        {"none stored", std::nullopt, QStringLiteral("https://music.vorelune.app")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so that the case without a stored address does not inherit the one before
        // it.
        store.remove(QStringLiteral("server_url"));
        if (c.stored) {
            store.seed(QStringLiteral("server_url"), *c.stored);
        }
        open();
        EXPECT_EQ(model->serverText(), c.shown);
        EXPECT_EQ(model->defaultServerUrl(), QStringLiteral("https://music.vorelune.app"));
    }
}

TEST_F(SettingsScreenModelTest, TheVersionLineWaitsForTheProgramsVersion) {
    open();
    EXPECT_EQ(model->versionText(), QStringLiteral("Version 1.4.0+27"));
    // An empty version means that it is not known yet, and the line then shows a placeholder
    // instead of an empty number.
    packageInfo.version.clear();
    open();
    EXPECT_EQ(model->versionText(), QStringLiteral("Version…"));
}

TEST_F(SettingsScreenModelTest, ABlankFieldSavesNothing) {
    open();
    // Saving replaces the HTTP client, so reading the same client afterwards shows that nothing
    // was applied.
    const auto client = container->read(httpClientProvider);
    QSignalSpy snacks(container->read(snackHostProvider).get(), &SnackHost::posted);
    // The second text has spaces and a tab, so the check for blank has to trim before it tests for
    // empty.
    for (const QString& text : {QString(), QStringLiteral("   \t ")}) {
        model->setServerText(text);
        await(model->saveServerUrl());
    }
    EXPECT_TRUE(store.writes().empty());
    EXPECT_EQ(stored("server_url"), QStringLiteral("https://music.example"));
    EXPECT_EQ(container->read(httpClientProvider), client);
    EXPECT_EQ(snacks.count(), 0);
}

TEST_F(SettingsScreenModelTest, SavingStoresTheTrimmedUrlAndRebuildsTheClientEvenWhenUnchanged) {
    open();
    QSignalSpy snacks(container->read(snackHostProvider).get(), &SnackHost::posted);
    auto client = container->read(httpClientProvider);

    // The host and port 443 match the address stored by the fixture, https being 443 by default.
    // The session therefore stays and the message is posted; another origin would lead to the
    // login screen instead.
    model->setServerText(QStringLiteral("  https://music.example:443/base  "));
    await(model->saveServerUrl());
    EXPECT_EQ(stored("server_url"), QStringLiteral("https://music.example:443/base"));
    EXPECT_NE(container->read(httpClientProvider), client);
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("Serveur Pellam mis à jour."));
    EXPECT_EQ(snacks.at(0).at(1).toInt(), 4000);

    // The same address again: written again, and a fresh client again.
    client = container->read(httpClientProvider);
    // The field is not touched in between, so this saves the same address, and it must not be
    // skipped as unchanged.
    await(model->saveServerUrl());
    EXPECT_EQ(store.writes().back(),
              (test::FakePreferencesStore::Write{
                  QStringLiteral("server_url"), QStringLiteral("https://music.example:443/base")}));
    EXPECT_NE(container->read(httpClientProvider), client);
    EXPECT_EQ(snacks.count(), 2);
}

TEST_F(SettingsScreenModelTest, AServerSavedAfterThePageWentStillApplies) {
    open();
    const auto client = container->read(httpClientProvider);
    // With writes held, the save stops at the store and is still unfinished when the model is
    // destroyed.
    store.holdWrites();
    model->setServerText(QStringLiteral("https://pellam.example"));
    // Started without awaiting it, since it cannot finish before releaseWrites().
    model->_saveServerUrl();
    model.reset();
    // The rest of the save runs from here without the model, so it may not depend on the model's
    // members. The checks follow at once, with no event loop run in between.
    store.releaseWrites();
    EXPECT_EQ(stored("server_url"), QStringLiteral("https://pellam.example"));
    EXPECT_NE(container->read(httpClientProvider), client);
    // Another server: the session ended all the same.
    EXPECT_EQ(stored("auth_token"), std::nullopt);
    EXPECT_TRUE(container->read(requireLoginProvider));
}

// The session belongs to the server that issued it: an address on another
// origin ends it as "Se déconnecter" does and shows the login screen; another
// path on the same origin keeps it.
TEST_F(SettingsScreenModelTest, AnAddressOnAnotherOriginSignsOutAndGoesToTheLoginScreen) {
    // Origins are compared by scheme, host and port. A path or blanks around the address do not
    // matter, nor does upper case in the scheme or host; port 443 equals no port for https, and an
    // address without a scheme counts as the same origin. `music.example.evil` begins with the
    // same text but is another host, so comparing prefixes would wrongly keep the session.
    const struct {
        const char* text;
        bool signsOut;
    } cases[] = {
        {"https://music.example/", false},    {" https://music.example/pellam/api ", false},
        {"HTTPS://Music.Example:443", false}, {"music.example", false},
        {"https://pellam.example", true},     {"https://music.example.evil", true},
        {"https://music.example:8443", true}, {"http://music.example", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture's session again, as an older version stored it: no origin.
        SetUp();
        // With no origin stored, the save has to work out which server issued the session from the
        // address in use before it.
        await(store.remove(QStringLiteral("token_origin")));
        open();
        QSignalSpy snacks(container->read(snackHostProvider).get(), &SnackHost::posted);
        const auto client = container->read(httpClientProvider);

        model->setServerText(QString::fromUtf8(c.text));
        await(model->saveServerUrl());
        EXPECT_EQ(stored("server_url"), QString::fromUtf8(c.text).trimmed());
        EXPECT_NE(container->read(httpClientProvider), client);
        // Signing out clears the tokens, their expiry and their origin together, so nothing of the
        // old session is left beside the new address.
        if (c.signsOut) {
            EXPECT_EQ(stored("auth_token"), std::nullopt);
            EXPECT_EQ(stored("refresh_token"), std::nullopt);
            EXPECT_FALSE(store.contains(QStringLiteral("token_expires_at")));
            EXPECT_FALSE(store.contains(QStringLiteral("token_origin")));
            EXPECT_TRUE(container->read(requireLoginProvider));
            EXPECT_FALSE(model->signedIn());
            EXPECT_EQ(router->location(), QStringLiteral("/login"));
            // `router` is the one the fixture gave the page, and the provider's is the one the app
            // shows after the sign-out. Both must be on the login screen.
            EXPECT_EQ(container->read(appRouterProvider)->location(), QStringLiteral("/login"));
            // The save message is left out when the user is sent to log in.
            EXPECT_EQ(snacks.count(), 0);
        } else {
            EXPECT_EQ(stored("auth_token"), QStringLiteral("access-1"));
            EXPECT_EQ(stored("refresh_token"), QStringLiteral("refresh-1"));
            // From now on the session stays with the server that issued it.
            EXPECT_EQ(stored("token_origin"), QStringLiteral("https://music.example:443"));
            EXPECT_FALSE(container->read(requireLoginProvider));
            EXPECT_TRUE(model->signedIn());
            EXPECT_EQ(router->location(), QString::fromLatin1(routes::kSettings));
            EXPECT_EQ(snacks.count(), 1);
        }
    }
}

TEST_F(SettingsScreenModelTest, TheCheckButtonIsDisabledWhileRunningAndComesBackAfterEachOutcome) {
    open();
    EXPECT_FALSE(model->checking());
    EXPECT_EQ(model->checkLabel(), QStringLiteral("Vérifier les mises à jour"));
    // Answers now wait for release(), which gives the loop below a moment when a check is surely
    // running.
    updates.holding = true;

    // An empty `error` marks a step that succeeds.
    struct Step {
        const char* name;
        std::function<void()> script;
        QString error;
    };
    const Step steps[] = {
        {"success", [&] { updates.answer(offeredUpdate()); }, QString()},
        {"store failure",
         [&] {
             updates.fail(
                 UpdateCheckException(QStringLiteral("Vorelune est introuvable dans le Store."),
                                      QStringLiteral("not_found")));
         },
         QStringLiteral("Vorelune est introuvable dans le Store.")},
        {"other failure", [&] { updates.fail(std::runtime_error("socket closed")); },
         QStringLiteral("Impossible de vérifier les mises à jour.")},
        {"success after a failure", [&] { updates.answer(UpdateInfo{}); }, QString()},
    };
    // The answer expected from the model, carried from step to step. It is empty before the first
    // check, holds the offered update through both failures, and is replaced by the last step's
    // answer.
    std::optional<UpdateInfo> shown;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.script();
        // Taken before the call, so the wait below is for this step's check and not an earlier
        // one.
        const int before = updates.checks;
        // Not awaited, because the check cannot end while its answer is held.
        model->_checkUpdate();
        ASSERT_TRUE(processUntil([&] { return updates.checks == before + 1; }));
        EXPECT_TRUE(model->checking());
        EXPECT_EQ(model->checkLabel(), QStringLiteral("Vérification…"));
        EXPECT_EQ(model->checkError(), QString()) << "a new check clears the last error";
        EXPECT_EQ(model->lastResult(), shown) << "the last answer stays while checking";

        updates.release();
        ASSERT_TRUE(processUntil([&] { return !model->checking(); }));
        EXPECT_EQ(model->checkLabel(), QStringLiteral("Vérifier les mises à jour"));
        EXPECT_EQ(model->checkError(), step.error);
        if (step.error.isEmpty()) {
            // Only a success moves the expected answer on. After a failure `shown` stays as it
            // was, and the comparison below then proves that the model kept it.
            shown = model->lastResult();
            EXPECT_TRUE(shown.has_value());
        }
        EXPECT_EQ(model->lastResult(), shown) << "a failure keeps the previous answer";
    }
    // The last step answered with an empty UpdateInfo, which counts as up to date.
    EXPECT_EQ(model->updateStatus(), QStringLiteral("Vorelune est à jour"));
}

TEST_F(SettingsScreenModelTest, TheStatusShowsWhatTheAnswerCarries) {
    struct Case {
        const char* name;
        UpdateInfo info;
        QString status;
        QString version;
        QString notes;
        bool download;
    };
    // Without a URL the update is still announced, but it cannot be downloaded.
    UpdateInfo noUrl = offeredUpdate();
    noUrl.downloadUrl.reset();
    UpdateInfo emptyNotes = offeredUpdate();
    emptyNotes.releaseNotes = QString();
    // A version on its own does not make an update: the status stays up to date while the version
    // line still appears.
    UpdateInfo upToDateWithVersion;
    upToDateWithVersion.version = QStringLiteral("1.4.0");
    const Case cases[] = {
        {"offered", offeredUpdate(), QStringLiteral("Mise à jour disponible"),
         QStringLiteral("Dernière version : 2.0.0"), QStringLiteral("Nouveau lecteur."), true},
        {"offered without a download URL", noUrl, QStringLiteral("Mise à jour disponible"),
         QStringLiteral("Dernière version : 2.0.0"), QStringLiteral("Nouveau lecteur."), false},
        {"empty notes", emptyNotes, QStringLiteral("Mise à jour disponible"),
         QStringLiteral("Dernière version : 2.0.0"), QString(), true},
        {"up to date", UpdateInfo{}, QStringLiteral("Vorelune est à jour"), QString(), QString(),
         false},
        {"up to date with a version", upToDateWithVersion, QStringLiteral("Vorelune est à jour"),
         QStringLiteral("Dernière version : 1.4.0"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A newly opened screen has no result, so no case can pass on the answer of the one
        // before.
        open();
        EXPECT_FALSE(model->hasUpdateResult());
        updates.answer(c.info);
        await(model->checkUpdate());
        EXPECT_TRUE(model->hasUpdateResult());
        EXPECT_EQ(model->updateStatus(), c.status);
        EXPECT_EQ(model->updateVersion(), c.version);
        EXPECT_EQ(model->updateNotes(), c.notes);
        EXPECT_EQ(model->canDownload(), c.download);
    }
}

TEST_F(SettingsScreenModelTest, ADownloadedFileIsOpenedThroughItsFileUrl) {
    open();
    updates.answer(offeredUpdate());
    await(model->checkUpdate());

    // No file stands for a dialog closed before the download was finished.
    updates.downloadedFile = std::nullopt;
    await(model->downloadUpdate());
    ASSERT_EQ(updates.downloads.size(), 1);
    EXPECT_EQ(updates.downloads.first(), offeredUpdate());
    EXPECT_TRUE(launcher->launched.isEmpty()) << "a closed dialog opens nothing";

    // The space in the file name matters: the path has to be turned into a URL by fromLocalFile,
    // not parsed as one.
    updates.downloadedFile = QStringLiteral("/tmp/vorelune_update-x/Vorelune 2.0.0.tar.gz");
    await(model->downloadUpdate());
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched.first(),
              QUrl::fromLocalFile(QStringLiteral("/tmp/vorelune_update-x/Vorelune 2.0.0.tar.gz")));
    EXPECT_TRUE(launcher->launched.first().isLocalFile());

    // The page left while the dialog was open: the file is not opened.
    updates.holding = true;
    model->download();
    // The count is checked without running the event loop, so download() has to reach the updater
    // before it returns.
    ASSERT_EQ(updates.downloads.size(), 3);
    model.reset();
    updates.release();
    // The condition is never true on purpose: this gives a late launch 20 ms to happen before the
    // count is checked.
    processUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(launcher->launched.size(), 1);
}

TEST_F(SettingsScreenModelTest, TheAccountPanelFollowsTheStoredToken) {
    // An empty token means signed out, just like a missing one.
    struct Case {
        const char* name;
        std::optional<QString> token;
        bool signedIn;
    };
    const Case cases[] = {
        {"token", QStringLiteral("access-1"), true},
        {"empty token", QString(), false},
        {"no token", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.remove(QStringLiteral("auth_token"));
        if (c.token) {
            store.seed(QStringLiteral("auth_token"), *c.token);
        }
        open();
        EXPECT_EQ(model->signedIn(), c.signedIn);
    }
    EXPECT_EQ(model->logoutLabel(), QStringLiteral("Se déconnecter"));
    EXPECT_EQ(model->signInLabel(), QStringLiteral("Se connecter"));

    // Signing in elsewhere (the token re-read) turns the button over.
    QSignalSpy changes(model.get(), &SettingsScreenModel::signedInChanged);
    store.seed(QStringLiteral("auth_token"), QStringLiteral("access-2"));
    // Seeding the store alone tells nobody. Invalidating the provider makes it read the token
    // again, and the model must follow without being reopened.
    container->invalidate(authTokenProvider);
    EXPECT_TRUE(model->signedIn());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SettingsScreenModelTest, SigningOutLandsOnLoginNowAndAtTheNextStart) {
    // Something unrelated to the session, there to show that signing out leaves it in place.
    store.seed(QStringLiteral("theme_mode"), QStringLiteral("light"));
    open();
    // Read before signing out so that the same id can be asked for afterwards: the device keeps
    // its identity across sessions.
    const QString deviceId = settings->getOrCreateRiftDeviceId();
    const auto client = container->read(httpClientProvider);

    await(model->logout());
    EXPECT_EQ(stored("auth_token"), std::nullopt);
    EXPECT_EQ(stored("refresh_token"), std::nullopt);
    EXPECT_FALSE(store.contains(QStringLiteral("token_expires_at")));
    EXPECT_EQ(stored("server_url"), QStringLiteral("https://music.example"));
    EXPECT_EQ(stored("theme_mode"), QStringLiteral("light"));
    EXPECT_EQ(settings->getOrCreateRiftDeviceId(), deviceId);
    // The client is replaced too, so requests after the sign-out do not go through the one used
    // while signed in.
    EXPECT_NE(container->read(httpClientProvider), client);
    EXPECT_TRUE(container->read(requireLoginProvider));
    EXPECT_FALSE(model->signedIn());
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    // The app shows the router rebuilt for a signed-out user.
    EXPECT_EQ(container->read(appRouterProvider)->location(), QStringLiteral("/login"));

    // Starts the app again over what is left in the store, so the login screen now has to follow
    // from the missing token alone.
    start();
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    // Going to the settings while signed out is turned back to the login screen, so the redirect
    // covers later moves and not just the first location.
    router->go(QString::fromLatin1(routes::kSettings));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

TEST_F(SettingsScreenModelTest, SigningOutFinishesWhenThePageGoesMeanwhile) {
    open();
    // The sign-out waits at the store while its page is destroyed, as with the server address
    // above, and still has to reach the login state once writes go on.
    store.holdWrites();
    model->_logout();
    model.reset();
    store.releaseWrites();
    EXPECT_EQ(stored("auth_token"), std::nullopt);
    EXPECT_TRUE(container->read(requireLoginProvider));
    EXPECT_EQ(container->read(appRouterProvider)->location(), QStringLiteral("/login"));
}

TEST_F(SettingsScreenModelTest, AChipSetsAndStoresItsMode) {
    open();
    // Three lists filled in step, so equal positions describe the same chip and the order of the
    // chips is checked as well.
    QStringList modes;
    QStringList labels;
    QStringList icons;
    for (const QVariant& choice : model->themeChoices()) {
        modes.append(choice.toMap().value(QStringLiteral("mode")).toString());
        labels.append(choice.toMap().value(QStringLiteral("label")).toString());
        icons.append(choice.toMap().value(QStringLiteral("icon")).toString());
    }
    EXPECT_EQ(modes, (QStringList{QStringLiteral("light"), QStringLiteral("dark"),
                                  QStringLiteral("system")}));
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Clair"), QStringLiteral("Sombre"),
                                   QStringLiteral("Auto")}));
    EXPECT_EQ(icons, (QStringList{QStringLiteral("light_mode"), QStringLiteral("dark_mode"),
                                  QStringLiteral("brightness_auto")}));
    EXPECT_EQ(model->selectedThemeMode(), QStringLiteral("dark"));

    // "system" comes twice to show that choosing the selected mode again changes nothing and does
    // no harm to the stored value.
    const struct {
        const char* mode;
        ThemeMode expected;
    } cases[] = {{"light", ThemeMode::light},
                 {"system", ThemeMode::system},
                 {"system", ThemeMode::system},
                 {"dark", ThemeMode::dark}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        model->selectThemeMode(QString::fromLatin1(c.mode));
        // The choice has to reach the provider that the app's theme is read from, as well as the
        // model and the store.
        EXPECT_EQ(container->read(themeModeProvider), c.expected);
        EXPECT_EQ(model->themeMode(), c.expected);
        EXPECT_EQ(model->selectedThemeMode(), QString::fromLatin1(c.mode));
        EXPECT_EQ(stored("theme_mode"), QString::fromLatin1(c.mode));
    }
}

TEST_F(SettingsScreenModelTest, TheShortcutsGoWhereTheySay) {
    const struct {
        const char* name;
        // Member function pointers let one loop call each shortcut on the model opened for its
        // case.
        void (SettingsScreenModel::*action)();
        const char* location;
    } cases[] = {
        {"Favoris", &SettingsScreenModel::openFavourites, "/library"},
        {"Rift", &SettingsScreenModel::openRift, "/rift"},
        {"Se connecter", &SettingsScreenModel::signIn, "/login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew each time, because the shortcut before has already moved the router away
        // from the settings.
        open();
        (model.get()->*c.action)();
        EXPECT_EQ(router->location(), QString::fromLatin1(c.location));
    }
}

}  // namespace
}  // namespace vorelune
