#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include "auth_chain_support.h"
#include "core/session/session_controller.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// Every message logged while it lives, with all of the app's categories on.
class LogCapture {
public:
    LogCapture() {
        instance_ = this;
        QLoggingCategory::setFilterRules(QStringLiteral("vorelune.*=true"));
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        instance_ = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages;

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        instance_->messages << QString::fromUtf8(context.category ? context.category : "") +
                                   QStringLiteral(": ") + message;
    }
    static inline LogCapture* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

class SecretsTest : public AuthChainTest {
protected:
    void SetUp() override {
        AuthChainTest::SetUp();
        store.seed("auth_token", QStringLiteral("SECRET-ACCESS-0"));
        store.seed("refresh_token", QStringLiteral("SECRET-REFRESH-0"));
    }

    // Every text a failure can be shown or logged as.
    static QStringList textsOf(const ChainRun<HttpResponse>& run) {
        QStringList texts{errorText(run.error), userMessage(run.error), run.apiError()};
        try {
            std::rethrow_exception(run.error);
        } catch (const std::exception& error) {
            texts << QString::fromUtf8(error.what());
        }
        return texts;
    }
};

TEST_F(SecretsTest, TokensStayOutOfLogsAndErrorTexts) {
    const QString albums = QStringLiteral("/api/vorelune/apps/v2/albums");
    LogCapture log;
    QStringList texts;

    // Refresh refused; the server echoes the token back in its error.
    server.on("GET", albums, Reply::empty(401));
    server.on("POST", "/api/auth/refresh",
              Reply::json({{"error", "unknown token SECRET-REFRESH-0"}}, 400));
    texts << textsOf(runChain(*clock, client->get(albums)));

    // Refreshed before the request (no expiry left) and after its 401; the replay fails.
    store.seed("auth_token", QStringLiteral("SECRET-ACCESS-0"));
    store.seed("refresh_token", QStringLiteral("SECRET-REFRESH-0"));
    server.onSequence("GET", albums, {Reply::empty(401), Reply::empty(404)});
    server.on("POST", "/api/auth/refresh", tokenReply("SECRET-ACCESS-1", "SECRET-REFRESH-1"));
    texts << textsOf(runChain(*clock, client->get(albums)));

    // Refresh unreachable, then a server error on a request with the new token.
    server.on("GET", albums, Reply::empty(401));
    server.on("POST", "/api/auth/refresh",
              tokenReply("SECRET-ACCESS-2", "SECRET-REFRESH-2").dropMidBody(20));
    texts << textsOf(runChain(*clock, client->get(albums)));
    server.on("GET", albums, Reply::json({{"ok", false}, {"error", "maintenance"}}));
    texts << textsOf(runChain(*clock, client->get(albums)));

    ASSERT_EQ(refreshPosts(), 4);
    EXPECT_EQ(server.lastRequest()->header("Authorization"), QByteArray("Bearer SECRET-ACCESS-1"));
    EXPECT_FALSE(log.messages.isEmpty());  // the capture does see the app's logs
    for (const QString& text : texts + log.messages) {
        EXPECT_FALSE(text.contains(QLatin1String("SECRET"))) << text.toStdString();
    }
}

}  // namespace
