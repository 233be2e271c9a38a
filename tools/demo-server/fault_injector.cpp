/*
 * Decides which requests meet a simulated fault, from two sources: rates rolled on a seeded
 * generator, and armed rules matched by path prefix. In take, the oldest matching rule of a phase
 * wins and is counted. One mutex guards the generator and the rule list, while the single forced
 * 401 sits in an atomic of its own.
 */
#include "fault_injector.h"

namespace vorelune::demo {

FaultInjector::FaultInjector(FaultConfig config)
    : config_(std::move(config)), dice_(config_.seed), forced401Pending_(config_.force401Once) {
    for (auto& rule : config_.rules) {
        addRule(rule);
    }
}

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
    // The top 53 bits of the draw, scaled by 2^-53, give a value from 0 up to but not including 1.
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

int FaultInjector::addRule(FaultRule rule) {
    std::lock_guard lock(mutex_);
    rule.id = nextRuleId_++;
    rules_.push_back(rule);
    return rule.id;
}

void FaultInjector::clearRules() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::vector<FaultRule> FaultInjector::rules() const {
    std::lock_guard lock(mutex_);
    return rules_;
}

bool FaultInjector::matches(const FaultRule& rule, const std::string& path) {
    return path.compare(0, rule.pathPrefix.size(), rule.pathPrefix) == 0;
}

void FaultInjector::countLocked(std::vector<FaultRule>::iterator rule) {
    // Removes a rule on its last use; one armed with 0 or less isn't counted and stays until
    // cleared. The caller holds mutex_ and must not use the iterator afterwards.
    if (rule->remaining > 0 && --rule->remaining == 0) {
        rules_.erase(rule);
    }
}

int FaultInjector::takeLatencyMs(const std::string& path) {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (size_t i = 0; i < rules_.size();) {
        auto rule = rules_.begin() + static_cast<std::ptrdiff_t>(i);
        if (rule->kind != FaultRule::Kind::Latency || !matches(*rule, path)) {
            ++i;
            continue;
        }
        total += rule->latencyMs;
        // Noted before the count: when a rule is erased, the next one slides into index i and must
        // not be skipped.
        bool last = rule->remaining == 1;
        countLocked(rule);
        i += last ? 0 : 1;
    }
    return total;
}

std::optional<FaultRule> FaultInjector::take(const std::string& path, Phase phase) {
    auto inPhase = [phase](const FaultRule& r) {
        switch (r.kind) {
            case FaultRule::Kind::Status:
                // A 503 matches Gateway and a 500 matches Server. The last test keeps the 500 from
                // matching Transport as well.
                return (r.status >= 502) == (phase == Phase::Gateway) && phase != Phase::Transport;
            case FaultRule::Kind::Feature:
            case FaultRule::Kind::Malformed:
                return phase == Phase::Server;
            case FaultRule::Kind::Drop:
                return phase == Phase::Transport;
            case FaultRule::Kind::Latency:
                return false;
        }
        return false;
    };
    std::lock_guard lock(mutex_);
    for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
        if (inPhase(*rule) && matches(*rule, path)) {
            // Copied first, since countLocked may erase the element.
            FaultRule taken = *rule;
            countLocked(rule);
            return taken;
        }
    }
    return std::nullopt;
}

}  // namespace vorelune::demo
