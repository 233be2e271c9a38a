#include "fault_injector.h"

namespace vorelune::demo {

FaultInjector::FaultInjector(FaultConfig config)
    : config_(std::move(config)), dice_(config_.seed), forced401Pending_(config_.force401Once) {}

bool FaultInjector::appliesTo(const std::string& path) const {
    if (config_.paths.empty()) {
        return true;
    }
    for (const auto& prefix : config_.paths) {
        if (path.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

double FaultInjector::roll() {
    std::lock_guard lock(mutex_);
    return static_cast<double>(dice_() >> 11) * 0x1.0p-53;
}

int FaultInjector::rollGatewayStatus() {
    if (config_.failRate5xx <= 0.0 || roll() >= config_.failRate5xx) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    return 502 + static_cast<int>(dice_() % 3);
}

bool FaultInjector::rollDrop() {
    return config_.dropRate > 0.0 && roll() < config_.dropRate;
}

bool FaultInjector::takeForced401() {
    return forced401Pending_.exchange(false);
}

}  // namespace vorelune::demo
