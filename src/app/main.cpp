#include "main.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickStyle>
#include <clocale>
#include <cstdio>
#include <functional>

#include "app.h"
#include "core/audio/audio_handler_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/theme/theme_provider.h"
#include "platform/file_locations.h"
#include "platform/image_disk_cache.h"
#include "platform/plugins.h"
#include "platform/preferences_service.h"
#include "platform/url_launcher.h"
#include "platform/view_controller.h"
#include "platform/window_manager.h"
#include "shared/theme/theme_state.h"

namespace vorelune {

namespace {

constexpr int kImageCacheMaxEntries = 800;
constexpr qint64 kImageCacheMaxBytes = 268'435'456;  // 256 MiB

// What start-up creates and the program keeps until it ends; the view
// controller owns it.
class AppRuntime : public QObject {
public:
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<VoreluneAudioHandler> audioHandler;
    std::shared_ptr<SettingsRepository> settings;
    std::unique_ptr<di::Container> container;
    std::unique_ptr<VoreluneApp> root;

    ~AppRuntime() override {
        // The root's subscriptions go before the container, the container's
        // values before the services it was given.
        root.reset();
        container.reset();
    }
};

}  // namespace

QStringList registerPlatformPlugins(PluginRegistry& registry) {
    QStringList failed;
    auto attempt = [&failed](const char* plugin, const std::function<void()>& bind) {
        try {
            bind();
        } catch (const std::exception& error) {
            failed.append(QString::fromLatin1(plugin));
            std::fprintf(stderr,
                         "Plugin %s threw an error: %s. The app may not work as expected until "
                         "you remove this plugin.\n",
                         plugin, error.what());
        }
    };
    attempt("FileLocationsPlugin", [] { FileLocations::resolve(); });
    attempt(qUtf8Printable(plugins::kPreferences),
            [&] { registry.service<PreferencesService>(plugins::kPreferences); });
    attempt(qUtf8Printable(plugins::kImageStore),
            [&] { registry.service<ImageDiskCache>(plugins::kImageStore); });
    attempt(qUtf8Printable(plugins::kUrlLauncher),
            [&] { registry.service<UrlLauncher>(plugins::kUrlLauncher); });
    return failed;
}

QCoro::Task<> appMain(ViewController& controller) {
    QPointer<ViewController> guard(&controller);
    registerPlatformPlugins(controller.registry());

    // 1. The toolkit: style before any control is loaded; mpv and number
    //    formatting need the C numeric locale.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    std::setlocale(LC_NUMERIC, "C");

    // 2. Decoded cover art kept in memory.
    controller.imageCache().setLimits(kImageCacheMaxEntries, kImageCacheMaxBytes);

    // 3. The window, each step awaited before the next.
    auto& windows = controller.registry().service<WindowManager>(plugins::kWindowManager);
    co_await windows.ensureInitialized();
    co_await windows.waitUntilReadyToShow();
    co_await windows.show();
    if (!guard) {
        co_return;
    }

    auto runtime = std::make_unique<AppRuntime>();

    // 4. Playback exists before anything can ask for it.
    runtime->audioHandler = std::make_shared<VoreluneAudioHandler>();

    // 5-6. Every stored value is in memory before the container exists.
    auto& preferences = controller.registry().service<PreferencesService>(plugins::kPreferences);
    PreferencesStore* store = co_await preferences.instance(runtime->clock.get());
    if (!guard) {
        co_return;
    }
    runtime->settings = std::make_shared<SettingsRepository>(*store, *runtime->clock);

    // 7. The container, with exactly these two fixed values.
    runtime->container = std::make_unique<di::Container>(std::vector<di::Override>{
        di::overrideWithValue(audioHandlerProvider, runtime->audioHandler),
        di::overrideWithValue(settingsRepositoryProvider, runtime->settings),
    });

    // 8. The root view.
    runtime->root = std::make_unique<VoreluneApp>(*runtime->container);
    QQmlComponent component(&controller.engine(),
                            ViewController::viewUrl(QStringLiteral("VoreluneAppView")));
    // Qt 6.4 crashes creating from a component that failed to load: the
    // failure is reported here instead.
    if (!component.isReady()) {
        throw std::runtime_error("the root view could not be loaded: " +
                                 component.errorString().toStdString());
    }
    QObject* view = component.createWithInitialProperties(
        {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(runtime->root.get()))},
         {QStringLiteral("parent"), QVariant::fromValue(controller.contentItem())}});
    auto* item = qobject_cast<QQuickItem*>(view);
    if (!item) {
        delete view;
        throw std::runtime_error("the root view could not be created: " +
                                 component.errorString().toStdString());
    }
    // Only now: looking the Theme singleton up before the engine has imported
    // the module leaves the module's C++ types unknown to the views.
    runtime->root->bindTheme(ThemeState::of(controller.engine()));
    di::Container* container = runtime->container.get();
    controller.setApp(std::move(runtime), item);

    // The cached palette replaces the built-in one once the first frame is
    // out, so that reading it never delays the window.
    auto initFromCache = [container] {
        container->read(themeControllerProvider.notifier()).initFromCache();
    };
    if (QQuickWindow* window = controller.window()) {
        QObject::connect(window, &QQuickWindow::frameSwapped, controller.app(), initFromCache,
                         Qt::SingleShotConnection);
    } else {
        QMetaObject::invokeMethod(controller.app(), initFromCache, Qt::QueuedConnection);
    }
}

void startApp(ViewController& controller) {
    [](QPointer<ViewController> guard) -> QCoro::Task<> {
        try {
            co_await appMain(*guard);
        } catch (const std::exception& error) {
            if (guard) {
                guard->fail(QString::fromUtf8(error.what()));
            }
        }
    }(&controller);
}

}  // namespace vorelune
