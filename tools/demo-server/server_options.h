#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorelune::demo {

// A resume record given on the command line, so a demo can start with
// something to resume.
struct ResumeSeed {
    std::string trackId;
    std::int64_t positionMs = 0;
    bool wasPlaying = false;
};

// Everything the command line can set. Defaults make a quiet, well-behaved server.
struct ServerOptions {
    int port = 8750;
    std::string dataDir;

    // Tokens.
    int accessTtlS = 600;
    int refreshTtlS = 30 * 24 * 3600;
    int expireTokensAfterS = 0;  // 0: access tokens live as long as announced
    bool force401Once = false;
    bool rejectRefresh = false;
    bool refreshUnavailable = false;
    bool ssoDisabled = false;

    // Transport faults.
    int latencyMs = 0;
    double failRate5xx = 0.0;
    double dropRate = 0.0;
    std::vector<std::string> faultPaths;  // empty: every path but the sign-in pages
    std::uint64_t seed = 0;

    // Envelope answers with a "feature" for these areas.
    std::vector<std::string> featuresOff;

    // Shared listening.
    std::string riftSessionId = "demo-session";
    std::string riftRole = "listener";  // role given to client devices: listener | host
    bool riftLegacyOnly = false;

    // Theme and start-up data.
    bool amoled = false;
    std::optional<ResumeSeed> resume;

    // Update store.
    std::string updateVersion = "0.2.0";
    std::string updateError;  // store error code to answer with, if any
    std::string updateFault;  // "", "sha256" or "size"
    bool noUpdate = false;
};

struct ParsedOptions {
    ServerOptions options;
    bool showHelp = false;
    std::string error;  // non-empty when the command line is wrong
};

ParsedOptions parseOptions(const std::vector<std::string>& args);

std::string helpText();

}  // namespace vorelune::demo
