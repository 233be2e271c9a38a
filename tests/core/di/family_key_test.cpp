// Deliberately light includes: this file must see the same family storage as
// files that include the rest of Qt, or the two disagree on its layout.
#include <gtest/gtest.h>

#include <QString>

#include "core/di/container.h"
#include "core/di/family.h"
#include "core/di/provider.h"

using namespace vorelune::di;

namespace {
const Family<Provider<QString>, QString> upperProvider{[](Ref&, QString s) { return s.toUpper(); },
                                                       {.name = "upperProvider"}};
}  // namespace

TEST(FamilyKeyTest, QStringKeysWorkWhateverElseIsIncluded) {
    Container c;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(c.read(upperProvider(QStringLiteral("k%1").arg(i))),
                  QStringLiteral("K%1").arg(i));
    }
    EXPECT_EQ(upperProvider.liveMembers(), 100u);
    EXPECT_TRUE(c.exists(upperProvider(QStringLiteral("k7"))));
}
