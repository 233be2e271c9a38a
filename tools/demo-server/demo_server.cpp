/*
 * Builds the demo server from its services and wraps route handlers in one chain: latency, gateway
 * fault, bearer check, server fault, handler, cut connection. Faults leave their names in a
 * response header, which the logger copies into the request log. The constructor registers the
 * routes and load reads the stored state. bind must come before run, which listens on the sockets
 * already bound and blocks until stop. An optional second listener offers the update routes on a
 * port of its own.
 */
#include "demo_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "cover_art.h"
#include "http_glue.h"

namespace vorelune::demo {

// Reads the system clock, so the value can jump when the machine's time is changed. The
// constructor hands this function to auth_, library_ and rift_ as their clock.
std::int64_t wallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

constexpr const char* kFaultHeader = "X-Demo-Fault";

AuthConfig authConfig(const ServerOptions& o) {
    return AuthConfig{o.accessTtlS, o.refreshTtlS, o.expireTokensAfterS};
}

FaultConfig faultConfig(const ServerOptions& o) {
    return FaultConfig{o.latencyMs,  o.failRate5xx, o.dropRate, o.force401Once,
                       o.faultPaths, o.seed,        o.faults};
}

// Several faults may touch one answer (latency, then a status).
void markFault(httplib::Response& res, const std::string& name) {
    // set_header adds to headers of the same name, so the old value is read, erased and written
    // back with the new mark: latency followed by gateway gives "latency gateway".
    std::string marks = res.get_header_value(kFaultHeader);
    res.headers.erase(kFaultHeader);
    res.set_header(kFaultHeader, marks.empty() ? name : marks + " " + name);
}

void sendGatewayError(httplib::Response& res, int status) {
    res.status = status;
    res.set_content(std::to_string(status) + " " + http::reasonPhrase(status) + " (simulated)\n",
                    "text/plain; charset=utf-8");
}

UpdateConfig updateConfig(const ServerOptions& o) {
    return UpdateConfig{o.updateVersion, o.noUpdate, o.updateError, o.updateFault};
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. wire_
// and rift_ need catalogue_, rift_ needs the user from auth_, and nearly all read options_, so
// those three must stay declared ahead of their users.
DemoServer::DemoServer(ServerOptions options)
    : options_(std::move(options)),
      catalogue_(Catalogue::generate(static_cast<size_t>(options_.catalogSize))),
      wire_(catalogue_),
      auth_(authConfig(options_), std::filesystem::path(options_.dataDir) / "sessions.json",
            wallClockMs),
      library_(std::filesystem::path(options_.dataDir) / "library.json", wallClockMs),
      rift_(catalogue_,
            RiftConfig{options_.riftSessionId, auth_.demoUser().id, options_.riftRole == "host"},
            wallClockMs),
      updates_(updateConfig(options_)),
      faults_(faultConfig(options_)) {
    coverPngs_.resize(catalogue_.albums().size());
    // One flag per album, in a plain array because std::once_flag can be neither copied nor moved.
    coverOnce_ = std::make_unique<std::once_flag[]>(catalogue_.albums().size());

    configure(server_, "api");
    if (options_.storePort) {
        store_ = std::make_unique<httplib::Server>();
        configure(*store_, "store");
    }
    for (const auto& [device, role] : options_.riftDevices) {
        rift_.setDeviceRole(options_.riftSessionId, device, role, {});
    }

    registerAuthRoutes();
    registerStartupRoutes();
    registerCatalogRoutes();
    registerLibraryRoutes();
    registerRiftRoutes();
    registerMediaRoutes();
    registerUpdateRoutes(server_);
    if (store_) {
        registerUpdateRoutes(*store_);
    }
    registerAdminRoutes();
}

// The logger keeps originName as a bare pointer, so it must outlive the server; the constructor
// passes string literals.
void DemoServer::configure(httplib::Server& target, const char* originName) {
    // Idle keep-alive connections hold a worker each (the player, the image
    // loader and the API client all keep some open), so be generous.
    target.new_task_queue = [] { return new httplib::ThreadPool(24); };
    target.set_keep_alive_timeout(10);
    target.set_write_timeout(30, 0);
    target.set_payload_max_length(1 << 20);

    target.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // Ranges are answered by the stream handler alone. cpp-httplib would
        // otherwise slice every answer (error bodies included) by the ranges it
        // parsed itself, and it mishandles a start past the end. The request is
        // not const inside the library; only the handler signature is.
        auto& request = const_cast<httplib::Request&>(req);
        request.ranges.clear();
        // Routing, the fault prefixes and the request log all see the merged path.
        request.path = http::mergeSlashes(request.path);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    target.set_logger(
        [this, originName](const httplib::Request& req, const httplib::Response& res) {
            std::string fault = res.get_header_value(kFaultHeader);
            // The path only: query strings may carry the sign-in state.
            std::string path = http::loggable(req.path);
            std::fprintf(stderr, "%s%s %s %d%s%s\n",
                         originName == std::string("store") ? "store " : "", req.method.c_str(),
                         path.c_str(), res.status, fault.empty() ? "" : " ", fault.c_str());
            // The admin endpoints stay out of the log the tests read.
            if (path.rfind("/admin/", 0) != 0) {
                requests_.add(LoggedRequest{wallClockMs(), req.method, path, res.status,
                                            req.has_header("Authorization"), fault, originName});
            }
        });
    // The library calls this for statuses of 400 and above, including those the handlers set
    // themselves, so an answer that already has a body must pass through untouched. Paths below
    // /api/ get the JSON envelope, others a line of plain text.
    target.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
            // 416 from the library's own Range parsing must not get a body it would
            // then slice.
            if (!res.body.empty() || res.content_provider_ || res.status == 416) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            if (req.path.rfind("/api/", 0) == 0) {
                http::sendError(res, res.status, res.status == 404 ? "not_found" : "http_error");
            } else {
                res.set_content(
                    std::to_string(res.status) + " " + http::reasonPhrase(res.status) + "\n",
                    "text/plain; charset=utf-8");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    target.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown";
            try {
                // Rethrowing is the way to reach the exception behind the pointer. Its text goes
                // to stderr only; the client sees a bare internal_error.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "demo-server: %s %s failed: %s\n", req.method.c_str(),
                         http::loggable(req.path).c_str(), what.c_str());
            http::sendError(res, 500, "internal_error");
        });
}

bool DemoServer::load(std::vector<std::string>* warnings) {
    std::string warning;
    bool ok = auth_.load(&warning);
    if (!warning.empty()) {
        warnings->push_back(warning);
        warning.clear();
    }
    // library_.load stands on the left of && so that it runs, and can report its warning, even
    // when the sessions failed to load.
    ok = library_.load(&warning) && ok;
    if (!warning.empty()) {
        warnings->push_back(warning);
    }
    if (ok && options_.resume) {
        const ResumeSeed& seed = *options_.resume;
        // A bad resume seed only adds a warning and leaves ok as it was. It is applied after both
        // loads because it is written into the library under the demo user's id.
        if (!catalogue_.findTrack(seed.trackId)) {
            warnings->push_back("--resume names an unknown track: " + seed.trackId);
        } else if (library_.setResume(auth_.demoUser().id,
                                      ResumeRecord{seed.trackId, seed.positionMs, seed.wasPlaying,
                                                   wallClockMs()}) != StoreStatus::Ok) {
            warnings->push_back("cannot store the resume record given with --resume");
        }
    }
    return ok;
}

int DemoServer::bind(int port) {
    // Both ways end in a port number or -1. bind_to_port only says yes or no, so the wanted port
    // is returned for a yes.
    auto bindOn = [](httplib::Server& target, int wanted) {
        return wanted == 0 ? target.bind_to_any_port("127.0.0.1")
                           : (target.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
    };
    int bound = bindOn(server_, port);
    port_ = bound;
    // storePort has a value whenever store_ exists. If the second port can't be had, the result is
    // -1 even though the main one is bound.
    if (bound >= 0 && store_) {
        storePort_ = bindOn(*store_, *options_.storePort);
        if (storePort_ < 0) {
            return -1;
        }
    }
    // With port 0 the real port is known only after binding, so the origin can't be set earlier.
    wire_.setOrigin(origin());
    return bound;
}

// listen_after_bind blocks, so the second server gets its own thread. When the main loop ends, the
// store is stopped first, or the join would go on waiting for it.
bool DemoServer::run() {
    std::thread storeThread;
    if (store_) {
        storeThread = std::thread([this] { store_->listen_after_bind(); });
    }
    bool ok = server_.listen_after_bind();
    if (store_) {
        store_->stop();
        storeThread.join();
    }
    return ok;
}

void DemoServer::stop() {
    server_.stop();
    if (store_) {
        store_->stop();
    }
}

std::string DemoServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Each step either answers and returns or lets the request go on. The order decides which fault is
// used up, since a rule is counted only when a request gets as far as its phase.
void DemoServer::routeOn(httplib::Server& target, const std::string& method,
                         const std::string& pattern, Access access, Handler handler,
                         bool faultExempt) {
    auto wrapped = [this, access, faultExempt, handler = std::move(handler)](
                       const httplib::Request& req, httplib::Response& res) {
        // The switches of the command line apply to their paths; the armed rules
        // carry their own. The sign-in pages meet neither.
        const bool faulty = !faultExempt && faults_.appliesTo(req.path);
        const bool ruled = !faultExempt;
        // Both sources add up: 100 ms from the command line and a matching rule of 250 ms delay
        // the answer by 350 ms. The sleep occupies a worker thread of the pool.
        int latency =
            (faulty ? faults_.latencyMs() : 0) + (ruled ? faults_.takeLatencyMs(req.path) : 0);
        if (latency > 0) {
            markFault(res, "latency");
            std::this_thread::sleep_for(std::chrono::milliseconds(latency));
        }
        // A rule is taken only if the dice spared the request, so none is used up on an answer
        // that has already failed.
        int gatewayStatus = faulty ? faults_.rollGatewayStatus() : 0;
        if (auto rule = ruled && gatewayStatus == 0
                            ? faults_.take(req.path, FaultInjector::Phase::Gateway)
                            : std::nullopt) {
            gatewayStatus = rule->status;
        }
        if (gatewayStatus != 0) {
            markFault(res, "gateway");
            sendGatewayError(res, gatewayStatus);
            return;
        }
        // Counted from here on, so requests still sleeping or failed at the gateway don't show up
        // in busyHandlers().
        busy_++;
        // The destructor counts down on every way out below, early returns and exceptions
        // included.
        struct Done {
            std::atomic<int>& busy;
            ~Done() { busy--; }
        } done{busy_};
        Principal principal;
        if (access == Access::Account) {
            switch (auth_.authenticate(http::bearerToken(req), &principal)) {
                case AuthService::TokenStatus::Valid:
                    break;
                case AuthService::TokenStatus::Missing:
                    // Without a token the challenge names the scheme alone; the error code is
                    // added when a token was sent and refused.
                    res.set_header("WWW-Authenticate", "Bearer realm=\"vorelune\"");
                    http::sendError(res, 401, "unauthorized", "A bearer token is required.");
                    return;
                case AuthService::TokenStatus::Unknown:
                case AuthService::TokenStatus::Expired:
                    res.set_header("WWW-Authenticate",
                                   "Bearer realm=\"vorelune\", error=\"invalid_token\"");
                    http::sendError(res, 401, "invalid_token",
                                    "The access token is unknown or expired.");
                    return;
            }
            // Taken only after the token proved valid, so the single forced refusal isn't spent on
            // a request that would have failed anyway.
            if (faulty && faults_.takeForced401()) {
                markFault(res, "forced-401");
                res.set_header("WWW-Authenticate",
                               "Bearer realm=\"vorelune\", error=\"invalid_token\"");
                http::sendError(res, 401, "invalid_token", "The access token was refused.");
                return;
            }
        }
        // Comes after the bearer check, so on Account routes a request without a valid token uses
        // up no rule of this phase.
        if (auto rule =
                ruled ? faults_.take(req.path, FaultInjector::Phase::Server) : std::nullopt) {
            answerFault(*rule, res);
            return;
        }
        handler(req, res, principal);
        // HEAD requests reach the GET handlers too. They have no body to cut, so they neither roll
        // the dice nor use up a drop rule.
        if (req.method == "HEAD") {
            return;
        }
        bool drop = faulty && faults_.rollDrop();
        if (ruled && !drop && faults_.take(req.path, FaultInjector::Phase::Transport)) {
            drop = true;
        }
        if (drop) {
            cutBodyHalfway(res);
        }
    };
    if (method == "GET") {
        target.Get(pattern, wrapped);
    } else if (method == "POST") {
        target.Post(pattern, wrapped);
    } else if (method == "PATCH") {
        target.Patch(pattern, wrapped);
    } else if (method == "DELETE") {
        target.Delete(pattern, wrapped);
    } else {
        std::fprintf(stderr, "demo-server: unsupported method %s\n", method.c_str());
        std::abort();
    }
}

void DemoServer::answerFault(const FaultRule& rule, httplib::Response& res) {
    switch (rule.kind) {
        case FaultRule::Kind::Status:
            markFault(res, "status-" + std::to_string(rule.status));
            if (rule.status == 401) {
                res.set_header("WWW-Authenticate",
                               "Bearer realm=\"vorelune\", error=\"invalid_token\"");
                http::sendError(res, 401, "invalid_token", "The access token was refused.");
            } else if (rule.status == 404) {
                http::sendError(res, 404, "not_found", "Nothing here (simulated).");
            } else {
                http::sendError(res, rule.status, "internal_error", "Simulated server failure.");
            }
            return;
        case FaultRule::Kind::Feature:
            markFault(res, "feature");
            http::sendFeatureOff(res, rule.feature);
            return;
        case FaultRule::Kind::Malformed:
            markFault(res, "malformed");
            // The HTTP answer itself is complete, with status 200 and a matching length. Only the
            // JSON breaks off, so the client meets the fault in its parser.
            res.status = 200;
            // Cut off in the middle of the envelope.
            res.set_content(R"({"ok": true, "data": {"id": "tr-0)",
                            "application/json; charset=utf-8");
            return;
        case FaultRule::Kind::Latency:
        case FaultRule::Kind::Drop:
            return;  // met in their own phases
    }
}

void DemoServer::cutBodyHalfway(httplib::Response& res) {
    // Announce the whole length, send half of it, then give up: the library
    // closes the connection when a content provider fails.
    size_t length = 0;
    httplib::ContentProvider inner;
    if (!res.body.empty()) {
        // The provider is called after this method has returned, so the body moves into a
        // shared_ptr that the lambda keeps alive.
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        length = body->size();
        inner = [body](size_t offset, size_t count, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, count);
        };
    } else if (res.content_provider_ && res.content_length_ > 0) {
        length = res.content_length_;
        inner = res.content_provider_;
    } else {
        // There is no known length to halve, so the answer goes out whole and without a mark.
        return;
    }
    // set_content_provider adds a Content-Type of its own; without the erase the header would
    // appear twice.
    std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    markFault(res, "dropped");
    const size_t cut = length / 2;
    res.set_content_provider(length, type,
                             [inner, cut](size_t offset, size_t count, httplib::DataSink& sink) {
                                 // For 1000 bytes cut is 500: a call at offset 0 asking for 1000
                                 // writes 500, and the next one at offset 500 fails. A body of one
                                 // byte gives cut 0 and fails at once.
                                 if (offset >= cut) {
                                     return false;
                                 }
                                 return inner(offset, std::min(count, cut - offset), sink);
                             });
}

const std::string& DemoServer::coverPng(size_t albumIndex) {
    // Threads asking for the same cover wait for one drawing, while other albums have their own
    // flags and go on. The vector got its full size in the constructor, so filling one slot
    // doesn't move the others. albumIndex must be below the number of albums.
    std::call_once(coverOnce_[albumIndex], [&] {
        coverPngs_[albumIndex] = renderCoverPng(catalogue_.albums()[albumIndex].seed, 320);
    });
    return coverPngs_[albumIndex];
}

bool DemoServer::featureOff(const std::string& feature, httplib::Response& res) const {
    const auto& off = options_.featuresOff;
    if (std::find(off.begin(), off.end(), feature) == off.end()) {
        return false;
    }
    // The answer is now complete, so a caller that gets true has to return without writing
    // another.
    http::sendFeatureOff(res, feature);
    return true;
}

std::set<std::string> DemoServer::favoriteSet(const std::string& userId) const {
    auto list = library_.favorites(userId);
    return {list.begin(), list.end()};
}

Json DemoServer::palette() const {
    // Json turns a list of pairs that each start with a string into an object, so these braces
    // give nested objects, not arrays.
    return {{"name", "Vorelune démo"},
            {"theme_colors",
             {{"gold", "#E8B04B"},
              {"secondary", "#67D7F0"},
              {"text", "#F6F1E7"},
              {"bg_dark", "#0B1020"},
              {"bg_surface", "#121A2E"},
              {"bg_card", "#1B2540"}}},
            {"isAmoled", options_.amoled}};
}

}  // namespace vorelune::demo
