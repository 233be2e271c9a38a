#pragma once

#include <gtest/gtest.h>

#include "support/demo_server_harness.h"

namespace vorelune::test {

inline const QString kApi = QStringLiteral("/api/vorelune/apps/v2");

// The envelope's data, after checking the status and the envelope itself.
inline Json envelopeData(const HttpReply& reply, int status = 200) {
    EXPECT_EQ(reply.status, status) << reply.body.left(300).toStdString();
    EXPECT_TRUE(reply.header("content-type").startsWith("application/json"))
        << reply.header("content-type").toStdString();
    Json body = reply.json();
    EXPECT_EQ(body["ok"], true) << body.dump();
    EXPECT_TRUE(body.contains("data")) << body.dump();
    return body["data"];
}

// One server, with its own temporary data folder, per test.
class DemoServerTest : public ::testing::Test {
protected:
    DemoServerHarness server_;

    QString dataPath(const QString& name) const { return server_.dataDir() + "/" + name; }
};

}  // namespace vorelune::test
