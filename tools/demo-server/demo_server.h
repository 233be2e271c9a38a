#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "auth_service.h"
#include "catalogue.h"
#include "fault_injector.h"
#include "library_store.h"
#include "request_log.h"
#include "rift_hub.h"
#include "server_options.h"
#include "update_store.h"
#include "wire_format.h"

namespace vorelune::demo {

// The whole server: the services, the routes and the transport faults around
// them. Handlers run on cpp-httplib's worker threads; every service guards its
// own state.
class DemoServer {
public:
    explicit DemoServer(ServerOptions options);

    // Reads the data folder. Problems that lose nothing (an unreadable file is
    // moved aside) come back as warnings; false when the server must not start.
    bool load(std::vector<std::string>* warnings);

    // Binds 127.0.0.1 on `port` (0: any free port); the bound port, or -1.
    // The update store's own port, when asked for, is bound too.
    int bind(int port);
    // The update store's own port once bound; 0 when it only shares the main one.
    int storePort() const { return storePort_; }
    // Serves until stop() is called.
    bool run();
    void stop();
    // Handlers running right now.
    int busyHandlers() const { return busy_.load(); }

private:
    enum class Access { Public, Account };
    using Handler =
        std::function<void(const httplib::Request&, httplib::Response&, const Principal&)>;

    // Registers a handler behind the fault switches and, for Account routes,
    // the bearer check. Exempt routes (the browser sign-in pages) never meet
    // faults, so a demo can always sign in.
    void route(const std::string& method, const std::string& pattern, Access access,
               Handler handler, bool faultExempt = false) {
        routeOn(server_, method, pattern, access, std::move(handler), faultExempt);
    }
    void routeOn(httplib::Server& target, const std::string& method, const std::string& pattern,
                 Access access, Handler handler, bool faultExempt);
    // Answers the fault rule in place of the handler.
    void answerFault(const FaultRule& rule, httplib::Response& res);
    void cutBodyHalfway(httplib::Response& res);
    // Settings shared by the main server and the update store's own one.
    void configure(httplib::Server& target, const char* originName);

    void registerAuthRoutes();
    void registerStartupRoutes();
    void registerCatalogRoutes();
    void registerLibraryRoutes();
    void registerRiftRoutes();
    void registerMediaRoutes();
    void registerUpdateRoutes(httplib::Server& target);
    void registerAdminRoutes();

    // The account's resume record follows what it streams.
    void noteStreamed(const std::string& userId, const std::string& trackId);

    // True (and the answer written) when the area is switched off.
    bool featureOff(const std::string& feature, httplib::Response& res) const;
    std::set<std::string> favoriteSet(const std::string& userId) const;
    Json palette() const;
    std::string origin() const;

    ServerOptions options_;
    httplib::Server server_;
    Catalogue catalogue_;
    WireFormat wire_;
    // Drawn on first use: start-up stays quick and unused covers cost nothing.
    const std::string& coverPng(size_t albumIndex);
    std::vector<std::string> coverPngs_;  // by album index
    std::unique_ptr<std::once_flag[]> coverOnce_;
    AuthService auth_;
    LibraryStore library_;
    RiftHub rift_;
    UpdateStore updates_;
    FaultInjector faults_;
    RequestLog requests_;
    std::unique_ptr<httplib::Server> store_;  // only with --store-port
    int port_ = 0;
    int storePort_ = 0;
    std::atomic<int> busy_ = 0;
};

// Milliseconds since the Unix epoch.
std::int64_t wallClockMs();

}  // namespace vorelune::demo
