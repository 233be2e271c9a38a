// The update store and its artefact. The client reaches the store through its
// own base URL, which the demo points at this server too.
#include "demo_server.h"
#include "http_glue.h"

namespace vorelune::demo {

void DemoServer::registerUpdateRoutes() {
    route("GET", "/api/v1/apps/vorelune/updates", Access::Public,
          [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
              UpdateQuery query{req.get_param_value("current_version"),
                                req.get_param_value("platform"), req.get_param_value("arch"),
                                req.get_param_value("channel")};
              UpdateStore::Answer answer = updates_.check(query);
              http::sendJson(res, answer.status, answer.body);
          });

    route("GET", std::string(UpdateStore::kDownloadPrefix) + "([^/]+)", Access::Public,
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
          });
}

}  // namespace vorelune::demo
