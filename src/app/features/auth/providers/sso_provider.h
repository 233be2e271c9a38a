#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "core/di/notifier.h"
#include "core/di/notifier_provider.h"
#include "core/utils/clock.h"

namespace vorelune {

enum class SsoPhase {
    idle,        // nothing under way
    connecting,  // asking for the authorisation URL and opening the browser
    waiting,     // browser opened, polling the server
    done,        // tokens received and stored
    error,       // stopped with a message
};

// The browser sign-in as the login screen shows it. Immutable.
struct SsoState {
    SsoPhase phase = SsoPhase::idle;
    std::optional<QString> error;

    // Always sets `phase`; the error becomes none with `clearError`, else the
    // given one, else stays.
    SsoState copyWith(SsoPhase nextPhase, std::optional<QString> nextError = std::nullopt,
                      bool clearError = false) const;

    bool busy() const { return phase == SsoPhase::connecting || phase == SsoPhase::waiting; }

    friend bool operator==(const SsoState&, const SsoState&) = default;
};

// Runs the browser sign-in: asks the server for an authorisation URL bound to
// a fresh random state value, opens it in the browser, then polls the server
// with that value until it hands out the session's tokens (or two minutes
// pass). Timers run on clockProvider's clock.
//
// Each flow has a number. A flow ends with "Retour" (reset), its expiry, a
// failure, a new flow or its tokens, and whatever of it is still waiting for
// the server (its start, its polls) is dropped when it answers. The state
// value only goes to the server the flow began with, and the tokens are
// stored as that server's.
class SsoController : public di::Notifier<SsoState> {
public:
    static constexpr std::chrono::milliseconds kPollInterval{2'000};
    static constexpr int kMaxPolls = 60;
    static constexpr int kStateBytes = 24;

    static inline const QString kStartFailed = QStringLiteral("Impossible de démarrer le SSO.");
    static inline const QString kExpired = QStringLiteral("SSO expiré, réessaie.");
    static inline const QString kInsecurePage = QStringLiteral(
        "Le serveur propose une page de connexion non sécurisée (http) : SSO refusé.");

    // The platform name sent with the start: "macos" or "linux".
    static QString platformName();

    SsoState build() override;

    // Begins a flow; ignored while one is connecting or waiting. Never fails:
    // a failure shows as the error phase.
    QCoro::Task<> start();
    // Stops polling, forgets the state value, back to idle.
    void reset();
    // Stops polling.
    void dispose();

    // Polls made for the current flow.
    int pollCount() const { return polls_; }
    bool polling() const { return timer_.isActive(); }
    // Polls still waiting for the server (they overlap when it is slow).
    int pollsUnderWay() const { return pollsUnderWay_; }

    // 24 secure random bytes as 48 lower-case hexadecimal digits.
    QString _generateState() const;

private:
    void startPolling();
    void stopPolling();
    QCoro::Task<> poll();
    // Ends the flow under way (if any) without touching the phase.
    void endFlow();
    void fail(const QString& message);

    Timer timer_;
    // The number of the latest flow; bumped when one begins and when it ends.
    quint64 flow_ = 0;
    // The current flow's state value; none once it has ended.
    std::optional<QString> state_;
    // The server the current flow's state value was given to.
    QUrl flowServer_;
    int polls_ = 0;
    int pollsUnderWay_ = 0;
};

// Kept for the whole run once created, so a sign-in goes on when the login
// screen is left.
extern const di::NotifierProvider<SsoController> ssoProvider;

}  // namespace vorelune
