// Start-up data: the bootstrap document and the palette.
#include "demo_server.h"
#include "http_glue.h"

namespace vorelune::demo {

void DemoServer::registerStartupRoutes() {
    route("GET", "/api/vorelune/apps/v2/bootstrap", Access::Account,
          [this](const httplib::Request&, httplib::Response& res, const Principal& who) {
              if (featureOff("bootstrap", res)) {
                  return;
              }
              auto on = [this](const char* feature) {
                  const auto& off = options_.featuresOff;
                  return std::find(off.begin(), off.end(), feature) == off.end();
              };
              Json capabilities = {{"sso", !options_.ssoDisabled},
                                   {"catalog", on("catalog")},
                                   {"search", on("search")},
                                   {"lyrics", on("lyrics")},
                                   {"synced_lyrics", on("lyrics")},
                                   {"favorites", on("favorites")},
                                   {"playlists", on("playlists")},
                                   {"resume", on("resume")},
                                   {"rift", on("rift")},
                                   {"theme", on("theme")},
                                   {"range_requests", true}};
              Json endpoints = {{"catalog", "/api/vorelune/apps/v2/catalog"},
                                {"library", "/api/vorelune/apps/v2/library"},
                                {"playlists", "/api/vorelune/apps/v2/playlists"},
                                {"playback", "/api/vorelune/apps/v2/playback"},
                                {"rift", "/api/vorelune/apps/v2/rift/sessions"},
                                {"stream", kStreamPrefix},
                                {"covers", kCoverPrefix},
                                {"theme", "/api/vorelune/apps/v2/theme"},
                                {"refresh", "/api/auth/refresh"}};
              Json doc = {
                  {"capabilities", std::move(capabilities)},
                  {"endpoints", std::move(endpoints)},
                  {"api_version", "2"},
                  {"server", {{"name", "Serveur de démonstration Vorelune"}, {"demo", true}}},
                  {"user", {{"id", who.userId}, {"display_name", auth_.demoUser().displayName}}},
                  {"rift_session_id", options_.riftSessionId}};
              if (on("theme")) {
                  doc["theme"] = palette();
              }
              http::sendData(res, doc);
          });

    // Public: the palette is the same for everyone and the client may show it
    // before signing in.
    route("GET", "/api/vorelune/apps/v2/theme", Access::Public,
          [this](const httplib::Request&, httplib::Response& res, const Principal&) {
              if (featureOff("theme", res)) {
                  return;
              }
              http::sendData(res, palette());
          });
}

}  // namespace vorelune::demo
