/*
 * Checks how an AsyncState turns the values it is given into Loading, Error or Data, along with a
 * message or a payload. The second test is about copyWithPrevious: the flag given with a loading
 * value decides whether the earlier result stays on show or gives way to loading.
 */
#include "shared/views/async_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/api/api_exception.h"

namespace vorelune {
namespace {

using Value = di::AsyncValue<QString>;

TEST(AsyncStateTest, ShowsLoadingErrorWithItsFrenchMessageAndData) {
    AsyncState state;
    EXPECT_EQ(state.status(), AsyncState::Loading);
    state.set(Value::error(std::make_exception_ptr(NotFoundException())));
    EXPECT_EQ(state.status(), AsyncState::Error);
    EXPECT_EQ(state.errorMessage(), QStringLiteral("Ressource introuvable."));
    state.set(Value::data(QStringLiteral("album")));
    EXPECT_EQ(state.status(), AsyncState::Data);
    EXPECT_EQ(state.data().toString(), QStringLiteral("album"));
    EXPECT_TRUE(state.errorMessage().isEmpty());
    // The optional second argument converts the payload before it is kept: "x" becomes its length,
    // 1.
    state.set(Value::data(QStringLiteral("x")), [](const QString& s) { return s.size(); });
    EXPECT_EQ(state.data().toInt(), 1);
}

TEST(AsyncStateTest, ARetryThatFailsAgainNeverShowsLoading) {
    AsyncState state;
    QSignalSpy changes(&state, &AsyncState::changed);
    const Value failed = Value::error(std::make_exception_ptr(NetworkTimeoutException()));
    state.set(failed);
    std::vector<AsyncState::Status> seen;
    // Connected after the first failure, so the list holds the statuses notified from the retry
    // onwards, each read at the moment of the signal.
    QObject::connect(&state, &AsyncState::changed, [&] { seen.push_back(state.status()); });

    // Invalidated by the retry button: refreshing keeps the error.
    state.set(Value::loading().copyWithPrevious(failed, true));
    EXPECT_EQ(state.status(), AsyncState::Error);
    EXPECT_TRUE(state.refreshing());
    state.set(
        Value::error(std::make_exception_ptr(NetworkTimeoutException())).copyWithPrevious(failed));
    EXPECT_EQ(state.status(), AsyncState::Error);
    EXPECT_FALSE(state.refreshing());
    for (auto status : seen) {
        EXPECT_NE(status, AsyncState::Loading);
    }

    // Same for data: a refresh keeps it on screen.
    const Value loaded = Value::data(QStringLiteral("a"));
    state.set(loaded);
    state.set(Value::loading().copyWithPrevious(loaded, true));
    EXPECT_EQ(state.status(), AsyncState::Data);
    EXPECT_EQ(state.data().toString(), QStringLiteral("a"));

    // A reload after a watched input changed shows loading.
    state.set(Value::loading().copyWithPrevious(loaded, false));
    // The previous value is the same as in the refresh above; the false flag alone turns Data into
    // Loading.
    EXPECT_EQ(state.status(), AsyncState::Loading);
}

}  // namespace
}  // namespace vorelune
