#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorelune::demo {

// A resume record given on the command line, so a demo can start with
// something to resume.
struct ResumeSeed {
    std::string trackId;
    std::int64_t positionMs = 0;
    bool wasPlaying = false;
};

// A fault armed from the command line or the admin endpoint. It applies to
// requests whose path starts with `pathPrefix` (every path when empty), for
// the next `remaining` of them (without end when negative).
struct FaultRule {
    enum class Kind { Status, Latency, Drop, Malformed, Feature };
    Kind kind = Kind::Status;
    int status = 503;  // Status: 401, 404, 500, 502, 503 or 504
    int latencyMs = 0;
    std::string feature;
    std::string pathPrefix;
    int remaining = -1;
    int id = 0;
};

// "503", "503x2", "latency:800@/api/vorelune/apps/v2/stream", "feature:rift"...:
// KIND[:ARG][xN][@PREFIX]. The error says what is wrong.
bool parseFaultRule(const std::string& ruleText, FaultRule* out, std::string* error);

// Everything the command line can set. Defaults make a quiet, well-behaved server.
struct ServerOptions {
    int port = 8750;
    std::string dataDir;
    std::optional<int> storePort;  // the update store on its own port as well
    int catalogSize = 120;         // tracks, ten per album

    // Tokens.
    int accessTtlS = 600;
    int refreshTtlS = 30 * 24 * 3600;
    int expireTokensAfterS = 0;  // 0: access tokens live as long as announced
    bool force401Once = false;
    bool rejectRefresh = false;
    bool refreshUnavailable = false;
    bool ssoDisabled = false;
    bool autoApprove = false;  // browser sign-ins succeed without the page

    // Transport faults.
    int latencyMs = 0;
    double failRate5xx = 0.0;
    double dropRate = 0.0;
    std::vector<std::string> faultPaths;  // empty: every path but the sign-in pages
    std::uint64_t seed = 0;
    std::vector<FaultRule> faults;

    // Envelope answers with a "feature" for these areas.
    std::vector<std::string> featuresOff;

    // Shared listening.
    std::string riftSessionId = "demo-session";
    std::string riftRole = "listener";  // role given to client devices: listener | host
    bool riftLegacyOnly = false;
    // Roles given beforehand to devices of the demo session, by device id.
    std::vector<std::pair<std::string, std::string>> riftDevices;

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
