/*
 * Loads short QML snippets into a real window and checks the shared error and asynchronous-state
 * views, finding their items by object name. The fixture prepares the engine for the application's
 * QML module, and its loader parents the snippet's root item to the window and draws a frame so
 * that positions can be measured. The tests then trigger the retry or change the bound AsyncState
 * and read the items back.
 */
#include <gtest/gtest.h>

#include <QQmlContext>

#include "core/api/api_exception.h"
#include "qml_view_helpers.h"
#include "shared/views/async_state.h"
#include "support/async.h"

namespace vorelune {
namespace {

using test::findItem;
using namespace std::chrono_literals;

class CommonViewsTest : public ::testing::Test {
protected:
    void SetUp() override { test::prepareEngine(engine); }

    // Returns the root item, owned by the caller. A snippet that does not load fails the test with
    // the component's error text and gives null, so callers assert the result before using it.
    std::unique_ptr<QQuickItem> load(const QByteArray& qml, const QVariantMap& properties = {}) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        QVariantMap initial = properties;
        initial.insert(QStringLiteral("parent"), QVariant::fromValue(window.contentItem()));
        std::unique_ptr<QQuickItem> item(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial)));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        window.resize(480, 480);
        window.show();
        window.grabWindow();  // lays out
        return item;
    }

    // Declared before the window, so it is destroyed after it. Loaded items belong to the test
    // body and go before both.
    QQmlEngine engine;
    QQuickWindow window;
};

TEST_F(CommonViewsTest, ErrorViewShowsTheRetryButtonOnlyWhenGivenARetry) {
    const QByteArray qml = R"(
        import QtQuick
        import Vorelune
        Item {
            width: 480; height: 480
            property bool withRetry
            property int retried: 0
            ErrorView {
                anchors.fill: parent
                message: "Ressource introuvable."
                retry: withRetry ? function() { retried++ } : null
            }
        })";
    // Without a retry function the button item still exists but is invisible, so it can be looked
    // up in both passes.
    for (const bool withRetry : {false, true}) {
        SCOPED_TRACE(withRetry);
        auto root = load(qml, {{QStringLiteral("withRetry"), withRetry}});
        ASSERT_TRUE(root);
        QQuickItem* icon = findItem(root.get(), QStringLiteral("errorIcon"));
        QQuickItem* message = findItem(root.get(), QStringLiteral("errorMessage"));
        QQuickItem* button = findItem(root.get(), QStringLiteral("retryButton"));
        ASSERT_TRUE(icon && message && button);
        EXPECT_TRUE(icon->isVisible());
        EXPECT_EQ(icon->width(), 48);
        EXPECT_EQ(message->property("text").toString(), QStringLiteral("Ressource introuvable."));
        // The gap runs from the bottom edge of the icon to the top of the message, with half a
        // pixel of tolerance for fractional positions.
        EXPECT_NEAR(message->y() - (icon->y() + icon->height()), 16, 0.5);
        EXPECT_EQ(button->isVisible(), withRetry);
        if (withRetry) {
            EXPECT_EQ(button->property("text").toString(), QStringLiteral("Réessayer"));
            EXPECT_NEAR(button->y() - (message->y() + message->height()), 16, 0.5);
            // Invokes clicked by name, with no pointer event; the snippet's own function counts
            // the call in retried.
            QMetaObject::invokeMethod(button, "clicked");
            EXPECT_EQ(root->property("retried").toInt(), 1);
        }
    }
}

TEST_F(CommonViewsTest, AsyncStateViewKeepsThePreviousErrorDuringARefresh) {
    const QByteArray qml = R"(
        import QtQuick
        import Vorelune
        AsyncStateView {
            width: 480; height: 480
            retry: function() {}
            dataView: Component { Text { objectName: "data"; text: "données" } }
        })";
    // Declared before root because the view is given only a pointer to it, so it has to outlive
    // the view.
    AsyncState state;
    auto root = load(qml, {{QStringLiteral("value"), QVariant::fromValue(&state)}});
    ASSERT_TRUE(root);
    // A missing item counts as not visible: the data view comes from a Component and has no item
    // until that is instantiated.
    auto visible = [&](const char* name) {
        QQuickItem* item = findItem(root.get(), QString::fromLatin1(name));
        return item && item->isVisible();
    };
    EXPECT_TRUE(visible("progress"));
    EXPECT_FALSE(visible("errorView"));

    using Value = di::AsyncValue<QString>;
    const Value failed = Value::error(std::make_exception_ptr(NetworkTimeoutException()));
    state.set(failed);
    EXPECT_FALSE(visible("progress"));
    EXPECT_TRUE(visible("errorView"));
    EXPECT_TRUE(visible("retryButton"));
    const QString message =
        findItem(root.get(), QStringLiteral("errorMessage"))->property("text").toString();
    // The expected text comes from userMessage, so the check holds the view to that function and
    // not to a fixed wording.
    EXPECT_EQ(message, userMessage(std::make_exception_ptr(NetworkTimeoutException())));

    // The retry invalidated the value: the error stays, no progress indicator.
    state.set(Value::loading().copyWithPrevious(failed, true));
    EXPECT_FALSE(visible("progress"));
    EXPECT_TRUE(visible("errorView"));

    state.set(Value::data(QStringLiteral("x")));
    EXPECT_FALSE(visible("errorView"));
    // The data item may need a few turns of the event loop to appear, hence the wait of up to two
    // seconds.
    ASSERT_TRUE(test::processUntil([&] { return visible("data"); }, 2s));
}

}  // namespace
}  // namespace vorelune
