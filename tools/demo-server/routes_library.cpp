// The account's library: favourites, playlists and the resume record.
#include "demo_server.h"
#include "http_glue.h"

namespace vorelune::demo {

namespace {

// Serves the caller's favourites, playlists and resume record. Each handler first asks featureOff,
// then checks the input, calls library_ with the caller's own user id, and has wire_ turn the
// result into JSON. Track ids sent for storing are looked up in the catalogue first, so an unknown
// one is refused before the store is touched. Store calls that change something report a
// StoreStatus, and sendStoreFailure turns those other than Ok into an error answer.
constexpr size_t kMaxNameBytes = 200;

// A trimmed, non-empty name of reasonable length without control characters.
std::optional<std::string> playlistName(const Json& body) {
    if (!body.contains("name") || !body["name"].is_string()) {
        return std::nullopt;
    }
    std::string name = body["name"].get<std::string>();
    // The parameter is an unsigned char because std::isspace is undefined for negative values,
    // which the bytes of accented UTF-8 letters would give where char is signed.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
    // base() turns the reverse position into the one just after the last character to keep, so "
    // My mix " ends as "My mix". A name of spaces alone is already empty by now, and this erases
    // nothing.
    name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
    // Tested after trimming, so a tab at either end is just removed while one in the middle makes
    // the name invalid: "\tMix" becomes "Mix", but "My\tMix" is refused.
    bool control = std::any_of(name.begin(), name.end(),
                               [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    // The limit counts bytes of the trimmed name, not characters: "é" takes two bytes in UTF-8, so
    // 100 of them fit and 101 do not.
    if (name.empty() || name.size() > kMaxNameBytes || control) {
        return std::nullopt;
    }
    return name;
}

// Meant for statuses other than Ok: whatever is not NotFound is reported as a 500. The text in
// what completes the message, as in "No such playlist."
void sendStoreFailure(httplib::Response& res, StoreStatus status, const char* what) {
    if (status == StoreStatus::NotFound) {
        http::sendError(res, 404, "not_found", std::string("No such ") + what + ".");
    } else {
        http::sendError(res, 500, "storage_error", "The change could not be saved.");
    }
}

}  // namespace

// The user id comes from the Principal and never from the path or the body, so a request names a
// playlist only within the caller's own account.
void DemoServer::registerLibraryRoutes() {
    const std::string playlists = "/api/vorelune/apps/v2/playlists";

    route("GET", "/api/vorelune/apps/v2/library/favorites", Access::Account,
          [this](const httplib::Request&, httplib::Response& res, const Principal& who) {
              if (featureOff("favorites", res)) {
                  return;
              }
              // ids gives the order in which the tracks are sent; the set built from it serves the
              // lookups when each track is written.
              auto ids = library_.favorites(who.userId);
              std::set<std::string> favorites(ids.begin(), ids.end());
              Json list = Json::array();
              for (const auto& id : ids) {
                  // A favourite whose track is not in the catalogue is left out without an error,
                  // so the list can be shorter than the stored one.
                  if (const CatalogTrack* t = catalogue_.findTrack(id)) {
                      list.push_back(wire_.track(*t, favorites));
                  }
              }
              http::sendData(res, list);
          });

    route("POST", "/api/vorelune/apps/v2/library/favorites/toggle", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("favorites", res)) {
                  return;
              }
              auto body = http::jsonObjectBody(req);
              // The order of the tests matters: the body must exist before it is searched, and the
              // key must exist before the const-free lookup, which would otherwise add it.
              if (!body || !body->contains("trackId") || !(*body)["trackId"].is_string()) {
                  http::sendError(res, 400, "invalid_request", "trackId is required.");
                  return;
              }
              std::string trackId = (*body)["trackId"].get<std::string>();
              // Checked before the toggle, so an id the catalogue does not know never gets into
              // the favourites.
              if (!catalogue_.findTrack(trackId)) {
                  http::sendError(res, 404, "not_found", "No such track.");
                  return;
              }
              bool favorite = false;
              // The store flips the mark and reports the new value through favorite. Sending the
              // same request twice therefore restores the first state, which matters to a client
              // that retries.
              StoreStatus status = library_.toggleFavorite(who.userId, trackId, &favorite);
              if (status != StoreStatus::Ok) {
                  sendStoreFailure(res, status, "track");
                  return;
              }
              http::sendData(res, {{"track_id", trackId}, {"is_favorite", favorite}});
          });

    route("GET", playlists, Access::Account,
          [this](const httplib::Request&, httplib::Response& res, const Principal& who) {
              if (featureOff("playlists", res)) {
                  return;
              }
              auto favorites = favoriteSet(who.userId);
              Json list = Json::array();
              for (const auto& p : library_.playlists(who.userId)) {
                  list.push_back(wire_.playlist(p, who.userId, false, favorites));
              }
              http::sendData(res, list);
          });

    route("POST", playlists, Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("playlists", res)) {
                  return;
              }
              auto body = http::jsonObjectBody(req);
              // A missing or malformed body and an unusable name both end as nullopt and share one
              // 400 answer.
              auto name = body ? playlistName(*body) : std::nullopt;
              if (!name) {
                  http::sendError(res, 400, "invalid_name",
                                  "name must be a non-empty text of at most 200 bytes.");
                  return;
              }
              StoredPlaylist created;
              StoreStatus status = library_.createPlaylist(who.userId, *name, &created);
              if (status != StoreStatus::Ok) {
                  sendStoreFailure(res, status, "playlist");
                  return;
              }
              // The playlist was created from a name alone and has no tracks to mark, so an empty
              // set replaces the favourites lookup.
              http::sendData(res, wire_.playlist(created, who.userId, true, {}), 201);
          });

    route("GET", playlists + "/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("playlists", res)) {
                  return;
              }
              // An id that is not found for this user gives an empty result and a 404.
              auto p = library_.playlist(who.userId, req.matches[1].str());
              if (!p) {
                  http::sendError(res, 404, "not_found", "No such playlist.");
                  return;
              }
              http::sendData(res, wire_.playlist(*p, who.userId, true, favoriteSet(who.userId)));
          });

    route("PATCH", playlists + "/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("playlists", res)) {
                  return;
              }
              auto body = http::jsonObjectBody(req);
              // The name is required here too and follows the same rules as on creation, so a
              // rename cannot bring in a name that creation would refuse.
              auto name = body ? playlistName(*body) : std::nullopt;
              if (!name) {
                  http::sendError(res, 400, "invalid_name",
                                  "name must be a non-empty text of at most 200 bytes.");
                  return;
              }
              StoredPlaylist updated;
              StoreStatus status =
                  library_.renamePlaylist(who.userId, req.matches[1].str(), *name, &updated);
              if (status != StoreStatus::Ok) {
                  sendStoreFailure(res, status, "playlist");
                  return;
              }
              // The answer is built from the playlist as the store returned it, not from the name
              // in the request.
              http::sendData(res,
                             wire_.playlist(updated, who.userId, true, favoriteSet(who.userId)));
          });

    route("DELETE", playlists + "/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("playlists", res)) {
                  return;
              }
              StoreStatus status = library_.deletePlaylist(who.userId, req.matches[1].str());
              if (status != StoreStatus::Ok) {
                  sendStoreFailure(res, status, "playlist");
                  return;
              }
              // Success is sent as null data and not as an empty 204, so a client can read this
              // answer like the others.
              http::sendData(res, nullptr);
          });

    route("POST", playlists + "/([^/]+)/tracks", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("playlists", res)) {
                  return;
              }
              auto body = http::jsonObjectBody(req);
              // A missing body or key becomes a null Json, which the array test below refuses, so
              // one check covers all these cases.
              const Json ids = body && body->contains("track_ids") ? (*body)["track_ids"] : Json();
              if (!ids.is_array() ||
                  !std::all_of(ids.begin(), ids.end(), [](auto& v) { return v.is_string(); })) {
                  http::sendError(res, 400, "invalid_request",
                                  "track_ids must be a list of track ids.");
                  return;
              }
              // Filled in the order of the request, with repeated ids kept; what becomes of
              // duplicates is left to the store. An empty list passes the checks and is handed on
              // as well.
              std::vector<std::string> trackIds;
              for (const auto& id : ids) {
                  if (!catalogue_.findTrack(id.get<std::string>())) {
                      // All or nothing: a half-applied request would surprise the caller.
                      http::sendError(res, 400, "unknown_track",
                                      "Unknown track " + id.get<std::string>() + ".");
                      return;
                  }
                  trackIds.push_back(id.get<std::string>());
              }
              // The store is called once with the whole list, and only after the loop has found
              // every id in the catalogue.
              StoredPlaylist updated;
              StoreStatus status =
                  library_.addTracks(who.userId, req.matches[1].str(), trackIds, &updated);
              if (status != StoreStatus::Ok) {
                  sendStoreFailure(res, status, "playlist");
                  return;
              }
              http::sendData(res,
                             wire_.playlist(updated, who.userId, true, favoriteSet(who.userId)));
          });

    route("DELETE", playlists + "/([^/]+)/tracks/([^/]+)", Access::Account,
          [this](const httplib::Request& req, httplib::Response& res, const Principal& who) {
              if (featureOff("playlists", res)) {
                  return;
              }
              StoredPlaylist updated;
              // The first group of the path is the playlist and the second the track to take out
              // of it.
              StoreStatus status = library_.removeTrack(who.userId, req.matches[1].str(),
                                                        req.matches[2].str(), &updated);
              if (status != StoreStatus::Ok) {
                  // NotFound can mean either part of the path, so the message reads "No such
                  // playlist or track in it."
                  sendStoreFailure(res, status, "playlist or track in it");
                  return;
              }
              http::sendData(res,
                             wire_.playlist(updated, who.userId, true, favoriteSet(who.userId)));
          });

    route("GET", "/api/vorelune/apps/v2/playback/resume-active", Access::Account,
          [this](const httplib::Request&, httplib::Response& res, const Principal& who) {
              if (featureOff("resume", res)) {
                  return;
              }
              // Sends the record in the same form as the admin resume endpoints, which can set it
              // for the demo account.
              http::sendData(res,
                             wire_.resume(library_.resume(who.userId), favoriteSet(who.userId)));
          });
}

}  // namespace vorelune::demo
