// Admin endpoints for demos and end-to-end tests: armed faults, the request
// log, the resume record and the roles in shared sessions. They act on the demo
// account, never meet faults and stay out of the request log.
#include <regex>

#include "demo_server.h"
#include "http_glue.h"

namespace vorelune::demo {

namespace {

// Registers the JSON endpoints under /admin, each wrapped so that a caller from outside loopback
// gets a 403 before the handler runs. A fault arrives as compact text or as an object with fields;
// the object is first rewritten as the same compact text, so parseFaultRule stays the one parser
// for both. Handlers check the shape of the body, then call the request log, the fault list, the
// library or the session hub, and turn the outcome into a status code. Adding a fault or changing
// a session answers with the resulting state, so a test needs no second request to see it.
constexpr const char* kAdmin = "/admin";

// The keys match those ruleFromJson reads, except that the count comes back as "remaining", which
// ruleFromJson ignores. A listed rule that is posted back unchanged is therefore parsed without a
// count.
Json ruleJson(const FaultRule& rule) {
    Json j = {{"id", rule.id}};
    switch (rule.kind) {
        case FaultRule::Kind::Status:
            j["kind"] = "status";
            j["status"] = rule.status;
            break;
        case FaultRule::Kind::Latency:
            j["kind"] = "latency";
            j["latency_ms"] = rule.latencyMs;
            break;
        case FaultRule::Kind::Drop:
            j["kind"] = "drop";
            break;
        case FaultRule::Kind::Malformed:
            j["kind"] = "malformed";
            break;
        case FaultRule::Kind::Feature:
            j["kind"] = "feature";
            j["feature"] = rule.feature;
            break;
    }
    j["path"] = rule.pathPrefix;
    // A negative count becomes null, while zero stays a number: 2 gives 2, 0 gives 0 and -1 gives
    // null. Both branches are wrapped in Json because the conditional operator needs one common
    // type.
    j["remaining"] = rule.remaining < 0 ? Json(nullptr) : Json(rule.remaining);
    return j;
}

// {"fault": "503x2@/path"} or {"kind": "status", "status": 503, "count": 2,
// "path": "/path"} (kinds: status, latency with "latency_ms", drop, malformed,
// feature with "feature").
bool ruleFromJson(const Json& body, FaultRule* rule, std::string* error) {
    // "fault" wins over the separate fields: when it is present, kind, count and path are not
    // looked at.
    if (body.contains("fault")) {
        if (!body["fault"].is_string()) {
            *error = "fault must be a text";
            return false;
        }
        return parseFaultRule(body["fault"].get<std::string>(), rule, error);
    }
    // A missing kind becomes an empty text, which matches no branch below and ends in the "kind
    // must be" error.
    const std::string kind = body.value("kind", std::string());
    std::string ruleText;
    // Reads a required integer and fills in the error itself, so callers just return false. JSON
    // numbers with a fraction part, such as 503.0, and quoted numbers are refused.
    auto integer = [&](const char* key, int* out) {
        if (!body.contains(key) || !body[key].is_number_integer()) {
            *error = std::string(key) + " must be an integer";
            return false;
        }
        *out = body[key].get<int>();
        return true;
    };
    int number = 0;
    if (kind == "status") {
        if (!integer("status", &number)) {
            return false;
        }
        ruleText = std::to_string(number);
    } else if (kind == "latency") {
        if (!integer("latency_ms", &number)) {
            return false;
        }
        ruleText = "latency:" + std::to_string(number);
    } else if (kind == "feature") {
        if (!body.contains("feature") || !body["feature"].is_string()) {
            *error = "feature must be a text";
            return false;
        }
        ruleText = "feature:" + body["feature"].get<std::string>();
    } else if (kind == "drop" || kind == "malformed") {
        ruleText = kind;
    } else {
        *error = "kind must be status, latency, drop, malformed or feature";
        return false;
    }
    // Count must be appended before path to give the compact form: status 503 with count 2 and
    // path "/path" grows from "503" to "503x2" and then to "503x2@/path".
    if (body.contains("count")) {
        if (!integer("count", &number)) {
            return false;
        }
        ruleText += "x" + std::to_string(number);
    }
    if (body.contains("path")) {
        if (!body["path"].is_string()) {
            *error = "path must be a text";
            return false;
        }
        ruleText += "@" + body["path"].get<std::string>();
    }
    // Only the JSON types have been checked so far; whether the assembled text makes a valid rule
    // is decided here, and that verdict and its error text go straight to the caller.
    return parseFaultRule(ruleText, rule, error);
}

// On false the 403 has already been written, so the caller must not touch the response again. The
// address is compared as text, and only these two spellings pass.
bool fromLoopback(const httplib::Request& req, httplib::Response& res) {
    // The server listens on 127.0.0.1 only; this keeps it so should that change.
    if (req.remote_addr == "127.0.0.1" || req.remote_addr == "::1") {
        return true;
    }
    http::sendJson(res, 403, {{"error", "forbidden"}});
    return false;
}

}  // namespace

void DemoServer::registerAdminRoutes() {
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    // Registers straight on server_ instead of through route(), which the account endpoints use.
    // Methods other than GET, POST and PUT are registered as DELETE, so another verb such as PATCH
    // needs a branch of its own.
    auto admin = [this](const std::string& method, const std::string& path,
                        std::function<void(Req, Res)> handler) {
        // The handler is moved into the closure because the server calls it long after this
        // function has returned. The no-store header is set before the handler runs, so its error
        // answers carry it too.
        auto guarded = [handler = std::move(handler)](Req req, Res res) {
            if (fromLoopback(req, res)) {
                res.set_header("Cache-Control", "no-store");
                handler(req, res);
            }
        };
        // The server matches the path as a regular expression, so a group such as ([^/]+) takes
        // exactly one path segment and reaches the handler as req.matches[1].
        const std::string pattern = kAdmin + path;
        if (method == "GET") {
            server_.Get(pattern, guarded);
        } else if (method == "POST") {
            server_.Post(pattern, guarded);
        } else if (method == "PUT") {
            server_.Put(pattern, guarded);
        } else {
            server_.Delete(pattern, guarded);
        }
    };
    // An empty result means the 400 has already been sent; a handler then returns without writing
    // anything more.
    auto body = [](Req req, Res res) -> std::optional<Json> {
        auto parsed = http::jsonObjectBody(req);
        if (!parsed) {
            http::sendJson(res, 400, {{"error", "the body must be a JSON object"}});
        }
        return parsed;
    };

    admin("GET", "/requests",
          [this](Req, Res res) { http::sendJson(res, 200, requests_.toJson()); });
    admin("DELETE", "/requests", [this](Req, Res res) {
        requests_.clear();
        res.status = 204;
    });

    // Shared by GET, which answers 200, and POST, which answers 201 with the whole list and not
    // just the new rules. Handlers capture it by value, since this local is gone once registration
    // ends.
    auto listFaults = [this](Res res, int status) {
        Json list = Json::array();
        for (const auto& rule : faults_.rules()) {
            list.push_back(ruleJson(rule));
        }
        http::sendJson(res, status, {{"faults", std::move(list)}});
    };
    admin("GET", "/faults", [listFaults](Req, Res res) { listFaults(res, 200); });
    admin("POST", "/faults", [this, body, listFaults](Req req, Res res) {
        auto parsed = body(req, res);
        if (!parsed) {
            return;
        }
        // One rule, or several under "faults".
        std::vector<Json> given;
        // A "faults" value that is not an array does not count as a list; the body is then treated
        // as one rule.
        if (parsed->contains("faults") && (*parsed)["faults"].is_array()) {
            for (const auto& item : (*parsed)["faults"]) {
                // A bare text in the list is wrapped to fit ruleFromJson: "503x2" becomes
                // {"fault": "503x2"}.
                given.push_back(item.is_string() ? Json{{"fault", item}} : item);
            }
        } else {
            given.push_back(*parsed);
        }
        // Rules are collected here first and armed only after the whole list has parsed, so one
        // bad entry leaves the armed faults as they were.
        std::vector<FaultRule> rules;
        for (const auto& item : given) {
            FaultRule rule;
            std::string error;
            if (!item.is_object() || !ruleFromJson(item, &rule, &error)) {
                // An item that is neither text nor object never reaches ruleFromJson and leaves
                // error empty, hence the general message.
                http::sendJson(res, 400, {{"error", error.empty() ? "invalid fault" : error}});
                return;
            }
            rules.push_back(rule);
        }
        // An empty "faults" array gets here with nothing to add and still answers 201 with the
        // current list.
        for (const auto& rule : rules) {
            faults_.addRule(rule);
        }
        listFaults(res, 201);
    });
    admin("DELETE", "/faults", [this](Req, Res res) {
        faults_.clearRules();
        res.status = 204;
    });

    auto putResume = [this, body](Req req, Res res) {
        auto parsed = body(req, res);
        if (!parsed) {
            return;
        }
        const Json& j = *parsed;
        // Only track_id is required. The other two fields may be left out, but a value of the
        // wrong type is refused and not replaced by the default.
        if (!j.contains("track_id") || !j["track_id"].is_string() ||
            (j.contains("position_ms") && !j["position_ms"].is_number_integer()) ||
            (j.contains("was_playing") && !j["was_playing"].is_boolean())) {
            http::sendJson(res, 400,
                           {{"error",
                             "track_id (text), position_ms (integer) and was_playing "
                             "(boolean) expected"}});
            return;
        }
        const std::string trackId = j["track_id"].get<std::string>();
        if (!catalogue_.findTrack(trackId)) {
            http::sendJson(res, 404, {{"error", "no such track"}});
            return;
        }
        // A negative position is raised to 0, so -500 is stored as 0. Missing fields mean position
        // 0 and not playing, and the time comes from the server's clock, never from the body.
        ResumeRecord record{trackId, std::max<std::int64_t>(0, j.value("position_ms", 0LL)),
                            j.value("was_playing", false), wallClockMs()};
        if (library_.setResume(auth_.demoUser().id, record) != StoreStatus::Ok) {
            http::sendJson(res, 500, {{"error", "the record could not be saved"}});
            return;
        }
        http::sendJson(res, 200, wire_.resume(record, favoriteSet(auth_.demoUser().id)));
    };
    // PUT and POST share one handler: either way the demo account's record is set to the given
    // values.
    admin("PUT", "/resume", putResume);
    admin("POST", "/resume", putResume);
    admin("GET", "/resume", [this](Req, Res res) {
        const std::string& user = auth_.demoUser().id;
        http::sendJson(res, 200, wire_.resume(library_.resume(user), favoriteSet(user)));
    });

    admin("POST", "/rift/sessions", [this, body](Req req, Res res) {
        auto parsed = body(req, res);
        if (!parsed) {
            return;
        }
        // Static, so the expression is compiled once and not on each request. The form admits no
        // slash, which lets every accepted id fit the single path segment of the session routes
        // below.
        static const std::regex idForm(R"(^[A-Za-z0-9_.-]{1,64}$)");
        const Json& j = *parsed;
        std::string id = j.value("id", std::string());
        if (!(j.contains("id") && j["id"].is_string()) || !std::regex_match(id, idForm) ||
            (j.contains("name") && !j["name"].is_string()) ||
            (j.contains("virtual_host") && !j["virtual_host"].is_boolean())) {
            http::sendJson(res, 400,
                           {{"error",
                             "id (1 to 64 letters, digits, '.', '-' or '_'), name "
                             "(text) and virtual_host (boolean) expected"}});
            return;
        }
        // Without a name, the session "party" is called "Session party". Without virtual_host, the
        // first client device that publishes becomes host.
        if (!rift_.createSession(id, j.value("name", "Session " + id),
                                 j.value("virtual_host", false))) {
            http::sendJson(res, 409, {{"error", "a session with this id exists"}});
            return;
        }
        http::sendJson(res, 201, *rift_.ownerDocument(id));
    });
    admin("GET", "/rift/sessions/([^/]+)", [this](Req req, Res res) {
        auto doc = rift_.ownerDocument(req.matches[1].str());
        if (!doc) {
            http::sendJson(res, 404, {{"error", "no such session"}});
            return;
        }
        http::sendJson(res, 200, *doc);
    });
    admin("POST", "/rift/sessions/([^/]+)/devices", [this, body](Req req, Res res) {
        auto parsed = body(req, res);
        if (!parsed) {
            return;
        }
        const Json& j = *parsed;
        // Only presence and type are checked here; which role texts are accepted is left to
        // setDeviceRole, whose Invalid result gives the same 400 message.
        if (!j.contains("device_id") || !j["device_id"].is_string() || !j.contains("role") ||
            !j["role"].is_string() || (j.contains("name") && !j["name"].is_string())) {
            http::sendJson(res, 400, {{"error", "device_id and role (host or listener) expected"}});
            return;
        }
        const std::string session = req.matches[1].str();
        // A missing name is passed on as an empty text. Each case returns, so exactly one answer
        // is written for each status.
        switch (rift_.setDeviceRole(session, j["device_id"].get<std::string>(),
                                    j["role"].get<std::string>(), j.value("name", std::string()))) {
            case RiftHub::RoleStatus::NotFound:
                http::sendJson(res, 404, {{"error", "no such session"}});
                return;
            case RiftHub::RoleStatus::Invalid:
                http::sendJson(res, 400,
                               {{"error", "device_id and role (host or listener) expected"}});
                return;
            case RiftHub::RoleStatus::Ok:
                http::sendJson(res, 200, *rift_.ownerDocument(session));
                return;
        }
    });
}

}  // namespace vorelune::demo
