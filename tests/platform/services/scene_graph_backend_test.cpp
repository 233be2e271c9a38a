/*
 * Feeds sets of machine facts to the scene graph decision and checks its result. Each row runs two
 * steps on the same facts: whether the renderer must be probed, then which backend is chosen. The
 * facts are plain values, so no GPU or OpenGL context is needed to run these tests. A final test
 * looks at the wording of the reason.
 */
#include "platform/scene_graph_backend.h"

#include <gtest/gtest.h>

namespace vorelune {
namespace {

using Backend = std::optional<SceneGraphBackend>;

// An empty backend means that no choice is imposed, which is a different result from Software or
// OpenGL.
struct Case {
    const char* what;
    SceneGraphFacts facts;
    bool probes;
    Backend backend;
};

// A machine with a GPU device. Passing std::nullopt leaves the renderer unknown, as when no
// context could be made.
SceneGraphFacts gpu(std::optional<QString> renderer) {
    SceneGraphFacts facts;
    facts.gpuDevice = true;
    facts.glRenderer = std::move(renderer);
    return facts;
}

// Takes the facts by value, so the caller's set is unchanged and calls can be nested around gpu().
SceneGraphFacts with(SceneGraphFacts facts, const char* forced) {
    facts.forced = QString::fromLatin1(forced);
    return facts;
}

TEST(SceneGraphBackendTest, SoftwareOpenGlGetsTheSoftwareSceneGraphAndARealGpuKeepsOpenGl) {
    // The renderer here is one that would lead to Software, which proves that Qt's variable is
    // weighed before the renderer.
    SceneGraphFacts qtVariable = gpu(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
    qtVariable.qtVariableSet = true;
    SceneGraphFacts headless;
    headless.headlessPlatform = true;

    // The AMD row holds "LLVM 15.0.6" in its renderer name and still expects OpenGL, so matching
    // on "LLVM" alone would misjudge a real GPU. "OpenGL" is forced in mixed case.
    const Case cases[] = {
        {"llvmpipe", gpu(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")), true,
         SceneGraphBackend::Software},
        {"softpipe", gpu(QStringLiteral("softpipe")), true, SceneGraphBackend::Software},
        {"swrast", gpu(QStringLiteral("Mesa DRI swrast")), true, SceneGraphBackend::Software},
        {"Mesa's classic name", gpu(QStringLiteral("Software Rasterizer")), true,
         SceneGraphBackend::Software},
        {"no context", gpu(std::nullopt), true, SceneGraphBackend::Software},
        {"no GPU device", SceneGraphFacts{}, false, SceneGraphBackend::Software},
        {"a real GPU", gpu(QStringLiteral("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)")),
         true, SceneGraphBackend::OpenGL},
        {"Intel", gpu(QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)")), true,
         SceneGraphBackend::OpenGL},
        // The user's word wins, either way, without a probe.
        {"forced software on a GPU", with(gpu(QStringLiteral("AMD Radeon")), "software"), false,
         SceneGraphBackend::Software},
        {"forced OpenGL without a GPU", with(SceneGraphFacts{}, "OpenGL"), false,
         SceneGraphBackend::OpenGL},
        // A word we do not know is ignored: the machine decides.
        {"unknown word", with(gpu(QStringLiteral("llvmpipe")), "vulkan"), true,
         SceneGraphBackend::Software},
        // Qt's own variables and headless platforms are left alone.
        {"Qt's variable", qtVariable, false, std::nullopt},
        {"headless", headless, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sceneGraphNeedsProbe(c.facts), c.probes);
        const SceneGraphChoice choice = decideSceneGraph(c.facts);
        EXPECT_EQ(choice.backend, c.backend);
        // A reason is due even when no backend is chosen.
        EXPECT_FALSE(choice.reason.isEmpty());
    }
}

TEST(SceneGraphBackendTest, TheReasonNamesTheRendererAndAnIgnoredWord) {
    const SceneGraphChoice choice =
        decideSceneGraph(with(gpu(QStringLiteral("llvmpipe (LLVM 15)")), "metal"));
    EXPECT_TRUE(choice.reason.contains(QStringLiteral("llvmpipe (LLVM 15)")))
        << choice.reason.toStdString();
    // The ignored word must appear in quotes, so a user can spot the mistyped setting.
    EXPECT_TRUE(choice.reason.contains(QStringLiteral("\"metal\""))) << choice.reason.toStdString();
}

}  // namespace
}  // namespace vorelune
