/*
 * Shows the cast sheet in a real application window and uses it as a person would, finding each
 * control by its name. SetUp() stacks the container, the application and the window, and open()
 * starts the task that shows the sheet. Each step of the test then clicks something or lets the
 * fake receiver report, and waits for the resulting text before going on, because the view catches
 * up through the event loop. Messages captured along the way must be none at the end.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include "app.h"
#include "app_screens.h"
#include "features/cast/google_cast/google_cast_fixture.h"
#include "features/cast/presentation/cast_sheet_model.h"
#include "shared/views/dialog_host.h"
#include "shared/views/qml_view_helpers.h"
#include "support/screen_overrides.h"

namespace vorelune::test {
namespace {

// The sheet as the root view shows it, through the dialog host.
class CastSheetViewTest : public GoogleCastTest {
protected:
    // Shared between the test and the coroutine in open(), so the flag still exists if the sheet
    // closes after the test has let go of it.
    struct Shown {
        bool done = false;
    };

    // Builds its own container, since the player screens need more overrides than start() gives.
    // That also means stateChanges is not counted in these tests.
    void SetUp() override {
        GoogleCastTest::SetUp();
        std::vector<di::Override> overrides = playerScreenOverrides(settings, clock, handler);
        overrides.push_back(di::overrideWithValue(castServiceFactoryProvider,
                                                  std::shared_ptr<CastServiceFactory>(factory)));
        container = std::make_unique<di::Container>(std::move(overrides));
        app = std::make_unique<VoreluneApp>(*container, appScreens());
        // Capturing begins before the window is made, so warnings from loading the views are
        // included.
        warnings = std::make_unique<CapturedWarnings>();
        root = std::make_unique<AppViewWindow>(*app, QSize(800, 700));
        ASSERT_TRUE(root->view);
    }
    // Reverse of the order in SetUp(): the window uses the application, which uses the container
    // that the base class destroys last.
    void TearDown() override {
        root.reset();
        warnings.reset();
        app.reset();
        GoogleCastTest::TearDown();
    }

    // Task and flag are passed as arguments and not captured. Arguments move into the coroutine's
    // frame, while captures would live in the temporary lambda, which is gone once this statement
    // ends and the coroutine is still waiting.
    std::shared_ptr<Shown> open() {
        auto shown = std::make_shared<Shown>();
        [](QCoro::Task<> task, std::shared_ptr<Shown> shown) -> QCoro::Task<> {
            co_await std::move(task);
            shown->done = true;
        }(showCastSheet(*container), shown);
        return shown;
    }
    QList<QQuickItem*> named(const QString& name) { return root->named(name); }
    bool shows(const QString& name) {
        return processUntil([&] { return !named(name).isEmpty(); });
    }
    // Expects exactly one match. The control's clicked signal is raised by name, without a mouse
    // event, so position and overlap play no part. A failed ASSERT leaves only this helper, and
    // the test itself goes on.
    void click(const QString& name) {
        const QList<QQuickItem*> found = named(name);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QMetaObject::invokeMethod(found.front(), "clicked");
    }
    // Every visible button, slider or delegate under the sheet has a name.
    void expectEveryControlNamed() {
        QQuickItem* sheet = findItem(root->window.contentItem(), QStringLiteral("castSheet"));
        QList<QQuickItem*> controls;
        // The walk starts at the window's content item, so visible controls around the sheet are
        // checked as well. Items without a valid accessible interface are passed over.
        collectItems(
            root->window.contentItem(),
            [](QQuickItem* item) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
                if (!item->isVisible() || !a || !a->isValid()) {
                    return false;
                }
                const QAccessible::Role role = a->role();
                return role == QAccessible::Button || role == QAccessible::Slider ||
                       role == QAccessible::ListItem;
            },
            controls);
        Q_UNUSED(sheet);
        for (QQuickItem* control : controls) {
            EXPECT_FALSE(
                QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }

    std::unique_ptr<VoreluneApp> app;
    std::unique_ptr<CapturedWarnings> warnings;
    std::unique_ptr<AppViewWindow> root;
};

TEST_F(CastSheetViewTest, SearchingConnectingAndCastingWithNamedControls) {
    store.seed(QStringLiteral("cast_last_device"),
               castDeviceToJsonText(device(QStringLiteral("Chambre"))));
    // Gives the controller something to cast: that is why clicking "Salon" below leads straight to
    // casting, with no press on the cast button.
    playQueue({"t1", "t2"});
    auto shown = open();
    ASSERT_TRUE(shows(QStringLiteral("Rechercher des appareils")));
    EXPECT_FALSE(named(QStringLiteral("Cast")).isEmpty());
    EXPECT_EQ(named(QStringLiteral("Chambre")).size(), 1);
    expectEveryControlNamed();

    click(QStringLiteral("Rechercher des appareils"));
    ASSERT_TRUE(shows(QStringLiteral("Recherche en cours...")));
    service()->lastDiscovery()->push({device(QStringLiteral("Salon"))});
    ASSERT_TRUE(shows(QStringLiteral("Arrêter la recherche")));
    ASSERT_TRUE(shows(QStringLiteral("Salon")));
    expectEveryControlNamed();

    click(QStringLiteral("Salon"));
    ASSERT_TRUE(shows(QStringLiteral("Revenir sur cet appareil")));
    session()->report(CastSessionState::playing);
    ASSERT_TRUE(shows(QStringLiteral("En cours de lecture")));
    // The names hold accents, so they are read as UTF-8. Each must belong to exactly one item,
    // which click() relies on as well.
    for (const char* name : {"Titre précédent", "Mettre en pause", "Titre suivant",
                             "Position de lecture", "Déconnecter"}) {
        EXPECT_EQ(named(QString::fromUtf8(name)).size(), 1) << name;
    }
    expectEveryControlNamed();

    click(QStringLiteral("Mettre en pause"));
    ASSERT_TRUE(until([&] { return session()->calls.contains(QStringLiteral("pause")); }));

    // Refuses the next load. The sheet must show the reason and offer "Lancer sur Salon" again: a
    // failed load ends the casting but keeps the connection.
    session()->failLoadsWith = QStringLiteral("refusé");
    click(QStringLiteral("Titre suivant"));
    ASSERT_TRUE(shows(QStringLiteral("Échec de lecture sur Salon: refusé")));
    ASSERT_TRUE(shows(QStringLiteral("Lancer sur Salon")));

    click(QStringLiteral("Déconnecter"));
    ASSERT_TRUE(shows(QStringLiteral("Rechercher des appareils")));
    // Escape closes the sheet; the task that showed it ends.
    QTest::keyClick(&root->window, Qt::Key_Escape);
    ASSERT_TRUE(processUntil([&] { return shown->done; }));
    EXPECT_EQ(app->dialogHost()->count(), 0);
    // Covers the whole run from the making of the window; the captured text is printed if there is
    // any.
    EXPECT_TRUE(warnings->messages.isEmpty()) << warnings->text().toStdString();
}

}  // namespace
}  // namespace vorelune::test
