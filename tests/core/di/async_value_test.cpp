/*
 * Checks the value type that stands for an asynchronous result: how loading, data and error
 * combine with what came before, and what a view shows for each. A table compares the text that
 * render() gets from when() with five flags. copyWithPrevious() links the states: it carries older
 * data or an older error into a new value, and its second argument tells a refresh from a reload.
 */
#include "core/di/async_value.h"

#include <gtest/gtest.h>

#include <QString>
#include <stdexcept>

#include "support/async.h"

using vorelune::di::AsyncValue;
using vorelune::di::guardAsync;
using Value = AsyncValue<int>;

namespace {

std::exception_ptr failure(const char* what) {
    return std::make_exception_ptr(std::runtime_error(what));
}

// when() takes a single branch even if several flags are set, so the text tells which state has
// precedence.
QString render(const Value& v) {
    return v.when([] { return QStringLiteral("loading"); },
                  [](std::exception_ptr e) {
                      return QStringLiteral("error:") + vorelune::di::describeException(e);
                  },
                  [](int data) { return QStringLiteral("data:%1").arg(data); });
}

struct Case {
    const char* name;
    Value value;
    QString shown;
    bool loading, hasValue, hasError, refreshing, reloading;
};

}  // namespace

TEST(AsyncValueTest, WhenAndFlagsAcrossStates) {
    const Value data = Value::data(1);
    const Value error = Value::error(failure("e"), QStringLiteral("trace"));
    // Has both a value and an error: the error is shown, the data 1 stays available.
    const Value errorAfterData = Value::error(failure("e")).copyWithPrevious(data);
    // Passing true marks a refresh, which goes on showing the old data or error while loading;
    // false marks a reload, which shows loading although the old data is still held.
    const Case cases[] = {
        {"first load", Value::loading(), "loading", true, false, false, false, false},
        {"data", data, "data:1", false, true, false, false, false},
        {"error", error, "error:e", false, false, true, false, false},
        {"error keeps previous data", errorAfterData, "error:e", false, true, true, false, false},
        {"refresh after data", Value::loading().copyWithPrevious(data, true), "data:1", true, true,
         false, true, false},
        {"refresh after error", Value::loading().copyWithPrevious(error, true), "error:e", true,
         false, true, true, false},
        {"refresh after error that kept data",
         Value::loading().copyWithPrevious(errorAfterData, true), "error:e", true, true, true, true,
         false},
        {"reload after data", Value::loading().copyWithPrevious(data, false), "loading", true, true,
         false, false, true},
        {"refresh of a refresh keeps the data",
         Value::loading().copyWithPrevious(Value::loading().copyWithPrevious(data, true), true),
         "data:1", true, true, false, true, false},
        {"data drops the previous error", Value::data(2).copyWithPrevious(error), "data:2", false,
         true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(c.value), c.shown);
        EXPECT_EQ(c.value.isLoading(), c.loading);
        EXPECT_EQ(c.value.hasValue(), c.hasValue);
        EXPECT_EQ(c.value.hasError(), c.hasError);
        EXPECT_EQ(c.value.isRefreshing(), c.refreshing);
        EXPECT_EQ(c.value.isReloading(), c.reloading);
    }
}

TEST(AsyncValueTest, RequireValueAndErrorDetails) {
    const Value error = Value::error(failure("broken"), QStringLiteral("in p"));
    // With an error, the stored exception itself is rethrown; loading without data has none to
    // rethrow and throws a logic_error.
    EXPECT_THROW(error.requireValue(), std::runtime_error);
    EXPECT_EQ(error.errorMessage(), "broken");
    EXPECT_EQ(error.stackTrace(), "in p");
    EXPECT_THROW(Value::loading().requireValue(), std::logic_error);
    EXPECT_EQ(Value::loading().copyWithPrevious(Value::data(3)).requireValue(), 3);
    // An int was thrown, not a std::exception, so there is no message to take.
    EXPECT_EQ(Value::error(std::make_exception_ptr(42)).errorMessage(), "unknown error");
    EXPECT_EQ(*Value::data(4).valueOrNull(), 4);
    EXPECT_EQ(Value::loading().valueOrNull(), nullptr);
}

TEST(AsyncValueTest, GuardTurnsOutcomeIntoDataOrError) {
    auto ok = vorelune::test::await(guardAsync([]() -> QCoro::Task<int> { co_return 7; }));
    EXPECT_EQ(ok, Value::data(7));
    auto failed = vorelune::test::await(guardAsync([]() -> QCoro::Task<int> {
        throw std::runtime_error("nope");
        // Not reached, but it makes the lambda a coroutine, so that the exception lands in the
        // task instead of leaving the call.
        co_return 0;
    }));
    EXPECT_TRUE(failed.isError());
    EXPECT_EQ(failed.errorMessage(), "nope");
}
