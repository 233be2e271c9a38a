#include <gtest/gtest.h>

#include <QAccessible>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app.h"
#include "app_screens.h"
#include "core/api/api_exception.h"
#include "core/navigation/app_routes.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "shared/views/app_shell.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/router_error_page_model.h"
#include "shared/views/router_view.h"
#include "shared/views/view_url.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune {
namespace {

// Every page the app registers, with its view and how its view model is made.
// The only place that knows where screens are listed: the checks below take
// whatever it returns.
struct Screen {
    QString name;
    QString viewType;
    std::function<std::unique_ptr<QObject>(const PageContext&)> makeModel;
};

std::vector<Screen> registeredScreens() {
    std::vector<Screen> screens;
    const auto registry = appScreens();
    for (const ScreenRegistration& screen : registry->screens()) {
        screens.push_back({screen.routeName, screen.viewType, screen.makeModel});
    }
    screens.push_back({QStringLiteral("router error page"), QStringLiteral("RouterErrorPage"),
                       [](const PageContext& context) -> std::unique_ptr<QObject> {
                           return std::make_unique<RouterErrorPageModel>(
                               context.router, QStringLiteral("Aucune page pour « x »."));
                       }});
    return screens;
}

// Roles a listener acts on; each needs a name to be found and understood.
bool isInteractive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ButtonDropGrid:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::PageTab:
        case QAccessible::EditableText:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::Dial:
        case QAccessible::MenuItem:
        case QAccessible::ListItem:
        case QAccessible::TreeItem:
        case QAccessible::Cell:
        case QAccessible::Link:
            return true;
        default:
            return false;
    }
}

bool isButton(QAccessible::Role role) {
    return role == QAccessible::Button || role == QAccessible::ButtonMenu ||
           role == QAccessible::ButtonDropDown || role == QAccessible::ButtonDropGrid;
}

QString roleName(QAccessible::Role role) {
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// "offlineButton (TonalButton)": the object name, and the QML type without
// the engine's suffix.
QString describe(const QObject* object) {
    QString type = QString::fromLatin1(object->metaObject()->className());
    type.remove(QRegularExpression(QStringLiteral("_QMLTYPE_\\d+$")));
    type.remove(QRegularExpression(QStringLiteral("_QML_\\d+$")));
    return object->objectName().isEmpty()
               ? type
               : QStringLiteral("%1 (%2)").arg(object->objectName(), type);
}

// The text of the control's tool tip: a ToolTip of its own (PlainToolTip) or
// its ToolTip attached property (an attached object is a child of the object
// it is attached to).
QString toolTipText(const QObject* item) {
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickToolTip") || child->inherits("QQuickToolTipAttached")) {
            return child->property("text").toString();
        }
    }
    return {};
}

// Whether the item or anything inside it carries a text of its own: a button
// without one shows only an icon.
bool showsText(const QQuickItem* item) {
    if (!item->property("text").toString().trimmed().isEmpty()) {
        return true;
    }
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), showsText);
}

// Walks a view (hidden parts and closed pop-ups included, so that states not on
// screen are checked too) and lists each interactive control a screen reader
// could not name, and each click target that is no accessible control.
class Audit {
public:
    explicit Audit(QString page) : page_(std::move(page)) {}

    QStringList run(QQuickItem* root) {
        // Controls give their role to assistive technology when it starts (as
        // when a screen reader is turned on); offscreen, nothing starts it for
        // them. Qt 6.4 does not then name a button after its text: a control
        // names itself (`Accessible.name: text`) or stays nameless.
        QAccessible::setActive(true);
        visit(root);
        return problems_;
    }

private:
    void visit(QQuickItem* item) {
        if (!item || visited_.contains(item)) {
            return;
        }
        visited_.insert(item);
        check(item);
        for (QObject* child : item->children()) {
            // A pop-up's items hang under the overlay once it opens, not here.
            if (child->inherits("QQuickPopup")) {
                if (auto* content = child->property("contentItem").value<QQuickItem*>()) {
                    visit(content->parentItem() ? content->parentItem() : content);
                }
            } else if (child->inherits("QQuickTapHandler")) {
                requireControlAround(item, child);
            }
        }
        for (QQuickItem* child : item->childItems()) {
            visit(child);
        }
    }

    void check(QQuickItem* item) {
        if (item->inherits("QQuickMouseArea") && item->isEnabled() &&
            item->property("acceptedButtons").toInt() != Qt::NoButton) {
            requireControlAround(item, item);
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        if (!accessible || !accessible->isValid() || !isInteractive(accessible->role())) {
            return;
        }
        const QString name = accessible->text(QAccessible::Name);
        const QString what =
            describe(item) + QStringLiteral(", role ") + roleName(accessible->role());
        if (name.trimmed().isEmpty()) {
            report(what + QStringLiteral(": no accessible name"));
            return;
        }
        if (isButton(accessible->role()) && !showsText(item)) {
            const QString tip = toolTipText(item);
            if (tip.isEmpty()) {
                report(what + QStringLiteral(": icon-only button without a tooltip"));
            } else if (tip != name) {
                report(what + QStringLiteral(": accessible name « %1 » is not its tooltip « %2 »")
                                  .arg(name, tip));
            }
        }
    }

    // A click target must be an accessible control or sit inside one.
    void requireControlAround(QQuickItem* item, const QObject* target) {
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(at);
            if (accessible && accessible->isValid() && isInteractive(accessible->role())) {
                return;
            }
        }
        report(describe(target) + QStringLiteral(": acts on clicks but is no accessible control"));
    }

    void report(const QString& problem) {
        problems_.append(page_ + QStringLiteral(": ") + problem);
    }

    QString page_;
    QSet<QQuickItem*> visited_;
    QStringList problems_;
};

// The names of the tabs under `root`, in order.
QStringList tabNames(QQuickItem* root) {
    QList<QQuickItem*> tabs;
    test::collectItems(
        root,
        [](QQuickItem* item) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
            return accessible && accessible->isValid() &&
                   accessible->role() == QAccessible::PageTab;
        },
        tabs);
    QStringList names;
    for (QQuickItem* tab : tabs) {
        names.append(QAccessible::queryAccessibleInterface(tab)->text(QAccessible::Name));
    }
    return names;
}

// A signed-in profile whose server is a loopback port where nothing listens.
// The bootstrap document failed to arrive: the splash shows its way out, and
// no request outlives a test.
class AccessibleNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.seed(QStringLiteral("server_url"), test::unreachableBaseUrl());
        store.seed(QStringLiteral("auth_token"), QStringLiteral("token"));
        settings = std::make_shared<SettingsRepository>(store, clock);
        const auto unreachable = std::make_exception_ptr(NetworkException(QStringLiteral("down")));
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(bootstrapProvider,
                                  di::AsyncValue<BootstrapConfig>::error(unreachable))});
        router = buildAppRouter(false);
        test::prepareEngine(engine);
        window.resize(1300, 900);
    }

    void TearDown() override {
        if (view) {
            test::releaseView(view, window);
        }
    }

    // Shows the view of the module's type `type` with those properties.
    QQuickItem* show(const QString& type, QVariantMap properties) {
        if (view) {
            test::releaseView(view, window);
        }
        properties.insert(QStringLiteral("parent"), QVariant::fromValue(window.contentItem()));
        QQmlComponent component(&engine, viewUrl(type));
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        EXPECT_TRUE(view) << type.toStdString() << ": " << component.errorString().toStdString();
        if (view) {
            view->setSize(window.size());
            window.show();
        }
        return view.get();
    }

    test::FakePreferencesStore store;
    VirtualClock clock;
    std::shared_ptr<SettingsRepository> settings;
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(AccessibleNamesTest, EveryRegisteredPageNamesItsControls) {
    const std::vector<Screen> screens = registeredScreens();
    ASSERT_FALSE(screens.empty());
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name.toStdString());
        // A page pushed over another, so that its back button is there too.
        router->go(QStringLiteral("/home"));
        router->push(QStringLiteral("/catalog/1"));
        const PageContext context{*container,
                                  router,
                                  {{QStringLiteral("id"), QStringLiteral("1")}},
                                  QStringLiteral("/catalog/1")};
        std::unique_ptr<QObject> model = screen.makeModel(context);
        ASSERT_TRUE(model);
        QQuickItem* page =
            show(screen.viewType, {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                                   {QStringLiteral("router"), QVariant::fromValue(router.get())}});
        ASSERT_TRUE(page);
        for (const QString& problem : Audit(screen.name).run(page)) {
            ADD_FAILURE() << problem.toStdString();
        }
        test::releaseView(view, window);
    }
}

TEST_F(AccessibleNamesTest, TheShellNamesEveryDestinationInTheRailAndTheBar) {
    router->go(QStringLiteral("/home"));
    RouterView routerView(*container, router, appScreens());
    QQuickItem* root = show(QStringLiteral("PageStack"),
                            {{QStringLiteral("pages"), QVariant::fromValue(routerView.pages())}});
    ASSERT_TRUE(root);
    auto* shell =
        qobject_cast<AppShell*>(routerView.pages()->viewModel(router->stack().front().page.key));
    ASSERT_TRUE(shell);
    QStringList labels;
    for (const QVariant& destination : shell->destinations()) {
        labels.append(destination.toMap().value(QStringLiteral("label")).toString());
    }
    ASSERT_EQ(labels.size(), 5);

    for (const int width : {1300, 700}) {
        SCOPED_TRACE(width);
        window.resize(width, 900);
        root->setSize(window.size());
        for (const char* navigation : {"desktopNavigation", "bottomNavigation"}) {
            QQuickItem* item = test::findItem(root, QString::fromLatin1(navigation));
            ASSERT_TRUE(item) << navigation;
            EXPECT_EQ(tabNames(item), labels) << navigation;
        }
        for (const QString& problem : Audit(QStringLiteral("shell")).run(root)) {
            ADD_FAILURE() << problem.toStdString();
        }
    }
    test::releaseView(view, window);
}

TEST_F(AccessibleNamesTest, TheRootViewNamesItsControls) {
    VoreluneApp app(*container, appScreens());
    QQuickItem* root = show(QStringLiteral("VoreluneAppView"),
                            {{QStringLiteral("app"), QVariant::fromValue(&app)}});
    ASSERT_TRUE(root);
    ASSERT_TRUE(test::findItem(root, QStringLiteral("page:/")));
    for (const QString& problem : Audit(QStringLiteral("root view")).run(root)) {
        ADD_FAILURE() << problem.toStdString();
    }
    test::releaseView(view, window);
}

// The audit itself: each fault it exists for is found, named, and nothing else.
TEST_F(AccessibleNamesTest, TheAuditFindsEachUnnamedControl) {
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Vorelune
        Column {
            Button { objectName: "named"; text: "Lire"; Accessible.name: text }
            Button { objectName: "implicit"; text: "Lire" }
            Button { objectName: "unnamed" }
            IconButton { objectName: "iconNamed"; iconName: "person"; label: "Profil" }
            IconButton { objectName: "iconUnnamed"; iconName: "person" }
            IconButton {
                objectName: "iconMismatch"; iconName: "person"; label: "Profil"
                Accessible.name: "Compte"
            }
            TextField { objectName: "field" }
            Slider { objectName: "slider"; Accessible.name: "Volume" }
            Rectangle {
                width: 10; height: 10
                MouseArea { objectName: "bareArea"; anchors.fill: parent }
            }
            MouseArea { objectName: "hoverOnly"; acceptedButtons: Qt.NoButton; hoverEnabled: true }
            Dialog { Button { objectName: "inDialog" } }
        })",
                      QUrl(QStringLiteral("qrc:/test/Fixture.qml")));
    view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    window.show();

    const QStringList problems = Audit(QStringLiteral("fixture")).run(view.get());
    auto found = [&](const QString& objectName, const QString& fault) {
        return std::count_if(problems.begin(), problems.end(), [&](const QString& p) {
            return p.startsWith(QStringLiteral("fixture: ") + objectName + QLatin1Char(' ')) &&
                   p.contains(fault);
        });
    };
    EXPECT_EQ(found(QStringLiteral("unnamed"), QStringLiteral("role Button: no accessible name")),
              1);
    EXPECT_EQ(found(QStringLiteral("implicit"), QStringLiteral("no accessible name")), 1);
    EXPECT_EQ(found(QStringLiteral("iconUnnamed"), QStringLiteral("no accessible name")), 1);
    EXPECT_EQ(
        found(QStringLiteral("iconMismatch"), QStringLiteral("« Compte » is not its tooltip")), 1);
    EXPECT_EQ(found(QStringLiteral("field"), QStringLiteral("role EditableText")), 1);
    EXPECT_EQ(found(QStringLiteral("bareArea"), QStringLiteral("no accessible control")), 1);
    EXPECT_EQ(found(QStringLiteral("inDialog"), QStringLiteral("no accessible name")), 1);
    EXPECT_EQ(problems.size(), 7) << problems.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace vorelune
