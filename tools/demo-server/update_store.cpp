/*
 * Answers update checks and holds the one file they announce. The constructor generates that file
 * and its digest once; a check then compares the caller's version with the configured one and
 * returns a status with a JSON body. Configured errors and faults alter the answers only, while
 * the stored bytes and digest stay as they were built.
 */
#include "update_store.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "auth_service.h"

namespace vorelune::demo {

namespace {

// Splits on dots, so "0.2.0-beta" gives 0, 2, 0, the last part not being purely digits.
std::vector<long> parts(const std::string& version) {
    std::vector<long> out;
    std::stringstream in(version);
    std::string part;
    while (std::getline(in, part, '.')) {
        // At most 8 digits are accepted, which fits even a 32-bit long, so std::stol cannot throw.
        bool numeric =
            !part.empty() && part.size() < 9 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        out.push_back(numeric ? std::stol(part) : 0);
    }
    return out;
}

Json storeError(const std::string& code, const std::string& message) {
    return {{"error", {{"code", code}, {"message", message}}}};
}

}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
    std::vector<long> x = parts(a);
    std::vector<long> y = parts(b);
    // The shorter version is padded with zeros, which makes "1.2" equal to "1.2.0". Comparing
    // numbers and not text puts "0.10.0" after "0.9.0".
    size_t n = std::max(x.size(), y.size());
    x.resize(n, 0);
    y.resize(n, 0);
    return x < y ? -1 : (x > y ? 1 : 0);
}

UpdateStore::UpdateStore(UpdateConfig config) : config_(std::move(config)) {
    fileName_ = "Vorelune-" + config_.version + "-demo.txt";
    // About 160 KiB, so that a download shows some progress.
    std::string text = "Vorelune " + config_.version +
                       " : artefact de démonstration du serveur local.\n"
                       "Ce fichier ne contient aucun programme ; il sert à montrer le "
                       "téléchargement et la vérification SHA-256.\n\n";
    for (int line = 1; line <= 4000; ++line) {
        text +=
            "Ligne " + std::to_string(line) + " : la musique continue, " + config_.version + ".\n";
    }
    bytes_ = std::move(text);
    // The digest must be taken after the last change to the bytes, or an honest download would
    // fail its check.
    sha256_ = sha256Hex(bytes_);
}

UpdateStore::Answer UpdateStore::check(const UpdateQuery& query) const {
    // A configured error comes before validation, so even an incomplete query receives it.
    if (!config_.errorCode.empty()) {
        const std::string& code = config_.errorCode;
        if (code == "invalid_parameters") {
            return {400, storeError(code, "The update request is invalid.")};
        }
        if (code == "not_found") {
            return {404, storeError(code, "No such application.")};
        }
        if (code == "rate_limited") {
            return {429, storeError(code, "Too many checks, try again later.")};
        }
        // Any other code is passed through with status 500.
        return {500, storeError(code, "Le Store de démonstration est en panne.")};
    }
    if (query.currentVersion.empty() || query.platform.empty() || query.arch.empty() ||
        query.channel.empty()) {
        return {400, storeError("invalid_parameters",
                                "current_version, platform, arch and channel are required.")};
    }
    if (query.channel != "stable" && query.channel != "beta") {
        return {400, storeError("invalid_parameters", "Unknown channel.")};
    }
    // An equal or newer client is told that nothing is available: with 0.2.0 configured, 0.2.0 and
    // 0.3.0 get this answer, while 0.1.9 gets the artefact.
    if (config_.noUpdate || compareVersions(query.currentVersion, config_.version) >= 0) {
        return {200, {{"data", {{"available", false}, {"latest_version", config_.version}}}}};
    }
    // The "sha256" fault announces the digest of longer content, and "size" below announces one
    // byte too many. Both are well-formed values, so the mismatch shows only when compared with
    // the real file.
    std::string digest = config_.fault == "sha256" ? sha256Hex(bytes_ + "altéré") : sha256_;
    std::int64_t size =
        static_cast<std::int64_t>(bytes_.size()) + (config_.fault == "size" ? 1 : 0);
    Json artifact = {{"url", std::string(kDownloadPrefix) + fileName_},
                     {"sha256", digest},
                     {"fileName", fileName_},
                     {"size", size}};
    Json data = {
        {"available", true},
        {"version", config_.version},
        {"artifact", std::move(artifact)},
        {"releaseNotes", "Nouveautés de la version " + config_.version +
                             " :\n- Lecture plus fluide des files d'attente\n"
                             "- Paroles synchronisées plus lisibles\n- Corrections diverses"},
        {"platform", query.platform},
        {"arch", query.arch},
        {"channel", query.channel}};
    return {200, {{"data", std::move(data)}}};
}

}  // namespace vorelune::demo
