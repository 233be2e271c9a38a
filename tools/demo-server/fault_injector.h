#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server_options.h"

namespace vorelune::demo {

struct FaultConfig {
    int latencyMs = 0;
    double failRate5xx = 0.0;
    double dropRate = 0.0;
    bool force401Once = false;
    std::vector<std::string> paths;  // empty: every path
    std::uint64_t seed = 0;
    std::vector<FaultRule> rules;
};

// Rolls the dice for the transport faults of the command line (seeded, so a run
// with the same requests in the same order meets the same faults) and keeps the
// armed fault rules, which the admin endpoint can change at run time.
// Thread-safe.
class FaultInjector {
public:
    explicit FaultInjector(FaultConfig config);

    bool appliesTo(const std::string& path) const;
    int latencyMs() const { return config_.latencyMs; }
    // 502, 503 or 504 for the share of requests asked for; 0 otherwise.
    int rollGatewayStatus();
    bool rollDrop();
    // True for the first caller only.
    bool takeForced401();

    // Arms a rule; its id.
    int addRule(FaultRule rule);
    void clearRules();
    std::vector<FaultRule> rules() const;

    // The phases in which a request meets the rules: before the bearer check
    // (what a gateway in front of the server does), after it (what the server
    // itself answers) and once the answer is written (a connection dropped on
    // the way).
    enum class Phase { Gateway, Server, Transport };
    // The total latency of the latency rules that match, each of them counted.
    int takeLatencyMs(const std::string& path);
    // The first rule of the phase that matches, counted; nothing when none does.
    std::optional<FaultRule> take(const std::string& path, Phase phase);

private:
    double roll();
    static bool matches(const FaultRule& rule, const std::string& path);
    void countLocked(std::vector<FaultRule>::iterator rule);

    FaultConfig config_;
    mutable std::mutex mutex_;
    std::mt19937_64 dice_;
    std::atomic<bool> forced401Pending_;
    std::vector<FaultRule> rules_;  // guarded by mutex_
    int nextRuleId_ = 1;
};

}  // namespace vorelune::demo
