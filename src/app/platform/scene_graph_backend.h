#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vorelune {

// Which scene graph draws the window. Qt Quick's OpenGL renderer redraws the
// whole window for every change; on a software OpenGL (llvmpipe and the like)
// that costs tens of milliseconds per frame, where Qt Quick's own software
// renderer repaints only the region that changed.
enum class SceneGraphBackend { OpenGL, Software };

// What the choice is made from, gathered by `chooseSceneGraphBackend` and
// kept apart so the decision can be tested.
struct SceneGraphFacts {
    // `--renderer=software|opengl` on the command line, else
    // VORELUNE_RENDERER; anything else is ignored (and reported).
    QString forced;
    // Qt's own variables (QT_QUICK_BACKEND, QSG_RHI_BACKEND) are set: the
    // user already chose, and Qt applies it.
    bool qtVariableSet = false;
    // The windowing platform draws nowhere (offscreen, minimal).
    bool headlessPlatform = false;
    // A DRM device (/dev/dri/card* or renderD*) exists.
    bool gpuDevice = false;
    // GL_RENDERER of a context made for the probe; none when no context
    // could be made. Only asked when the other facts leave the choice open.
    std::optional<QString> glRenderer;
};

struct SceneGraphChoice {
    // None: leave Qt's default alone.
    std::optional<SceneGraphBackend> backend;
    // Why, in one line for the log.
    QString reason;
};

// Whether an OpenGL renderer string names a software implementation.
bool isSoftwareOpenGl(const QString& glRenderer);

// The decision, from the facts; `needsProbe` tells whether it waits for
// `glRenderer` (a GPU device exists and nothing forced the choice).
bool sceneGraphNeedsProbe(const SceneGraphFacts& facts);
SceneGraphChoice decideSceneGraph(const SceneGraphFacts& facts);

// Reads the facts (probing OpenGL only when needed), applies the choice with
// QQuickWindow::setGraphicsApi and logs it once. Call after the application
// object exists and before the first Qt Quick window.
SceneGraphChoice chooseSceneGraphBackend(const QStringList& arguments);

}  // namespace vorelune
