#include "main.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QStandardPaths>
#include <clocale>

#include "app.h"
#include "app_screens.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/cast/cast_client.h"
#include "core/images/cover_image_cache.h"
#include "core/session/bearer_rule.h"
#include "core/settings/settings_repository_provider.h"
#include "core/theme/theme_provider.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_launcher.h"
#include "features/cast/presentation/cast_sheet_model.h"
#include "features/player/presentation/desktop_controls_bridge.h"
#include "features/player/providers/player_volume.h"
#include "platform/cast/google_cast_service.h"
#include "platform/cover_image_provider.h"
#include "platform/cover_network_cache.h"
#include "platform/mpris/mpris_art.h"
#include "platform/mpris/mpris_service.h"
#include "platform/mpv_audio_engine.h"
#include "platform/plugins.h"
#include "platform/preferences_service.h"
#include "platform/view_controller.h"
#include "platform/window_manager.h"
#include "shared/theme/theme_state.h"
#include "shared/views/tinted_image_provider.h"
#include "shared/views/track_artwork_context.h"
#include "shared/views/view_url.h"

namespace vorelune {

namespace {

constexpr int kImageCacheMaxEntries = 800;
constexpr qint64 kImageCacheMaxBytes = 268'435'456;  // 256 MiB

// What start-up creates and the program keeps until it ends; the view
// controller owns it.
class AppRuntime : public QObject {
public:
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    // The shuffle order's generator, shared by the handler and the container.
    std::shared_ptr<SeededUniformRandom> random = std::make_shared<SeededUniformRandom>();
    std::shared_ptr<VoreluneAudioHandler> audioHandler;
    std::shared_ptr<SettingsRepository> settings;
    std::unique_ptr<di::Container> container;
    std::unique_ptr<VoreluneApp> root;
    // None without a session bus.
    std::unique_ptr<MprisService> mediaControls;
    std::unique_ptr<DesktopControlsBridge> desktopControls;

    ~AppRuntime() override {
        // The root's subscriptions go before the container, the container's
        // values before the services it was given.
        desktopControls.reset();
        mediaControls.reset();
        root.reset();
        container.reset();
    }
};

// The platform services the app reaches through the container. The registry
// owns them and outlives the container; a plug-in that failed to register
// (already reported) leaves its provider to fail on first use.
std::vector<di::Override> platformOverrides(const PluginRegistry& registry) {
    std::vector<di::Override> overrides;
    if (auto* launcher = registry.find<UrlLauncher>(plugins::kUrlLauncher)) {
        overrides.push_back(di::overrideWithValue(
            urlLauncherProvider, std::shared_ptr<UrlLauncher>(launcher, [](UrlLauncher*) {})));
    }
    if (auto* covers = registry.find<CoverImageCache>(plugins::kCoverImages)) {
        overrides.push_back(di::overrideWithValue(
            coverImageCacheProvider,
            std::shared_ptr<CoverImageCache>(covers, [](CoverImageCache*) {})));
    }
    if (auto* cast = registry.find<GoogleCastServiceFactory>(plugins::kCast)) {
        overrides.push_back(di::overrideWithValue(
            castServiceFactoryProvider,
            std::shared_ptr<CastServiceFactory>(cast, [](CastServiceFactory*) {})));
    }
    return overrides;
}

// Covers for the desktop's media controls, as local files: fetched through the
// cover cache with the same bearer rule as the views, written under the cache
// folder.
DesktopControlsBridge::ArtFiles desktopArtFiles(di::Container& container,
                                                std::shared_ptr<SettingsRepository> settings) {
    std::shared_ptr<CoverImageCache> covers;
    try {
        covers = container.read(coverImageCacheProvider);
    } catch (const std::exception&) {
        return {};
    }
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/mpris");
    CoverHeadersRule headers = sessionHeadersRule(std::move(settings));
    return [covers, headers, directory](QUrl url) {
        return coverAsLocalFile(covers, headers, directory, std::move(url));
    };
}

}  // namespace

QCoro::Task<> appMain(ViewController& controller) {
    QPointer<ViewController> guard(&controller);

    // 1. The toolkit: style before any control is loaded; mpv and number
    //    formatting need the C numeric locale. The views draw the bundled
    //    images through the tinted image provider.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    std::setlocale(LC_NUMERIC, "C");
    TintedImageProvider::install(controller.engine());
    if (QQuickWindow* window = controller.window()) {
        window->setIcon(QIcon(QPixmap::fromImage(
            TintedImageProvider::tinted(QStringLiteral("logo"), QColor(0xA7, 0x8B, 0xFA)))));
    }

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
    runtime->audioHandler = std::make_shared<VoreluneAudioHandler>(
        std::make_unique<MpvAudioEngine>(), runtime->clock, runtime->random);

    // 5-6. Every stored value is in memory before the container exists.
    auto& preferences = controller.registry().service<PreferencesService>(plugins::kPreferences);
    PreferencesStore* store = co_await preferences.instance(runtime->clock.get());
    if (!guard) {
        co_return;
    }
    runtime->settings = std::make_shared<SettingsRepository>(*store, *runtime->clock);

    // 7. The container: the two fixed values first, in this order, then the
    //    clock the settings already run on and the platform services, so that
    //    each exists once.
    std::vector<di::Override> overrides{
        di::overrideWithValue(audioHandlerProvider, runtime->audioHandler),
        di::overrideWithValue(settingsRepositoryProvider, runtime->settings),
        di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(runtime->clock)),
        di::overrideWithValue(uniformRandomProvider,
                              std::shared_ptr<UniformRandom>(runtime->random)),
    };
    for (auto& service : platformOverrides(controller.registry())) {
        overrides.push_back(std::move(service));
    }
    // The player screens cast through the Google Cast controller.
    overrides.push_back(googleCastRouteOverride());
    runtime->container = std::make_unique<di::Container>(std::move(overrides));
    // The stored volume holds before anything can play.
    runtime->container->read(playerVolumeProvider);

    // Covers: the views ask the platform's cache through the image provider;
    // decoded images go to the window's image cache, and the bearer follows
    // the same rule as streams, read at each request.
    if (auto* covers = controller.registry().find<NetworkCoverImageCache>(plugins::kCoverImages)) {
        covers->setMemoryCache(&controller.imageCache());
        CoverImageProvider::install(controller.engine(), covers,
                                    sessionHeadersRule(runtime->settings));
        TrackArtworkContext::bind(controller.engine(), *runtime->container);
    }

    // 8. The root view, over every feature's screens.
    runtime->root = std::make_unique<VoreluneApp>(*runtime->container, appScreens());
    QQmlComponent component(&controller.engine(), viewUrl(QStringLiteral("VoreluneAppView")));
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
    // The desktop's media controls, where there is a session bus.
    runtime->mediaControls = MprisService::create(QDBusConnection::sessionBus());
    if (runtime->mediaControls) {
        QPointer<QQuickWindow> window = controller.window();
        runtime->desktopControls = std::make_unique<DesktopControlsBridge>(
            *runtime->container, *runtime->mediaControls,
            [window] {
                if (window) {
                    window->show();
                    window->raise();
                    window->requestActivate();
                }
            },
            [window] {
                if (window) {
                    window->close();
                } else {
                    QCoreApplication::quit();
                }
            },
            desktopArtFiles(*runtime->container, runtime->settings));
    }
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
