#pragma once

#include <gtest/gtest.h>

#include "support/demo_server_harness.h"

namespace vorelune::test {

// One server, with its own temporary data folder, per test.
class DemoServerTest : public ::testing::Test {
protected:
    DemoServerHarness server_;

    QString dataPath(const QString& name) const { return server_.dataDir() + "/" + name; }
};

}  // namespace vorelune::test
