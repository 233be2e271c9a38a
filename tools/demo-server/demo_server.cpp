#include "demo_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "cover_art.h"
#include "http_glue.h"

namespace vorelune::demo {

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
    return FaultConfig{o.latencyMs,    o.failRate5xx, o.dropRate,
                       o.force401Once, o.faultPaths,  o.seed};
}

UpdateConfig updateConfig(const ServerOptions& o) {
    return UpdateConfig{o.updateVersion, o.noUpdate, o.updateError, o.updateFault};
}

}  // namespace

DemoServer::DemoServer(ServerOptions options)
    : options_(std::move(options)),
      catalogue_(Catalogue::generate()),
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
    coverOnce_ = std::make_unique<std::once_flag[]>(catalogue_.albums().size());

    // Idle keep-alive connections hold a worker each (the player, the image
    // loader and the API client all keep some open), so be generous.
    server_.new_task_queue = [] { return new httplib::ThreadPool(24); };
    server_.set_keep_alive_timeout(10);
    server_.set_write_timeout(30, 0);
    server_.set_payload_max_length(1 << 20);

    server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // Ranges are answered by the stream handler alone. cpp-httplib would
        // otherwise slice every answer (error bodies included) by the ranges it
        // parsed itself, and it mishandles a start past the end. The request is
        // not const inside the library; only the handler signature is.
        const_cast<httplib::Request&>(req).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::string fault = res.get_header_value(kFaultHeader);
        // The path only: query strings may carry the sign-in state.
        std::fprintf(stderr, "%s %s %d%s%s\n", req.method.c_str(), http::loggable(req.path).c_str(),
                     res.status, fault.empty() ? "" : " ", fault.c_str());
    });
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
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
    server_.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "demo-server: %s %s failed: %s\n", req.method.c_str(),
                         http::loggable(req.path).c_str(), what.c_str());
            http::sendError(res, 500, "internal_error");
        });

    registerAuthRoutes();
    registerStartupRoutes();
    registerCatalogRoutes();
    registerLibraryRoutes();
    registerRiftRoutes();
    registerMediaRoutes();
    registerUpdateRoutes();
}

bool DemoServer::load(std::vector<std::string>* warnings) {
    std::string warning;
    bool ok = auth_.load(&warning);
    if (!warning.empty()) {
        warnings->push_back(warning);
        warning.clear();
    }
    ok = library_.load(&warning) && ok;
    if (!warning.empty()) {
        warnings->push_back(warning);
    }
    if (ok && options_.resume) {
        const ResumeSeed& seed = *options_.resume;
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
    int bound = port == 0 ? server_.bind_to_any_port("127.0.0.1")
                          : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    port_ = bound;
    return bound;
}

bool DemoServer::run() {
    return server_.listen_after_bind();
}

void DemoServer::stop() {
    server_.stop();
}

std::string DemoServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void DemoServer::route(const std::string& method, const std::string& pattern, Access access,
                       Handler handler, bool faultExempt) {
    auto wrapped = [this, access, faultExempt, handler = std::move(handler)](
                       const httplib::Request& req, httplib::Response& res) {
        const bool faulty = !faultExempt && faults_.appliesTo(req.path);
        if (faulty && faults_.latencyMs() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(faults_.latencyMs()));
        }
        if (faulty) {
            if (int status = faults_.rollGatewayStatus()) {
                res.set_header(kFaultHeader, "gateway");
                res.status = status;
                res.set_content(
                    std::to_string(status) + " " + http::reasonPhrase(status) + " (simulated)\n",
                    "text/plain; charset=utf-8");
                return;
            }
        }
        busy_++;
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
            if (faulty && faults_.takeForced401()) {
                res.set_header(kFaultHeader, "forced-401");
                res.set_header("WWW-Authenticate",
                               "Bearer realm=\"vorelune\", error=\"invalid_token\"");
                http::sendError(res, 401, "invalid_token", "The access token was refused.");
                return;
            }
        }
        handler(req, res, principal);
        if (faulty && req.method != "HEAD" && faults_.rollDrop()) {
            cutBodyHalfway(res);
        }
    };
    if (method == "GET") {
        server_.Get(pattern, wrapped);
    } else if (method == "POST") {
        server_.Post(pattern, wrapped);
    } else if (method == "PATCH") {
        server_.Patch(pattern, wrapped);
    } else if (method == "DELETE") {
        server_.Delete(pattern, wrapped);
    } else {
        std::fprintf(stderr, "demo-server: unsupported method %s\n", method.c_str());
        std::abort();
    }
}

void DemoServer::cutBodyHalfway(httplib::Response& res) {
    // Announce the whole length, send half of it, then give up: the library
    // closes the connection when a content provider fails.
    size_t length = 0;
    httplib::ContentProvider inner;
    if (!res.body.empty()) {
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
        return;
    }
    std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    res.set_header(kFaultHeader, "dropped");
    const size_t cut = length / 2;
    res.set_content_provider(length, type,
                             [inner, cut](size_t offset, size_t count, httplib::DataSink& sink) {
                                 if (offset >= cut) {
                                     return false;
                                 }
                                 return inner(offset, std::min(count, cut - offset), sink);
                             });
}

const std::string& DemoServer::coverPng(size_t albumIndex) {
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
    http::sendFeatureOff(res, feature);
    return true;
}

std::set<std::string> DemoServer::favoriteSet(const std::string& userId) const {
    auto list = library_.favorites(userId);
    return {list.begin(), list.end()};
}

Json DemoServer::palette() const {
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
