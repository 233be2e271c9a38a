/*
 * Supplies the settings tests with a scripted update service and a fixture that starts the
 * program's container over in-memory fakes. SetUp() only seeds the store; start() builds the
 * container and router from it, and open() goes on to the settings route and creates the page's
 * model. A test can therefore alter the store or the fakes between SetUp() and open(). The update
 * fake is shared between the test, which queues answers and releases held calls, and the
 * container, which calls it through actions().
 */
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <QList>
#include <QObject>
#include <QUrl>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/navigation/app_router_provider.h"
#include "core/navigation/app_routes.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/package_info.h"
#include "core/utils/url_launcher.h"
#include "features/settings/presentation/settings_screen_model.h"
#include "shared/views/update_actions.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/recording_url_launcher.h"

namespace vorelune::test {

// The update seam with answers given by the test. While `holding`, each call
// waits for release(), so a test can look at the page during a check or a
// download.
class ScriptedUpdates : public QObject {
    Q_OBJECT
public:
    // The outcome of one check: a set error is thrown and info ignored, otherwise info is
    // returned, even when empty.
    struct Answer {
        std::optional<UpdateInfo> info;
        std::exception_ptr error;
    };

    // Answers are used in the order queued, one per check, and each must be queued before its
    // check gets past the hold.
    void answer(std::optional<UpdateInfo> info) { answers.push_back({std::move(info), nullptr}); }
    template <class E>
    void fail(E error) {
        // Stores the exception as type E, so the check throws that same type.
        answers.push_back({std::nullopt, std::make_exception_ptr(std::move(error))});
    }
    // Wakes the calls waiting at this moment. It is not remembered: while holding stays true, a
    // later call needs its own release().
    void release() { Q_EMIT released(); }

    // Both lambdas are coroutines that reach this object through their captures, so the returned
    // actions and this object must outlive a call that is still waiting.
    UpdateActions actions() {
        return UpdateActions{
            .checkForUpdate = [this]() -> QCoro::Task<std::optional<UpdateInfo>> {
                // Counted before the wait, so a held check already shows.
                ++checks;
                // Read once per call: clearing holding does not wake a call that already waits.
                if (holding) {
                    co_await qCoro(this, &ScriptedUpdates::released);
                }
                // Taken only after the wait, so a test may queue the answer while the check is
                // held.
                const Answer next = answers.front();
                answers.pop_front();
                if (next.error) {
                    std::rethrow_exception(next.error);
                }
                co_return next.info;
            },
            .showUpdateDownloadDialog =
                [this](UpdateInfo info) -> QCoro::Task<std::optional<QString>> {
                downloads.append(info);
                if (holding) {
                    co_await qCoro(this, &ScriptedUpdates::released);
                }
                // Also read after the wait; left unset, the download yields no file.
                co_return downloadedFile;
            },
        };
    }

    bool holding = false;
    std::deque<Answer> answers;
    int checks = 0;
    QList<UpdateInfo> downloads;
    std::optional<QString> downloadedFile;

Q_SIGNALS:
    void released();
};

inline UpdateInfo offeredUpdate() {
    UpdateInfo info;
    info.available = true;
    info.version = QStringLiteral("2.0.0");
    info.downloadUrl = QStringLiteral("https://updates.example/vorelune-2.0.0.tar.gz");
    // Has the length of a SHA-256 digest in hex, 64 digits.
    info.sha256 = QString(64, QLatin1Char('a'));
    info.releaseNotes = QStringLiteral("Nouveau lecteur.");
    return info;
}

// A signed-in profile over in-memory preferences, with the update seam, the
// launcher and the program's version given by the test.
class SettingsScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        store.seed(QStringLiteral("server_url"), QStringLiteral("https://music.example"));
        store.seed(QStringLiteral("auth_token"), QStringLiteral("access-1"));
        store.seed(QStringLiteral("refresh_token"), QStringLiteral("refresh-1"));
        store.seed(QStringLiteral("token_expires_at"), qint64{1'900'000'000'000});
    }

    void TearDown() override {
        // Page first, then what it refers to.
        model.reset();
        container.reset();
    }

    // A new container and router over the same preferences, as a start of the
    // program would make.
    void start() {
        // Same order as in TearDown(), since the model was built on the old container. The store
        // is left alone, so a second start sees what the first one saved.
        model.reset();
        container.reset();
        settings = std::make_shared<SettingsRepository>(store, *clock);
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
            di::overrideWithValue(packageInfoProvider, packageInfo),
            di::overrideWithValue(updateActionsProvider, updates.actions()),
            di::overrideWithValue(urlLauncherProvider, std::shared_ptr<UrlLauncher>(launcher)),
        });
        router = container->read(appRouterProvider);
    }

    // Starts the program and opens the "Profil" page, on the app's router or
    // on `given`.
    void open(std::shared_ptr<AppRouter> given = nullptr) {
        start();
        if (given) {
            // Replaces the container's router before the navigation, so the page and the test both
            // use the given one.
            router = std::move(given);
        }
        router->go(QString::fromLatin1(routes::kSettings));
        // Created last because its context needs the container and the router, which by now has
        // been sent to the settings route.
        model = std::make_unique<SettingsScreenModel>(
            PageContext{*container, router, {}, QString::fromLatin1(routes::kSettings)});
    }

    // The fakes are declared before the container and model, so they are destroyed after them.
    FakePreferencesStore store;
    // The repository and the container share this one clock, so both see the same time.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    PackageInfo packageInfo{QStringLiteral("Vorelune"), QStringLiteral("1.4.0"),
                            QStringLiteral("27")};
    ScriptedUpdates updates;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<SettingsRepository> settings;
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<SettingsScreenModel> model;
};

}  // namespace vorelune::test
