// Shared listening sessions, on the current "/rift/" paths and the older
// "/sync/" ones.
#include <cstdio>

#include "demo_server.h"
#include "http_glue.h"

namespace vorelune::demo {

void DemoServer::registerRiftRoutes() {
    const std::string sessions = "/api/vorelune/apps/v2/(rift|sync)/sessions/([^/]+)";

    route("GET", sessions, Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (options_.riftLegacyOnly && req.matches[1].str() == "rift") {
                  http::sendError(res, 404, "not_found");
                  return;
              }
              if (featureOff("rift", res)) {
                  return;
              }
              auto doc = rift_.sessionDocument(req.matches[2].str(), who);
              if (!doc) {
                  http::sendError(res, 404, "not_found", "No such session.");
                  return;
              }
              http::sendData(res, *doc);
          });

    route("PATCH", sessions + "/state", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (options_.riftLegacyOnly && req.matches[1].str() == "rift") {
                  http::sendError(res, 404, "not_found");
                  return;
              }
              if (featureOff("rift", res)) {
                  return;
              }
              auto body = http::jsonObjectBody(req);
              if (!body) {
                  http::sendError(res, 400, "invalid_request", "The body must be a JSON object.");
                  return;
              }
              std::string error;
              std::optional<PlaybackReport> report;
              switch (rift_.writeState(req.matches[2].str(), who, *body, &error, &report)) {
                  case RiftHub::WriteStatus::NotFound:
                      http::sendError(res, 404, "not_found", "No such session.");
                      return;
                  case RiftHub::WriteStatus::Invalid:
                      http::sendError(res, 400, "invalid_request", error);
                      return;
                  case RiftHub::WriteStatus::Ok:
                      break;
              }
              // What a device plays is what the account resumes after a restart.
              if (report) {
                  ResumeRecord record{report->trackId, report->positionMs, report->isPlaying,
                                      wallClockMs()};
                  if (library_.setResume(who.userId, record) != StoreStatus::Ok) {
                      std::fprintf(stderr, "demo-server: resume record not saved\n");
                  }
              }
              auto doc = rift_.sessionDocument(req.matches[2].str(), who);
              http::sendData(res, doc ? *doc : Json(nullptr));
          });
}

}  // namespace vorelune::demo
