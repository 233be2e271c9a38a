/*
 * Checks that the screen registry and the router agree, first by comparing names and paths, then
 * by going to each address and reading back which view URL ends up on top. The fixture builds a
 * router view over one container, and topView looks inside the shell where the shell is the
 * router's top page.
 */
#include "app_screens.h"

#include <gtest/gtest.h>

#include "core/di/container.h"
#include "core/navigation/app_routes.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "shared/views/app_shell.h"
#include "shared/views/router_view.h"
#include "shared/views/view_url.h"
#include "support/fake_preferences_store.h"
#include "support/screen_overrides.h"

namespace vorelune {
namespace {

TEST(AppScreensTest, EveryRouteHasItsScreenAtThePathOfTheTree) {
    const auto screens = appScreens();
    EXPECT_EQ(screens->mismatches(appRouteTable()), QStringList());
    QStringList names;
    for (const auto& screen : screens->screens()) {
        names.append(screen.routeName);
    }
    // Both lists are sorted because only their content counts, not the order of registration. A
    // name missing, added or doubled on one side still makes them differ.
    names.sort();
    QStringList routes = buildAppRouter(false)->routeNames();
    routes.sort();
    EXPECT_EQ(names, routes);
}

class ScreenReachTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.seed(QStringLiteral("auth_token"), QStringLiteral("token"));
        settings = std::make_shared<SettingsRepository>(store, clock);
        container = std::make_unique<di::Container>(test::screenOverrides(settings));
        router = buildAppRouter(false);
        // The view is handed the container, so it is declared after it and destroyed before it.
        view = std::make_unique<RouterView>(*container, router, screens);
    }

    // The view shown on top: the router's own page, or the top of the shell's.
    QUrl topView() {
        PageStackModel* pages = view->pages();
        const QModelIndex top = pages->index(pages->count() - 1);
        // A tab page sits in the shell's own stack: without this step "/catalog" would give the
        // URL of the shell's frame, not that of CatalogScreen. For a page outside the shell the
        // cast gives null and the router's stack is kept.
        if (auto* shell = qobject_cast<AppShell*>(
                pages->data(top, PageStackModel::ViewModelRole).value<QObject*>())) {
            pages = shell->pages();
        }
        return pages->data(pages->index(pages->count() - 1), PageStackModel::ViewUrlRole).toUrl();
    }

    test::FakePreferencesStore store;
    VirtualClock clock;
    std::shared_ptr<SettingsRepository> settings;
    std::unique_ptr<di::Container> container;
    std::shared_ptr<const ScreenRegistry> screens = appScreens();
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<RouterView> view;
};

TEST_F(ScreenReachTest, EachScreenIsShownByPathAndByNameAndIsATabOnlyWhenItSaysSo) {
    struct Case {
        const char* name;
        const char* location;
        const char* view;
        const char* tab;  // label of its shell destination, if any
    };
    const Case cases[] = {
        {"splash", "/", "SplashScreen", nullptr},
        {"home", "/home", "HomeScreen", "Accueil"},
        {"catalog", "/catalog", "CatalogScreen", "Explorer"},
        {"track-detail", "/catalog/t1", "TrackDetailScreen", nullptr},
        {"album-detail", "/catalog/album/a1", "AlbumDetailScreen", nullptr},
        {"search", "/search", "SearchScreen", nullptr},
        {"library", "/library", "LibraryScreen", nullptr},
        {"playlist-detail", "/library/playlist/p1", "PlaylistDetailScreen", nullptr},
        {"settings", "/settings", "SettingsScreen", "Profil"},
        {"rift", "/rift", "RiftScreen", "Rift"},
        {"player", "/player", "FullPlayerScreen", "Lecteur"},
        {"login", "/login", "LoginScreen", nullptr},
    };
    const auto tabs = screens->shellTabs();
    QStringList tabLabels;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const ScreenRegistration* screen = screens->find(name);
        // A missing screen ends the whole test, not just this case, since the lines below read
        // through the pointer.
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->viewType, QString::fromLatin1(c.view));

        router->go(QString::fromLatin1(c.location));
        EXPECT_EQ(topView(), viewUrl(screen->viewType));
        // Leaves the page first, so that the checks after goNamed cannot pass on what go has
        // already shown. Only splash, which lives at "/", ends where it starts.
        router->go(QStringLiteral("/"));
        QVariantMap params;
        // A path with a parameter takes its id from the last part of the location:
        // "/catalog/album/a1" gives "a1", and goNamed must build the same address from it.
        if (screen->path.contains(QLatin1Char(':'))) {
            params.insert(QStringLiteral("id"),
                          QString::fromLatin1(c.location).section(QLatin1Char('/'), -1));
        }
        router->goNamed(name, params);
        EXPECT_EQ(router->location(), QString::fromLatin1(c.location));
        EXPECT_EQ(topView(), viewUrl(screen->viewType));

        EXPECT_EQ(screen->tab.has_value(), c.tab != nullptr);
        if (screen->tab) {
            EXPECT_EQ(screen->tab->label, QString::fromUtf8(c.tab));
            // Its destination lights up on its own route.
            EXPECT_EQ(AppShell::indexFromLocation(screen->path), screen->tab->index);
        }
    }
    for (const ScreenRegistration* tab : tabs) {
        tabLabels.append(tab->tab->label);
    }
    // The bar has its own order, unlike the table above: settings comes before rift and player
    // there, but its label "Profil" is last here.
    EXPECT_EQ(tabLabels, (QStringList{"Accueil", "Explorer", "Lecteur", "Rift", "Profil"}));
}

}  // namespace
}  // namespace vorelune
