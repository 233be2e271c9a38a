// Audio streams (with Range requests) and cover images.
#include <cstdio>
#include <memory>

#include "demo_server.h"
#include "http_glue.h"
#include "tone_track.h"

namespace vorelune::demo {

void DemoServer::registerMediaRoutes() {
    // Both the current and the older paths: a track may carry either.
    route("GET", "/api/vorelune/apps(?:/v2)?/stream/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              // The Range header is read here (the library's own parse was
              // dropped before routing).
              const CatalogTrack* track = catalogue_.findTrack(req.matches[1].str());
              if (!track) {
                  http::sendError(res, 404, "not_found", "No such track.");
                  return;
              }
              if (req.method != "HEAD") {
                  noteStreamed(who.userId, track->id);
              }
              auto tone = std::make_shared<ToneTrack>(track->seed, track->durationMs);
              const std::uint64_t size = tone->byteSize();
              res.set_header("Accept-Ranges", "bytes");
              res.set_header("Cache-Control", "private, max-age=3600");
              res.set_header("ETag", "\"" + track->id + "-1\"");

              http::ByteRange range = http::parseByteRange(req.get_header_value("Range"), size);
              if (range.kind == http::ByteRange::Kind::Unsatisfiable) {
                  res.status = 416;
                  res.set_header("Content-Range", "bytes */" + std::to_string(size));
                  return;
              }
              std::uint64_t first = 0;
              std::uint64_t last = size - 1;
              res.status = 200;
              if (range.kind == http::ByteRange::Kind::Part) {
                  first = range.first;
                  last = range.last;
                  res.status = 206;
                  res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                      std::to_string(last) + "/" +
                                                      std::to_string(size));
              }
              res.set_content_provider(
                  static_cast<size_t>(last - first + 1), "audio/wav",
                  [tone, first](size_t offset, size_t length, httplib::DataSink& sink) {
                      std::string chunk(std::min<size_t>(length, 64 * 1024), '\0');
                      tone->read(first + offset, chunk.size(), chunk.data());
                      return sink.write(chunk.data(), chunk.size());
                  });
          });

    route("GET", "/api/vorelune/apps(?:/v2)?/covers/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
              std::string name = req.matches[1].str();
              const auto& albums = catalogue_.albums();
              for (size_t i = 0; i < albums.size(); ++i) {
                  if (name == albums[i].id || name == Catalogue::coverFileName(albums[i].id)) {
                      res.set_header("Cache-Control", "private, max-age=86400");
                      res.set_header("ETag", "\"" + albums[i].id + "-1\"");
                      res.status = 200;
                      res.set_content(coverPng(i), "image/png");
                      return;
                  }
              }
              http::sendError(res, 404, "not_found", "No such cover.");
          });
}

void DemoServer::noteStreamed(const std::string& userId, const std::string& trackId) {
    // The player asks for many ranges of one track: only a new track moves the
    // record, to its start; a position published through a shared session stays.
    auto current = library_.resume(userId);
    if (current && current->trackId == trackId) {
        return;
    }
    if (library_.setResume(userId, ResumeRecord{trackId, 0, true, wallClockMs()}) !=
        StoreStatus::Ok) {
        std::fprintf(stderr, "demo-server: resume record not saved\n");
    }
}

}  // namespace vorelune::demo
