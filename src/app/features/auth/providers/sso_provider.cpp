#include "features/auth/providers/sso_provider.h"

#include <QLoggingCategory>
#include <QUrl>
#include <exception>
#include <memory>
#include <utility>

#include "core/api/http_client_provider.h"
#include "core/di/container.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_launcher.h"
#include "core/utils/url_origin.h"
#include "features/auth/data/sso_repository.h"
#include "features/bootstrap/providers/bootstrap_provider.h"

namespace vorelune {

namespace {

// Never carries the state value, a token or the authorisation URL.
Q_LOGGING_CATEGORY(lcSso, "vorelune.sso", QtWarningMsg)

// Why a start failed, for the log only: the user sees one message for all.
struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The one start failure the user is told about: the sign-in page is not
// safe to open.
struct InsecurePage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool isHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

}  // namespace

const di::NotifierProvider<SsoController> ssoProvider{{.name = "ssoProvider"}};

SsoState SsoState::copyWith(SsoPhase nextPhase, std::optional<QString> nextError,
                            bool clearError) const {
    SsoState next;
    next.phase = nextPhase;
    if (clearError) {
        next.error.reset();
    } else {
        next.error = nextError ? std::move(nextError) : error;
    }
    return next;
}

QString SsoController::platformName() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

SsoState SsoController::build() {
    ref().onDispose([this] { stopPolling(); });
    return SsoState{};
}

QString SsoController::_generateState() const {
    const QByteArray bytes = ref().read(secureRandomProvider)->bytes(kStateBytes);
    return QString::fromLatin1(bytes.toHex());
}

QCoro::Task<> SsoController::start() {
    if (state().busy()) {
        co_return;
    }
    const di::Alive alive = this->alive();
    endFlow();
    const quint64 flow = flow_;
    const QString flowState = _generateState();
    state_ = flowState;
    polls_ = 0;
    setState(state().copyWith(SsoPhase::connecting, std::nullopt, true));
    // The flow is still this one: not reset nor replaced while it waited.
    auto current = [this, alive, flow] { return alive && flow_ == flow; };
    try {
        const std::shared_ptr<SsoRepository> repository = ref().read(ssoRepositoryProvider);
        const std::shared_ptr<UrlLauncher> launcher = ref().read(urlLauncherProvider);
        const QUrl server = repository->serverUrl();
        flowServer_ = server;
        const std::optional<QString> url = co_await repository->start(flowState, platformName());
        if (!current()) {
            co_return;
        }
        if (!url || url->isEmpty()) {
            throw StartError("SSO indisponible sur ce serveur");
        }
        const QUrl uri(*url, QUrl::StrictMode);
        // Only a web page goes to the browser: another scheme could start any
        // handler of the system with what the server sent.
        if (!uri.isValid() || !isHttpUrl(uri)) {
            throw StartError("URL SSO invalide");
        }
        // A server reached over TLS that sends the user's password page over
        // plain http has been tampered with or is misconfigured.
        if (isHttps(server) && !isHttps(uri)) {
            throw InsecurePage("page SSO en http pour un serveur en https");
        }
        // Whether the browser really opened cannot be known: the user sees
        // the waiting state and may go back.
        co_await launcher->launch(uri);
        if (!current()) {
            co_return;
        }
        setState(state().copyWith(SsoPhase::waiting));
        startPolling();
    } catch (const InsecurePage& error) {
        if (current()) {
            qCInfo(lcSso) << "sign-in refused:" << error.what();
            fail(kInsecurePage);
        }
    } catch (const std::exception& error) {
        if (current()) {
            qCInfo(lcSso) << "sign-in could not start:" << error.what();
            fail(kStartFailed);
        }
    } catch (...) {
        if (current()) {
            fail(kStartFailed);
        }
    }
}

void SsoController::endFlow() {
    ++flow_;
    stopPolling();
    state_.reset();
}

void SsoController::fail(const QString& message) {
    endFlow();
    setState(state().copyWith(SsoPhase::error, message));
}

void SsoController::reset() {
    endFlow();
    setState(SsoState{});
}

void SsoController::dispose() {
    stopPolling();
}

void SsoController::startPolling() {
    timer_ = ref().read(clockProvider)->periodic(kPollInterval, [this] { poll(); });
}

void SsoController::stopPolling() {
    timer_.cancel();
}

QCoro::Task<> SsoController::poll() {
    if (!state_) {
        co_return;
    }
    ++polls_;
    if (polls_ > kMaxPolls) {
        qCInfo(lcSso) << "sign-in not approved in time";
        fail(kExpired);
        co_return;
    }
    const di::Alive alive = this->alive();
    // The flow this poll belongs to; its answer counts only while that flow
    // is still under way.
    const quint64 flow = flow_;
    const QString flowState = *state_;
    const QUrl server = flowServer_;
    // Polls overlap when the server is slow; each one ends on its own.
    std::optional<AuthSessionTokens> tokens;
    bool serverChanged = false;
    ++pollsUnderWay_;
    try {
        const std::shared_ptr<SsoRepository> repository = ref().read(ssoRepositoryProvider);
        // The state value is never handed to another server than the one the
        // flow began with (the address may have changed since).
        serverChanged = !sameOrigin(repository->serverUrl(), server);
        if (!serverChanged) {
            std::optional<AuthSessionTokens> answer = co_await repository->getTokens(flowState);
            if (alive) {
                serverChanged = !sameOrigin(ref().read(ssoRepositoryProvider)->serverUrl(), server);
                if (!serverChanged) {
                    tokens = std::move(answer);
                }
            }
        }
    } catch (const std::exception& error) {
        qCDebug(lcSso) << "sign-in status poll failed:" << error.what();
    } catch (...) {
        qCDebug(lcSso) << "sign-in status poll failed";
    }
    if (alive) {
        --pollsUnderWay_;
    }
    // "Retour", the expiry, a new flow, or another poll of this flow that got
    // the tokens first: the answer belongs to a flow that is over.
    if (!alive || flow_ != flow) {
        co_return;
    }
    if (serverChanged) {
        qCInfo(lcSso) << "the server address changed during the sign-in";
        fail(kExpired);
        co_return;
    }
    if (!tokens) {
        co_return;
    }
    endFlow();
    di::Container& container = ref().container();
    try {
        const std::shared_ptr<SettingsRepository> settings =
            container.read(settingsRepositoryProvider);
        co_await settings->setAuthSession(server, tokens->accessToken(), tokens->expiresIn(),
                                          tokens->refreshToken());
    } catch (const std::exception& error) {
        qCWarning(lcSso) << "the new session could not be stored:" << error.what();
        if (alive) {
            fail(kStartFailed);
        }
        co_return;
    }
    if (!alive) {
        co_return;
    }
    // Only now that the session is stored: the rebuilt client and router
    // must see it.
    container.invalidate(httpClientProvider);
    container.invalidate(authTokenProvider);
    container.invalidate(bootstrapProvider);
    container.read(requireLoginProvider.notifier()).setState(false);
    setState(state().copyWith(SsoPhase::done, std::nullopt, true));
}

}  // namespace vorelune
