// The update store and its artefact. The real store is another origin than the
// music server, so with --store-port it also has a port of its own; the main
// port keeps serving it for setups that point both URLs at one address.
#include "demo_server.h"
#include "http_glue.h"

namespace vorelune::demo {

void DemoServer::registerUpdateRoutes(httplib::Server& target) {
    routeOn(
        target, "GET", "/api/v1/apps/vorelune/updates", Access::Public,
        [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
            UpdateQuery query{req.get_param_value("current_version"),
                              req.get_param_value("platform"), req.get_param_value("arch"),
                              req.get_param_value("channel")};
            UpdateStore::Answer answer = updates_.check(query);
            http::sendJson(res, answer.status, answer.body);
        },
        false);

    routeOn(
        target, "GET", std::string(UpdateStore::kDownloadPrefix) + "([^/]+)", Access::Public,
        [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
            if (req.matches[1].str() != updates_.fileName()) {
                res.status = 404;
                res.set_content("404 Not Found\n", "text/plain; charset=utf-8");
                return;
            }
            res.status = 200;
            res.set_header("Content-Disposition",
                           "attachment; filename=\"" + updates_.fileName() + "\"");
            // Octet stream: a text type would be gzipped on the way and the
            // announced size would no longer be the size on the wire.
            res.set_content(updates_.bytes(), "application/octet-stream");
        },
        false);
}

}  // namespace vorelune::demo
