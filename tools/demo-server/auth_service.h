#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vorelune::demo {

struct DemoUser {
    std::string id;
    std::string displayName;
    std::string email;
};

struct IssuedTokens {
    std::string accessToken;
    std::string refreshToken;
    int expiresIn = 0;  // seconds
};

// Who made a request: the account and the sign-in it came from (one per
// browser sign-in, kept across refreshes), which stands for one device.
struct Principal {
    std::string userId;
    std::string sessionId;
};

struct AuthConfig {
    int accessTtlS = 600;
    int refreshTtlS = 30 * 24 * 3600;
    int expireAfterS = 0;  // fault: access tokens die sooner than announced
};

// Sign-in by browser, bearer tokens and their refresh. Tokens are random and
// are kept only as SHA-256 digests; refresh tokens survive a restart through
// the sessions file, access tokens do not (the client refreshes on 401).
// Thread-safe.
class AuthService {
public:
    using NowMs = std::function<std::int64_t()>;

    AuthService(AuthConfig config, std::filesystem::path sessionsFile, NowMs now);

    // Reads the persisted refresh tokens. An unreadable file is moved aside
    // (`warning` says so); false when even that fails, since the next save
    // would overwrite it.
    bool load(std::string* warning);

    const DemoUser& demoUser() const { return user_; }

    // A state value is 16 to 128 letters, digits, '-' or '_'.
    static bool isValidState(const std::string& state);

    // Registers a pending browser sign-in. False for a malformed state or one
    // that is already finished.
    bool startSso(const std::string& state);
    // True while the state waits for the user in the browser.
    bool ssoPending(const std::string& state) const;

    enum class SsoApproval { Approved, Unknown, WriteFailed };
    SsoApproval approveSso(const std::string& state);
    bool cancelSso(const std::string& state);

    enum class SsoPoll { Pending, Ready, Cancelled, Unknown };
    // Ready hands the tokens out once; the state is forgotten afterwards.
    SsoPoll pollSso(const std::string& state, IssuedTokens* out);

    enum class TokenStatus { Valid, Missing, Unknown, Expired };
    TokenStatus authenticate(const std::string& accessToken, Principal* out) const;

    enum class RefreshOutcome { Ok, Invalid, WriteFailed };
    // Rotates the refresh token. The previous one stays usable for a short
    // grace period so that an answer lost on the way does not end the session.
    RefreshOutcome refresh(const std::string& refreshToken, IssuedTokens* out);

    static constexpr std::int64_t kSsoLifetimeMs = 10 * 60 * 1000;
    static constexpr std::int64_t kRotationGraceMs = 2 * 60 * 1000;

private:
    struct AccessRecord {
        std::string userId;
        std::string sessionId;
        std::int64_t issuedAtMs = 0;
        std::int64_t expiresAtMs = 0;
    };
    struct RefreshRecord {
        std::string userId;
        std::string sessionId;
        std::int64_t expiresAtMs = 0;
        std::int64_t rotatedAtMs = 0;  // 0 while it is the current token
    };
    enum class SsoStatus { Pending, Approved, Cancelled };
    struct SsoState {
        std::int64_t createdAtMs = 0;
        SsoStatus status = SsoStatus::Pending;
        IssuedTokens tokens;
    };
    using RefreshMap = std::map<std::string, RefreshRecord>;

    IssuedTokens issueLocked(const std::string& userId, const std::string& sessionId,
                             RefreshMap& refreshTokens);
    bool saveLocked(const RefreshMap& refreshTokens);
    void pruneLocked();

    AuthConfig config_;
    std::filesystem::path sessionsFile_;
    NowMs now_;
    DemoUser user_;

    mutable std::mutex mutex_;
    std::map<std::string, AccessRecord> accessTokens_;  // by digest
    RefreshMap refreshTokens_;                          // by digest
    std::map<std::string, SsoState> ssoStates_;
};

// Lower-case hexadecimal SHA-256 of `data`.
std::string sha256Hex(const std::string& data);

// `bytes` bytes from the system's secure generator, as hexadecimal.
std::string randomHex(int bytes);

}  // namespace vorelune::demo
