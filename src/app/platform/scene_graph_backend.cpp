/*
 * Chooses the renderer Qt Quick draws with at start-up. chooseSceneGraphBackend gathers the facts,
 * asks OpenGL for its renderer name only when the other facts leave the choice open, and hands the
 * result to decideSceneGraph, which reads nothing but its argument. The two tests must stay in
 * step: wherever sceneGraphNeedsProbe is false, decideSceneGraph has to return before it looks at
 * glRenderer, or a probe that was skipped would be logged as a missing context.
 */
#include "platform/scene_graph_backend.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vorelune {

Q_LOGGING_CATEGORY(lcRender, "vorelune.render", QtInfoMsg)

namespace {

const QString kSwitch = QStringLiteral("--renderer=");

std::optional<SceneGraphBackend> parseForced(const QString& value) {
    // " OpenGL " is accepted as opengl; an empty or unknown value gives none, which callers treat
    // as not forced.
    const QString v = value.trimmed().toLower();
    if (v == u"software") {
        return SceneGraphBackend::Software;
    }
    if (v == u"opengl") {
        return SceneGraphBackend::OpenGL;
    }
    return std::nullopt;
}

QString forcedFrom(const QStringList& arguments) {
    // The first matching switch wins whatever its value, so "--renderer=" or an unknown name still
    // hides VORELUNE_RENDERER.
    for (const QString& argument : arguments) {
        if (argument.startsWith(kSwitch)) {
            return argument.mid(kSwitch.size());
        }
    }
    return qEnvironmentVariable("VORELUNE_RENDERER");
}

bool hasGpuDevice() {
    const QDir dri(QStringLiteral("/dev/dri"));
    // Device nodes are neither regular files nor folders, so entryList needs QDir::System to list
    // them. A missing /dev/dri gives an empty list, hence false.
    return !dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System)
                .isEmpty();
}

// GL_RENDERER of a throwaway context; none when the platform gives no context.
std::optional<QString> probeGlRenderer() {
    QOpenGLContext context;
    if (!context.create()) {
        return std::nullopt;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        return std::nullopt;
    }
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // The string belongs to the GL, so it is copied while the context is still current. A null
    // name becomes an empty string, not none: a context did exist, and decideSceneGraph then picks
    // OpenGL.
    QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool isSoftwareOpenGl(const QString& glRenderer) {
    static const QStringList kSoftware = {
        QStringLiteral("llvmpipe"),
        QStringLiteral("softpipe"),
        QStringLiteral("swrast"),
        QStringLiteral("software rasterizer"),
    };
    for (const QString& name : kSoftware) {
        if (glRenderer.contains(name, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool sceneGraphNeedsProbe(const SceneGraphFacts& facts) {
    return !facts.qtVariableSet && !facts.headlessPlatform && !parseForced(facts.forced) &&
           facts.gpuDevice;
}

SceneGraphChoice decideSceneGraph(const SceneGraphFacts& facts) {
    // Qt's variables outrank even the switch: with QSG_RHI_BACKEND set, --renderer=software
    // changes nothing.
    if (facts.qtVariableSet) {
        return {std::nullopt, QStringLiteral("left to Qt's QT_QUICK_BACKEND / QSG_RHI_BACKEND")};
    }
    if (const auto forced = parseForced(facts.forced)) {
        return {forced, QStringLiteral("forced")};
    }
    // An accepted value has already returned, so non-empty text here was not understood. With
    // "vulkan" and no GPU the log reads: no GPU device ("vulkan" is not software or opengl).
    const QString ignored =
        facts.forced.isEmpty()
            ? QString()
            : QStringLiteral(" (\"%1\" is not software or opengl)").arg(facts.forced);
    if (facts.headlessPlatform) {
        return {std::nullopt, QStringLiteral("the platform draws nowhere") + ignored};
    }
    if (!facts.gpuDevice) {
        return {SceneGraphBackend::Software, QStringLiteral("no GPU device") + ignored};
    }
    if (!facts.glRenderer) {
        return {SceneGraphBackend::Software, QStringLiteral("no OpenGL context") + ignored};
    }
    if (isSoftwareOpenGl(*facts.glRenderer)) {
        return {SceneGraphBackend::Software,
                QStringLiteral("OpenGL is %1, a software one").arg(*facts.glRenderer) + ignored};
    }
    return {SceneGraphBackend::OpenGL,
            QStringLiteral("OpenGL is %1").arg(*facts.glRenderer) + ignored};
}

SceneGraphChoice chooseSceneGraphBackend(const QStringList& arguments) {
    SceneGraphFacts facts;
    facts.forced = forcedFrom(arguments);
    facts.qtVariableSet = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
                          qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    // The application object fills in this name, so it must exist by now.
    const QString platform = QGuiApplication::platformName();
    facts.headlessPlatform = platform == u"offscreen" || platform == u"minimal";
    facts.gpuDevice = hasGpuDevice();
    if (sceneGraphNeedsProbe(facts)) {
        facts.glRenderer = probeGlRenderer();
    }
    const SceneGraphChoice choice = decideSceneGraph(facts);
    // Without a backend the call is skipped, which leaves Qt's variables or default in force.
    if (choice.backend) {
        QQuickWindow::setGraphicsApi(*choice.backend == SceneGraphBackend::Software
                                         ? QSGRendererInterface::Software
                                         : QSGRendererInterface::OpenGL);
    }
    const QString name = !choice.backend ? QStringLiteral("Qt's default")
                         : *choice.backend == SceneGraphBackend::Software
                             ? QStringLiteral("software")
                             : QStringLiteral("OpenGL");
    qCInfo(lcRender).noquote() << "scene graph:" << name << "-" << choice.reason;
    return choice;
}

}  // namespace vorelune
