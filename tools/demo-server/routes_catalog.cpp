// The catalogue: albums, tracks, lyrics and search.
#include "demo_server.h"
#include "http_glue.h"

namespace vorelune::demo {

// Answers the read requests for albums, tracks, lyrics and search, all for signed-in accounts.
// Each handler first asks featureOff and, when that returns true, leaves without writing to the
// response. It then looks up the catalogue and has wire_ build the JSON, with the caller's
// favourites passed along except for lyrics. Nothing here changes the catalogue or the library.
void DemoServer::registerCatalogRoutes() {
    const std::string base = "/api/vorelune/apps/v2/catalog";

    route("GET", base + "/albums", Access::Account,
          [this](const httplib::Request&, httplib::Response& res, const Principal& who) {
              if (featureOff("catalog", res)) {
                  return;
              }
              // Fetched once before the loop, so the whole list is built from one set of
              // favourites and the library is not asked again for each album.
              auto favorites = favoriteSet(who.userId);
              Json list = Json::array();
              for (const auto& album : catalogue_.albums()) {
                  list.push_back(wire_.album(album, false, favorites));
              }
              http::sendData(res, list);
          });

    route("GET", base + "/albums/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("catalog", res)) {
                  return;
              }
              // The result points to the catalogue's own entry and is null for an unknown id, so
              // it must be checked before use.
              const CatalogAlbum* album = catalogue_.findAlbum(req.matches[1].str());
              if (!album) {
                  http::sendError(res, 404, "not_found", "No such album.");
                  return;
              }
              http::sendData(res, wire_.album(*album, true, favoriteSet(who.userId)));
          });

    route("GET", base + "/tracks", Access::Account,
          [this](const httplib::Request&, httplib::Response& res, const Principal& who) {
              if (featureOff("catalog", res)) {
                  return;
              }
              auto favorites = favoriteSet(who.userId);
              Json list = Json::array();
              // recentOrder yields positions in tracks(), not tracks, so the two must belong to
              // the same catalogue.
              for (size_t i : catalogue_.recentOrder()) {
                  list.push_back(wire_.track(catalogue_.tracks()[i], favorites));
              }
              http::sendData(res, list);
          });

    route("GET", base + "/tracks/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("catalog", res)) {
                  return;
              }
              const CatalogTrack* track = catalogue_.findTrack(req.matches[1].str());
              if (!track) {
                  http::sendError(res, 404, "not_found", "No such track.");
                  return;
              }
              http::sendData(res, wire_.track(*track, favoriteSet(who.userId)));
          });

    route("GET", base + "/tracks/([^/]+)/lyrics", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
              // Lyrics have their own feature name, so they can be switched off while albums and
              // tracks still answer.
              if (featureOff("lyrics", res)) {
                  return;
              }
              const CatalogTrack* track = catalogue_.findTrack(req.matches[1].str());
              if (!track) {
                  http::sendError(res, 404, "not_found", "No such track.");
                  return;
              }
              // A track without lyrics is no error: "lyrics" is null.
              http::sendData(res, wire_.lyrics(*track));
          });

    route("GET", base + "/search", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("search", res)) {
                  return;
              }
              auto favorites = favoriteSet(who.userId);
              Json list = Json::array();
              // A missing q arrives as an empty text and is passed on as it is; what that finds is
              // up to the search.
              for (const CatalogTrack* t : catalogue_.search(req.get_param_value("q"), 50)) {
                  list.push_back(wire_.track(*t, favorites));
              }
              http::sendData(res, list);
          });
}

}  // namespace vorelune::demo
