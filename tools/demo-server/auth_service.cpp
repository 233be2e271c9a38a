/*
 * Keeps browser sign-ins, access tokens and refresh tokens in three maps under one mutex, and
 * persists the refresh map. startSso registers a state, approveSso or cancelSso settles it, and
 * pollSso collects the tokens; authenticate then checks the access token, and refresh trades the
 * refresh token for a new pair. Public methods that touch the maps take the mutex, while the
 * helpers ending in Locked expect it to be held, as it is not recursive. load replaces the refresh
 * map, so it belongs before the first sign-in.
 */
#include "auth_service.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <vector>

#include "atomic_file.h"

namespace vorelune::demo {

using nlohmann::ordered_json;

std::string sha256Hex(const std::string& data) {
    // fromRawData wraps the caller's bytes without copying them, which is fine here because the
    // hash is finished within this statement.
    QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())),
        QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

std::string randomHex(int bytes) {
    // The generator fills whole 32-bit words, so the count is rounded up and the surplus ignored:
    // 6 bytes need (6 + 3) / 4 = 2 words, of which 6 of the 8 bytes become 12 hex digits.
    std::vector<quint32> words(static_cast<size_t>((bytes + 3) / 4));
    QRandomGenerator::system()->generate(words.begin(), words.end());
    QByteArray raw(reinterpret_cast<const char*>(words.data()), bytes);
    return raw.toHex().toStdString();
}

AuthService::AuthService(AuthConfig config, std::filesystem::path sessionsFile, NowMs now)
    : config_(config),
      sessionsFile_(std::move(sessionsFile)),
      now_(std::move(now)),
      user_{"u-demo", "Camille Démo", "camille@demo.vorelune.test"} {}

bool AuthService::load(std::string* warning) {
    std::lock_guard lock(mutex_);
    auto text = readWholeFile(sessionsFile_);
    if (!text) {
        return true;
    }
    // With exceptions turned off, malformed text yields a discarded value; is_object() is false
    // for it, so it takes the same path as a document of the wrong shape.
    ordered_json doc = ordered_json::parse(*text, nullptr, false);
    bool ok = doc.is_object() && doc.contains("refresh_tokens") && doc["refresh_tokens"].is_array();
    RefreshMap loaded;
    if (ok) {
        for (const auto& entry : doc["refresh_tokens"]) {
            // A missing field reads as null and fails its type check. One bad entry rejects the
            // whole file, so a partial list is not loaded and later saved over the full one.
            if (!entry.is_object() || !entry.value("hash", ordered_json()).is_string() ||
                !entry.value("user_id", ordered_json()).is_string() ||
                !entry.value("session_id", ordered_json()).is_string() ||
                !entry.value("expires_at_ms", ordered_json()).is_number_integer()) {
                ok = false;
                break;
            }
            RefreshRecord record;
            record.userId = entry["user_id"].get<std::string>();
            record.sessionId = entry["session_id"].get<std::string>();
            record.expiresAtMs = entry["expires_at_ms"].get<std::int64_t>();
            // An entry without this field counts as not yet rotated.
            record.rotatedAtMs = entry.value("rotated_at_ms", std::int64_t{0});
            loaded[entry["hash"].get<std::string>()] = record;
        }
    }
    if (!ok) {
        auto moved = moveAside(sessionsFile_);
        *warning = "unreadable sessions file " + sessionsFile_.string() +
                   (moved ? ", moved to " + moved->string() + "; every device signs in again"
                          : " cannot be moved aside");
        return moved.has_value();
    }
    refreshTokens_ = std::move(loaded);
    pruneLocked();
    return true;
}

bool AuthService::isValidState(const std::string& state) {
    static const std::regex form(R"(^[A-Za-z0-9_-]{16,128}$)");
    return std::regex_match(state, form);
}

bool AuthService::startSso(const std::string& state) {
    if (!isValidState(state)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    pruneLocked();
    auto it = ssoStates_.find(state);
    // Starting a pending state again succeeds but keeps its creation time, so repeating the call
    // does not extend the ten minutes.
    if (it != ssoStates_.end()) {
        return it->second.status == SsoStatus::Pending;
    }
    ssoStates_[state] = SsoState{now_(), SsoStatus::Pending, {}};
    return true;
}

bool AuthService::ssoPending(const std::string& state) const {
    std::lock_guard lock(mutex_);
    auto it = ssoStates_.find(state);
    // The age is tested here because this const method does not prune; an expired state may still
    // be in the map.
    return it != ssoStates_.end() && it->second.status == SsoStatus::Pending &&
           now_() - it->second.createdAtMs < kSsoLifetimeMs;
}

AuthService::SsoApproval AuthService::approveSso(const std::string& state) {
    std::lock_guard lock(mutex_);
    pruneLocked();
    auto it = ssoStates_.find(state);
    if (it == ssoStates_.end() || it->second.status != SsoStatus::Pending) {
        return SsoApproval::Unknown;
    }
    // Work on a copy: if the save fails, the map in memory still matches the file and the state
    // stays pending, so the approval can be tried again.
    RefreshMap next = refreshTokens_;
    IssuedTokens tokens = issueLocked(user_.id, "s-" + randomHex(6), next);
    if (!saveLocked(next)) {
        return SsoApproval::WriteFailed;
    }
    refreshTokens_ = std::move(next);
    // The creation time is left alone, so the tokens must be collected within ten minutes of the
    // start, not of the approval.
    it->second.status = SsoStatus::Approved;
    it->second.tokens = std::move(tokens);
    return SsoApproval::Approved;
}

bool AuthService::cancelSso(const std::string& state) {
    std::lock_guard lock(mutex_);
    pruneLocked();
    auto it = ssoStates_.find(state);
    if (it == ssoStates_.end() || it->second.status != SsoStatus::Pending) {
        return false;
    }
    it->second.status = SsoStatus::Cancelled;
    return true;
}

AuthService::SsoPoll AuthService::pollSso(const std::string& state, IssuedTokens* out) {
    std::lock_guard lock(mutex_);
    pruneLocked();
    auto it = ssoStates_.find(state);
    if (it == ssoStates_.end()) {
        return SsoPoll::Unknown;
    }
    switch (it->second.status) {
        case SsoStatus::Pending:
            return SsoPoll::Pending;
        case SsoStatus::Cancelled:
            return SsoPoll::Cancelled;
        case SsoStatus::Approved:
            break;
    }
    *out = std::move(it->second.tokens);
    // Erasing the state makes the handover single-use: a second poll gets Unknown. A cancelled
    // state stays, and keeps answering Cancelled until it is pruned.
    ssoStates_.erase(it);
    return SsoPoll::Ready;
}

AuthService::TokenStatus AuthService::authenticate(const std::string& accessToken,
                                                   Principal* out) const {
    if (accessToken.empty()) {
        return TokenStatus::Missing;
    }
    std::lock_guard lock(mutex_);
    // The map is keyed by digest, so the presented token has to be hashed before the lookup.
    auto it = accessTokens_.find(sha256Hex(accessToken));
    if (it == accessTokens_.end()) {
        return TokenStatus::Unknown;
    }
    const AccessRecord& record = it->second;
    std::int64_t now = now_();
    // The second test can end a token early without changing the announced lifetime. With
    // expireAfterS = 60 and a 600 s lifetime, a token issued at 0 is refused from 60,000 ms on,
    // yet its record stays until 600,000 ms and the answer remains Expired rather than Unknown.
    if (now >= record.expiresAtMs ||
        (config_.expireAfterS > 0 &&
         now - record.issuedAtMs >= std::int64_t{config_.expireAfterS} * 1000)) {
        return TokenStatus::Expired;
    }
    *out = Principal{record.userId, record.sessionId};
    return TokenStatus::Valid;
}

AuthService::RefreshOutcome AuthService::refresh(const std::string& refreshToken,
                                                 IssuedTokens* out) {
    std::lock_guard lock(mutex_);
    pruneLocked();
    auto it = refreshTokens_.find(sha256Hex(refreshToken));
    if (refreshToken.empty() || it == refreshTokens_.end()) {
        return RefreshOutcome::Invalid;
    }
    std::int64_t now = now_();
    RefreshRecord record = it->second;
    if (now >= record.expiresAtMs ||
        (record.rotatedAtMs > 0 && now - record.rotatedAtMs > kRotationGraceMs)) {
        return RefreshOutcome::Invalid;
    }
    RefreshMap next = refreshTokens_;
    // Only the first use stamps the rotation time, so retries cannot prolong the grace period. A
    // token first used at 0 s and retried at 90 s yields another pair, but at 121 s it is refused.
    if (record.rotatedAtMs == 0) {
        next[it->first].rotatedAtMs = now;
    }
    // The session id is carried over, so the new pair still belongs to the same sign-in.
    IssuedTokens tokens = issueLocked(record.userId, record.sessionId, next);
    if (!saveLocked(next)) {
        return RefreshOutcome::WriteFailed;
    }
    refreshTokens_ = std::move(next);
    *out = std::move(tokens);
    return RefreshOutcome::Ok;
}

// Records the access token directly in accessTokens_ but the refresh token in the map passed in,
// which lets the caller save that map before adopting it. The plain tokens exist only in the
// returned value; both maps get digests.
IssuedTokens AuthService::issueLocked(const std::string& userId, const std::string& sessionId,
                                      RefreshMap& refreshTokens) {
    std::int64_t now = now_();
    IssuedTokens tokens;
    tokens.accessToken = "vat_" + randomHex(32);
    tokens.refreshToken = "vrt_" + randomHex(32);
    tokens.expiresIn = config_.accessTtlS;
    accessTokens_[sha256Hex(tokens.accessToken)] =
        AccessRecord{userId, sessionId, now, now + std::int64_t{config_.accessTtlS} * 1000};
    refreshTokens[sha256Hex(tokens.refreshToken)] =
        RefreshRecord{userId, sessionId, now + std::int64_t{config_.refreshTtlS} * 1000, 0};
    return tokens;
}

// Writes the map it is given, not refreshTokens_, so callers can test a new map against the disk
// first. On failure the reason goes to stderr and the caller keeps its old map.
bool AuthService::saveLocked(const RefreshMap& refreshTokens) {
    ordered_json list = ordered_json::array();
    for (const auto& [hash, record] : refreshTokens) {
        list.push_back({{"hash", hash},
                        {"user_id", record.userId},
                        {"session_id", record.sessionId},
                        {"expires_at_ms", record.expiresAtMs},
                        {"rotated_at_ms", record.rotatedAtMs}});
    }
    ordered_json doc = {{"version", 1}, {"refresh_tokens", std::move(list)}};
    std::string error;
    if (!writeFileAtomically(sessionsFile_, doc.dump(2) + "\n", &error)) {
        std::fprintf(stderr, "demo-server: cannot save sessions: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Uses the same limits as refresh: a rotated token is kept at exactly 120,000 ms and dropped one
// millisecond later.
void AuthService::pruneLocked() {
    std::int64_t now = now_();
    std::erase_if(accessTokens_, [now](const auto& e) { return now >= e.second.expiresAtMs; });
    std::erase_if(ssoStates_,
                  [now](const auto& e) { return now - e.second.createdAtMs >= kSsoLifetimeMs; });
    // Dropped refresh tokens leave the file at the next save.
    std::erase_if(refreshTokens_, [now](const auto& e) {
        return now >= e.second.expiresAtMs ||
               (e.second.rotatedAtMs > 0 && now - e.second.rotatedAtMs > kRotationGraceMs);
    });
}

}  // namespace vorelune::demo
