#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace vorelune::demo {

struct FaultConfig {
    int latencyMs = 0;
    double failRate5xx = 0.0;
    double dropRate = 0.0;
    bool force401Once = false;
    std::vector<std::string> paths;  // empty: every path
    std::uint64_t seed = 0;
};

// Rolls the dice for the transport faults of the command line. Seeded, so a run
// with the same requests in the same order meets the same faults. Thread-safe.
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

private:
    double roll();

    FaultConfig config_;
    std::mutex mutex_;
    std::mt19937_64 dice_;
    std::atomic<bool> forced401Pending_;
};

}  // namespace vorelune::demo
