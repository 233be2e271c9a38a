#include "server_options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <regex>

namespace vorelune::demo {

namespace {

bool parseInt(const std::string& text, long long min, long long max, long long* out) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max) {
        return false;
    }
    *out = value;
    return true;
}

bool parseRate(const std::string& text, double* out) {
    // strtod accepts things like "inf" and hex; a rate is a plain decimal in [0, 1].
    static const std::regex decimal(R"(^(0|1|0?\.[0-9]+|[01]\.[0-9]*)$)");
    if (!std::regex_match(text, decimal)) {
        return false;
    }
    double value = std::stod(text);
    if (value < 0.0 || value > 1.0) {
        return false;
    }
    *out = value;
    return true;
}

bool parseResume(const std::string& text, ResumeSeed* out) {
    static const std::regex form(R"(^([^:]+):([0-9]{1,10})(?::(playing|paused))?$)");
    std::smatch match;
    if (!std::regex_match(text, match, form)) {
        return false;
    }
    out->trackId = match[1].str();
    out->positionMs = std::stoll(match[2].str());
    out->wasPlaying = match[3].matched && match[3].str() == "playing";
    return true;
}

const std::vector<std::string>& knownFeatures() {
    static const std::vector<std::string> features = {"search",    "lyrics",    "favorites",
                                                      "playlists", "resume",    "rift",
                                                      "theme",     "bootstrap", "catalog"};
    return features;
}

}  // namespace

bool parseFaultRule(const std::string& ruleText, FaultRule* out, std::string* error) {
    static const std::regex form(
        R"(^([a-z0-9]+?)(?::([a-z0-9_]+?))?(?:x([0-9]{1,6}))?(?:@(/\S*))?$)");
    std::smatch m;
    if (!std::regex_match(ruleText, m, form)) {
        *error = "a fault is KIND[:ARG][xN][@PREFIX]";
        return false;
    }
    FaultRule rule;
    const std::string kind = m[1].str();
    const std::string arg = m[2].str();
    if (kind == "latency") {
        long long ms = 0;
        if (!parseInt(arg, 1, 120000, &ms)) {
            *error = "latency needs milliseconds: latency:MS";
            return false;
        }
        rule.kind = FaultRule::Kind::Latency;
        rule.latencyMs = static_cast<int>(ms);
    } else if (kind == "feature") {
        const auto& features = knownFeatures();
        if (std::find(features.begin(), features.end(), arg) == features.end()) {
            *error = "feature needs an area: feature:NAME";
            return false;
        }
        rule.kind = FaultRule::Kind::Feature;
        rule.feature = arg;
    } else if (!arg.empty()) {
        *error = kind + " takes no argument";
        return false;
    } else if (kind == "drop") {
        rule.kind = FaultRule::Kind::Drop;
    } else if (kind == "malformed") {
        rule.kind = FaultRule::Kind::Malformed;
    } else if (kind == "401" || kind == "404" || kind == "500" || kind == "502" || kind == "503" ||
               kind == "504") {
        rule.kind = FaultRule::Kind::Status;
        rule.status = std::stoi(kind);
    } else {
        *error = "unknown fault " + kind;
        return false;
    }
    if (m[3].matched) {
        long long count = 0;
        if (!parseInt(m[3].str(), 1, 999999, &count)) {
            *error = "the count of a fault is at least 1";
            return false;
        }
        rule.remaining = static_cast<int>(count);
    }
    rule.pathPrefix = m[4].str();
    *out = rule;
    return true;
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    ServerOptions& o = parsed.options;

    using Setter = std::function<bool(const std::string&)>;
    auto integer = [](int* field, long long min, long long max) {
        return Setter([field, min, max](const std::string& v) {
            long long value = 0;
            if (!parseInt(v, min, max, &value)) {
                return false;
            }
            *field = static_cast<int>(value);
            return true;
        });
    };
    auto rate = [](double* field) {
        return Setter([field](const std::string& v) { return parseRate(v, field); });
    };
    auto oneOf = [](std::string* field, std::vector<std::string> allowed) {
        return Setter([field, allowed](const std::string& v) {
            for (const auto& a : allowed) {
                if (a == v) {
                    *field = v;
                    return true;
                }
            }
            return false;
        });
    };

    Setter featureOff = [&](const std::string& v) {
        for (const auto& f : knownFeatures()) {
            if (f == v) {
                o.featuresOff.push_back(v);
                return true;
            }
        }
        return false;
    };

    Setter dataDir = [&](const std::string& v) {
        o.dataDir = v;
        return !v.empty();
    };
    const std::map<std::string, Setter> withValue = {
        {"--port", integer(&o.port, 0, 65535)},
        {"--data", dataDir},
        {"--data-dir", dataDir},
        {"--store-port",
         [&](const std::string& v) {
             long long value = 0;
             if (!parseInt(v, 0, 65535, &value)) {
                 return false;
             }
             o.storePort = static_cast<int>(value);
             return true;
         }},
        {"--catalog-size", integer(&o.catalogSize, 60, 100000)},
        {"--fault",
         [&](const std::string& v) {
             FaultRule rule;
             std::string why;
             if (!parseFaultRule(v, &rule, &why)) {
                 return false;
             }
             o.faults.push_back(rule);
             return true;
         }},
        {"--rift-device",
         [&](const std::string& v) {
             static const std::regex form(R"(^([^=\s]{1,128})=(host|listener)$)");
             std::smatch m;
             if (!std::regex_match(v, m, form) || m[1].str() == "salon-demo") {
                 return false;
             }
             o.riftDevices.emplace_back(m[1].str(), m[2].str());
             return true;
         }},
        {"--access-ttl-s", integer(&o.accessTtlS, 1, 365 * 24 * 3600)},
        {"--refresh-ttl-s", integer(&o.refreshTtlS, 1, 3650 * 24 * 3600)},
        {"--expire-tokens-after-s", integer(&o.expireTokensAfterS, 1, 365 * 24 * 3600)},
        {"--latency-ms", integer(&o.latencyMs, 0, 120000)},
        {"--fail-rate-5xx", rate(&o.failRate5xx)},
        {"--drop-rate", rate(&o.dropRate)},
        {"--fault-path",
         [&](const std::string& v) {
             if (v.empty() || v[0] != '/') {
                 return false;
             }
             o.faultPaths.push_back(v);
             return true;
         }},
        {"--seed",
         [&](const std::string& v) {
             long long value = 0;
             if (!parseInt(v, 0, std::numeric_limits<long long>::max(), &value)) {
                 return false;
             }
             o.seed = static_cast<std::uint64_t>(value);
             return true;
         }},
        {"--feature-off", featureOff},
        {"--rift-session",
         [&](const std::string& v) {
             static const std::regex id(R"(^[A-Za-z0-9_.-]{1,64}$)");
             o.riftSessionId = v;
             return std::regex_match(v, id);
         }},
        {"--rift-role", oneOf(&o.riftRole, {"listener", "host"})},
        {"--resume",
         [&](const std::string& v) {
             ResumeSeed seed;
             if (!parseResume(v, &seed)) {
                 return false;
             }
             o.resume = seed;
             return true;
         }},
        {"--update-version",
         [&](const std::string& v) {
             static const std::regex version(R"(^[0-9]{1,4}(\.[0-9]{1,4}){0,3}$)");
             o.updateVersion = v;
             return std::regex_match(v, version);
         }},
        {"--update-error",
         oneOf(&o.updateError, {"invalid_parameters", "not_found", "rate_limited", "internal"})},
        {"--update-fault", oneOf(&o.updateFault, {"sha256", "size"})},
    };
    const std::map<std::string, bool*> flags = {
        {"--force-401-once", &o.force401Once},
        {"--reject-refresh", &o.rejectRefresh},
        {"--refresh-unavailable", &o.refreshUnavailable},
        {"--sso-disabled", &o.ssoDisabled},
        {"--auto-approve", &o.autoApprove},
        {"--rift-legacy-only", &o.riftLegacyOnly},
        {"--amoled", &o.amoled},
        {"--no-update", &o.noUpdate},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.showHelp = true;
            return parsed;
        }
        if (auto flag = flags.find(arg); flag != flags.end()) {
            *flag->second = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        bool known = withValue.count(arg) > 0;
        if (!known) {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                parsed.error = "missing value for " + arg;
                return parsed;
            }
            value = args[++i];
        }
        if (!withValue.at(arg)(value)) {
            parsed.error = "invalid value for " + arg + ": " + value;
            return parsed;
        }
    }
    if (o.dataDir.empty()) {
        parsed.error = "--data is required";
    } else if (o.storePort && *o.storePort != 0 && *o.storePort == o.port) {
        parsed.error = "--store-port must differ from --port";
    } else if (o.refreshUnavailable && o.rejectRefresh) {
        parsed.error = "--reject-refresh and --refresh-unavailable exclude each other";
    }
    return parsed;
}

std::string helpText() {
    return R"(Usage: vorelune-demo-server --port N --data DIR [options]

A complete local music server for demos and end-to-end tests of the Vorelune
client. It listens on 127.0.0.1 only and keeps favourites, playlists, the
resume record and sign-in sessions in DIR.

General
  --port N                 port to listen on (default 8750; 0 picks a free one).
                           The chosen address is printed on stdout.
  --data DIR               folder for the persisted library (created if needed);
                           --data-dir is the same switch
  --catalog-size N         number of tracks, ten per album (default 120, 60 to
                           100000; 10000 for benchmarks). Audio and covers are
                           made on request, so start-up stays quick.
  -h, --help               this text

Sign-in and tokens
  --auto-approve           browser sign-ins succeed without the page's button:
                           the first status poll of a started sign-in gets the
                           tokens (headless tests)
  --access-ttl-s N         lifetime of access tokens in seconds (default 600)
  --refresh-ttl-s N        lifetime of refresh tokens in seconds (default 30 days)
  --expire-tokens-after-s N
                           reject access tokens older than N seconds while still
                           announcing the normal lifetime: requests meet 401 and
                           the client must refresh and replay
  --force-401-once         answer the first authenticated API request with 401
  --reject-refresh         /api/auth/refresh answers 401 (the session ends)
  --refresh-unavailable    /api/auth/refresh answers 503 (session kept, retried)
  --sso-disabled           the SSO start answers without an authorisation URL

Faults on demand (never on the browser sign-in pages nor the admin endpoints)
  --fault RULE             arm a fault rule (repeatable); RULE is
                           KIND[:ARG][xN][@PREFIX]: KIND is 502, 503, 504 (a
                           gateway's plain-text answer), 500, 404, 401 (the
                           server's envelope), latency:MS, drop (the connection
                           closes halfway through the body), malformed (a JSON
                           body cut short) or feature:NAME (an envelope with
                           "ok" false naming the feature); xN limits it to the
                           next N matching requests; @PREFIX to paths starting
                           with PREFIX. E.g. 503x2@/api/vorelune/apps/v2/catalog
  --latency-ms N           wait N ms before answering
  --fail-rate-5xx P        answer 502, 503 or 504 to a share P (0..1) of requests
  --drop-rate P            close the connection halfway through the body for a
                           share P (0..1) of answers
  --fault-path PREFIX      limit the three switches above (and
                           --force-401-once) to paths starting with PREFIX
                           (repeatable)
  --seed N                 seed of the fault dice (default 0, reproducible)
  --feature-off NAME       answer the area's endpoints with an envelope error
                           naming the feature (repeatable). NAME: search, lyrics,
                           favorites, playlists, resume, rift, theme, bootstrap,
                           catalog

Shared listening (Rift)
  --rift-session ID        id of the demo session (default demo-session)
  --rift-role ROLE         listener (default): a virtual device hosts the
                           session and client devices follow it; host: the first
                           client device that publishes hosts, later ones follow
  --rift-device DEVICE=ROLE
                           give a device of the demo session its role before it
                           joins: host or listener (repeatable)
  --rift-legacy-only       serve sessions only on the older /sync/ paths

Start-up data
  --amoled                 publish the AMOLED variant of the palette
  --resume TRACK:MS[:playing|paused]
                           seed the resume record of the demo account (it then
                           follows the last track streamed)

Update store
  --store-port N           also serve the store on its own port (0 picks a free
                           one, printed on stdout), as the real store is another
                           origin; the main port keeps serving it too
  --update-version V       version offered (default 0.2.0)
  --no-update              never offer an update
  --update-error CODE      answer every check with this store error:
                           invalid_parameters, not_found, rate_limited, internal
  --update-fault KIND      sha256: announce a wrong digest; size: announce a
                           wrong size

Endpoints
  GET  /api/vorelune/apps/v2/sso/start?state=S&platform=P
  GET  /api/vorelune/apps/v2/sso/status?state=S
  GET  /sso/authorize?state=S        sign-in page for the browser
  POST /api/auth/refresh             {"refresh_token": ...}
  GET  /api/vorelune/apps/v2/bootstrap, /theme
  GET  /api/vorelune/apps/v2/catalog/albums[/ID], /catalog/tracks[/ID[/lyrics]]
  GET  /api/vorelune/apps/v2/catalog/search?q=TEXT
  GET  /api/vorelune/apps/v2/library/favorites
  POST /api/vorelune/apps/v2/library/favorites/toggle   {"trackId": ...}
  GET|POST /api/vorelune/apps/v2/playlists; GET|PATCH|DELETE /playlists/ID
  POST /api/vorelune/apps/v2/playlists/ID/tracks        {"track_ids": [...]}
  DELETE /api/vorelune/apps/v2/playlists/ID/tracks/TRACK
  GET  /api/vorelune/apps/v2/playback/resume-active
  GET  /api/vorelune/apps/v2/{rift,sync}/sessions/ID
  PATCH /api/vorelune/apps/v2/{rift,sync}/sessions/ID/state
  GET  /api/vorelune/apps/[v2/]stream/TRACK   WAV audio, Range requests
  GET  /api/vorelune/apps/[v2/]covers/ALBUM.png
  GET  /api/v1/apps/vorelune/updates?current_version&platform&arch&channel
  GET  /downloads/FILE                        the update artefact

Admin endpoints (demo account; no faults; not in the request log)
  GET|DELETE /admin/requests         the request log: method, path, status,
                                     whether an Authorization header came, fault
  GET|POST|DELETE /admin/faults      armed fault rules; POST {"fault": RULE} or
                                     {"kind", "status"|"latency_ms"|"feature",
                                     "count", "path"}, or {"faults": [...]}
  GET|PUT /admin/resume              {"track_id", "position_ms", "was_playing"}
  POST /admin/rift/sessions          {"id", "name", "virtual_host"}
  GET  /admin/rift/sessions/ID
  POST /admin/rift/sessions/ID/devices   {"device_id", "role", "name"}

Every request is logged on stderr as one line (method, path, status, faults);
tokens and query strings are never logged.
)";
}

}  // namespace vorelune::demo
