/*
 * Opens the settings page in a real window and checks what it displays and what its controls
 * change in the store, the theme, the launcher and the router. Each test prepares the fixture's
 * fakes, calls show() once, looks controls up by accessible name and clicks them with synthetic
 * mouse events. Changes to the stored session belong before show(), which builds the container,
 * router and model over that store. Effects that arrive through the event loop are awaited with
 * processUntil; those asserted straight after a click must happen during it.
 */
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <string_view>

#include "core/navigation/app_routes.h"
#include "core/theme/theme_provider.h"
#include "settings_test_fixture.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/snack_host.h"
#include "shared/views/view_url.h"

namespace vorelune {
namespace {

using test::processUntil;

// The real page in a window, driven the way a listener (or a screen reader)
// finds its controls: by their accessible names.
class SettingsScreenViewTest : public test::SettingsScreenFixture {
protected:
    void SetUp() override {
        SettingsScreenFixture::SetUp();
        // Qt leaves accessibility off until something asks for it, so it is switched on before the
        // page exists.
        QAccessible::setActive(true);
        test::prepareEngine(engine);
        // Clicks go to window coordinates, so a control must lie within this size to be hit.
        window.resize(1000, 1400);
    }

    void TearDown() override {
        // Null when the test ended before the page was created.
        if (view) {
            test::releaseView(view, window);
        }
        // Runs after the page is gone, because it destroys the model the page points to.
        SettingsScreenFixture::TearDown();
    }

    void show(std::shared_ptr<AppRouter> given = nullptr) {
        open(std::move(given));
        QQmlComponent component(&engine, viewUrl(QStringLiteral("SettingsScreen")));
        // Initial properties are set before the page completes, so its bindings have the model and
        // router from the start. The page gets plain pointers; the fixture keeps ownership. A
        // failed creation gives null, and the assertion below prints the QML error.
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(model.get())},
             {QStringLiteral("router"), QVariant::fromValue(router.get())},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setSize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The visible control of that accessible name, or null.
    QQuickItem* control(const QString& name) const {
        const QList<QQuickItem*> found = test::itemsNamed(view.get(), name);
        // When several items share the name, the first one counts.
        return found.isEmpty() ? nullptr : found.first();
    }

    // Aims at the item's centre in scene coordinates: a 100 by 40 item at (20, 300) is clicked at
    // (70, 320). The item must not be null.
    void click(QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Destroyed in reverse order: the view, then its window, then the engine.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(SettingsScreenViewTest, ThePageNamesItsControlsAndActsOnThem) {
    show();
    for (const char* name : {"Favoris", "Rift", "Clair", "Sombre", "Auto", "URL du serveur",
                             "Enregistrer", "Vérifier les mises à jour", "Se déconnecter"}) {
        EXPECT_TRUE(control(QString::fromUtf8(name))) << name;
    }
    EXPECT_FALSE(control(QStringLiteral("Se connecter")));
    EXPECT_FALSE(control(QStringLiteral("Télécharger")));

    // A new address typed with blanks around it, then "Enregistrer".
    QQuickItem* field = control(QStringLiteral("URL du serveur"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("https://music.example"));
    EXPECT_EQ(field->property("placeholderText").toString(),
              QStringLiteral("https://music.vorelune.app"));
    click(field);
    // Key events go to the item with focus, so typing waits for it.
    ASSERT_TRUE(processUntil([&] { return field->hasActiveFocus(); }, std::chrono::seconds(5)));
    // Makes the typed text replace the seeded address instead of being inserted into it.
    QMetaObject::invokeMethod(field, "selectAll");
    // Another path on the session's own server: saved, still signed in.
    for (const char key : std::string_view(" https://music.example/pellam ")) {
        QTest::keyClick(&window, key);
    }
    // The model keeps the blanks as typed; only the stored value is trimmed.
    EXPECT_EQ(model->serverText(), QStringLiteral(" https://music.example/pellam "));
    // Attached before the click so that the message cannot be missed.
    QSignalSpy snacks(container->read(snackHostProvider).get(), &SnackHost::posted);
    click(control(QStringLiteral("Enregistrer")));
    ASSERT_TRUE(processUntil(
        [&] {
            return store.getString(QStringLiteral("server_url")) ==
                   QStringLiteral("https://music.example/pellam");
        },
        std::chrono::seconds(5)));
    // The window's snack bar says so.
    ASSERT_TRUE(processUntil([&] { return snacks.count() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("Serveur Pellam mis à jour."));
    EXPECT_EQ(snacks.at(0).at(1).toInt(), 4000);

    // A chip selects its mode and shows itself selected.
    QQuickItem* light = control(QStringLiteral("Clair"));
    ASSERT_TRUE(light);
    EXPECT_FALSE(light->property("checked").toBool());
    EXPECT_TRUE(control(QStringLiteral("Sombre"))->property("checked").toBool());
    click(light);
    EXPECT_EQ(container->read(themeModeProvider), ThemeMode::light);
    EXPECT_TRUE(control(QStringLiteral("Clair"))->property("checked").toBool());
    EXPECT_FALSE(control(QStringLiteral("Sombre"))->property("checked").toBool());
}

TEST_F(SettingsScreenViewTest, TheUpdatePanelShowsTheCheckAndItsAnswer) {
    // Keeps the check waiting at its start, so its running state can be inspected after the click.
    updates.holding = true;
    show();
    updates.answer(test::offeredUpdate());
    click(control(QStringLiteral("Vérifier les mises à jour")));
    // The same action goes by another name while the check runs, so it is looked up afresh here
    // and again afterwards.
    QQuickItem* running = control(QStringLiteral("Vérification…"));
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->isEnabled());

    updates.release();
    ASSERT_TRUE(processUntil([&] { return !model->checking(); }));
    QQuickItem* again = control(QStringLiteral("Vérifier les mises à jour"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEnabled());
    for (const char* text :
         {"Mise à jour disponible", "Dernière version : 2.0.0", "Nouveau lecteur."}) {
        EXPECT_TRUE(control(QString::fromUtf8(text))) << text;
    }
    QQuickItem* download = control(QStringLiteral("Télécharger"));
    ASSERT_TRUE(download);
    // With the hold off, the download finishes without another release(). The file is set before
    // the click because the fake returns whatever is there at that moment.
    updates.holding = false;
    updates.downloadedFile = QStringLiteral("/tmp/vorelune_update-y/Vorelune.tar.gz");
    click(download);
    ASSERT_TRUE(processUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched.first(),
              QUrl::fromLocalFile(QStringLiteral("/tmp/vorelune_update-y/Vorelune.tar.gz")));
}

TEST_F(SettingsScreenViewTest, SignedOutTheAccountPanelOffersToSignIn) {
    // A router that does not send a signed-out user to the login screen, so
    // that the page itself can be seen signed out.
    store.remove(QStringLiteral("auth_token"));
    show(buildAppRouter(false));
    ASSERT_EQ(router->location(), QStringLiteral("/settings"));
    EXPECT_FALSE(control(QStringLiteral("Se déconnecter")));
    QQuickItem* signIn = control(QStringLiteral("Se connecter"));
    ASSERT_TRUE(signIn);
    // Joins the fixture's version "1.4.0" and build "27" with a plus sign.
    EXPECT_TRUE(control(QStringLiteral("Version 1.4.0+27")));
    click(signIn);
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

}  // namespace
}  // namespace vorelune
