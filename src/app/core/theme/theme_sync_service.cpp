/*
 * Finds a palette by trying the theme endpoint, the bootstrap document, the cached text and the
 * built-in colours in turn. The fetch helpers turn a failed request into an empty optional, so
 * sync only has to test for a value before moving on. A server palette is written to the settings
 * before it is returned. The class methods only pass their shared pointers to the free functions
 * that do the work.
 */
#include "core/theme/theme_sync_service.h"

#include <exception>
#include <utility>

#include "core/api/clients/rest_call.h"
#include "core/http/request_options.h"
#include "core/theme/theme_log.h"

namespace vorelune {

Q_LOGGING_CATEGORY(lcTheme, "vorelune.theme", QtWarningMsg)

namespace {

using Json = nlohmann::json;

// Why a source gave nothing, for the log; never the body.
QString reason(const std::exception_ptr& error) {
    // Rethrowing gives access to the exception's type. `error` must not be null, which holds
    // because fetchBody calls this only after a catch.
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure& failure) {
        return failure.toString();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Parameters are taken by value so that the coroutine owns them across the wait; `path` is still
// needed for the log afterwards.
QCoro::Task<std::optional<Json>> fetchBody(std::shared_ptr<HttpClient> client, QString path) {
    std::exception_ptr error;
    try {
        Json body = co_await rest::fetch(std::move(client), RequestOptions("GET", path));
        co_return body;
    } catch (...) {
        error = std::current_exception();
    }
    qCDebug(lcTheme).noquote() << "no palette from" << path << ":" << reason(error);
    co_return std::nullopt;
}

QCoro::Task<std::optional<ThemePalette>> fetchThemeEndpoint(std::shared_ptr<HttpClient> client) {
    const std::optional<Json> body =
        co_await fetchBody(std::move(client), ThemeSyncService::kThemePath);
    // A body such as [] or null counts as no palette, so sync goes on to the bootstrap document.
    if (!body || !body->is_object()) {
        co_return std::nullopt;
    }
    co_return ThemePalette::fromJson(*body);
}

QCoro::Task<std::optional<ThemePalette>> fetchThemeFromBootstrap(
    std::shared_ptr<HttpClient> client) {
    const std::optional<Json> body =
        co_await fetchBody(std::move(client), ThemeSyncService::kBootstrapPath);
    if (!body || !body->is_object()) {
        co_return std::nullopt;
    }
    const auto theme = body->find("theme");
    // The end test must come first, as the iterator can be dereferenced only if the key was found.
    // {} and {"theme": null} both give nothing.
    if (theme == body->end() || !theme->is_object()) {
        co_return std::nullopt;
    }
    co_return ThemePalette::fromJson(*theme);
}

ThemePalette cachedOrBuiltIn(const SettingsRepository& settings) {
    try {
        const std::optional<QString> cached = settings.themeJson();
        if (!cached || cached->isEmpty()) {
            return ThemePalette::builtIn();
        }
        // With exceptions turned off by the last argument, broken text yields a discarded value.
        // The text [1] parses but is no object, so it also ends in the built-in palette.
        const Json document = Json::parse(cached->toStdString(), nullptr, false);
        if (document.is_discarded() || !document.is_object()) {
            qCDebug(lcTheme) << "cached palette unreadable, using the built-in one";
            return ThemePalette::builtIn();
        }
        return ThemePalette::fromJson(document);
    } catch (const std::exception& error) {
        // A hand-edited store may hold another kind of value under the key.
        qCWarning(lcTheme) << "cached palette unreadable:" << error.what();
        return ThemePalette::builtIn();
    }
}

QCoro::Task<ThemePalette> sync(std::shared_ptr<HttpClient> client,
                               std::shared_ptr<SettingsRepository> settings) {
    // `client` is copied, not moved, because the bootstrap request may still need it.
    std::optional<ThemePalette> palette = co_await fetchThemeEndpoint(client);
    if (!palette) {
        palette = co_await fetchThemeFromBootstrap(client);
    }
    if (!palette) {
        co_return cachedOrBuiltIn(*settings);
    }
    const QString cachedForm = QString::fromStdString(palette->toJson().dump());
    try {
        co_await settings->setThemeJson(cachedForm);
    } catch (const std::exception& error) {
        // The palette is still good for this run; the next start fetches it again.
        qCWarning(lcTheme) << "palette not cached:" << error.what();
    }
    co_return *palette;
}

}  // namespace

ThemeSyncService::ThemeSyncService(std::shared_ptr<HttpClient> client,
                                   std::shared_ptr<SettingsRepository> settings)
    : client_(std::move(client)), settings_(std::move(settings)) {}

QCoro::Task<ThemePalette> ThemeSyncService::syncFromApi() const {
    // The task gets its own copies of both pointers and does not use `this` once started.
    return sync(client_, settings_);
}

ThemePalette ThemeSyncService::loadCachedOrFallback() const {
    return cachedOrBuiltIn(*settings_);
}

QCoro::Task<std::optional<ThemePalette>> ThemeSyncService::_fetchThemeEndpoint() const {
    return fetchThemeEndpoint(client_);
}

QCoro::Task<std::optional<ThemePalette>> ThemeSyncService::_fetchThemeFromBootstrap() const {
    return fetchThemeFromBootstrap(client_);
}

}  // namespace vorelune
