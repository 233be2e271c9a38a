#include "core/di/provider.h"

#include <gtest/gtest.h>

#include "core/di/async_notifier_provider.h"
#include "core/di/container.h"
#include "core/di/family.h"
#include "core/di/future_provider.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider_watcher.h"
#include "core/di/state_provider.h"

using namespace vorelune::di;

namespace {
const Provider<int> answerProvider{[](Ref&) { return 42; }, {.name = "answerProvider"}};
}

TEST(ProviderTest, Smoke) {
    Container c;
    EXPECT_EQ(c.read(answerProvider), 42);
}
