/*
 * Answers reads from an in-memory library and sends each change through commitLocked, which edits
 * a copy, writes the whole library out as JSON and adopts the copy only when the write succeeds.
 * Public methods lock mutex_ themselves and commitLocked relies on that lock, so a change callback
 * must not call a public method: the mutex is not recursive. load replaces the in-memory data, so
 * it has to run before the first change, which would otherwise write a file without the stored
 * accounts. Results are handed out as copies, so callers hold no reference into guarded data.
 */
#include "library_store.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "atomic_file.h"

namespace vorelune::demo {

using nlohmann::ordered_json;

namespace {

// The keys have to match those playlistFromJson reads, or a saved library will not load again.
ordered_json toJson(const StoredPlaylist& p) {
    return {{"id", p.id},
            {"name", p.name},
            {"track_ids", p.trackIds},
            {"created_at_ms", p.createdAtMs},
            {"updated_at_ms", p.updatedAtMs}};
}

// An empty array passes, so a playlist without tracks is valid.
bool isStringArray(const ordered_json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](auto& v) { return v.is_string(); });
}

// Throws on any shape it does not expect; the caller moves the file aside.
StoredPlaylist playlistFromJson(const ordered_json& j) {
    // The at() calls throw on a missing key. That has to come before the [] reads below, because
    // [] on a const object requires the key to exist.
    if (!j.is_object() || !j.at("id").is_string() || !j.at("name").is_string() ||
        !isStringArray(j.at("track_ids"))) {
        throw std::runtime_error("bad playlist");
    }
    StoredPlaylist p;
    p.id = j["id"].get<std::string>();
    p.name = j["name"].get<std::string>();
    p.trackIds = j["track_ids"].get<std::vector<std::string>>();
    // Timestamps are optional: a playlist stored without them loads with 0.
    p.createdAtMs = j.value("created_at_ms", std::int64_t{0});
    p.updatedAtMs = j.value("updated_at_ms", std::int64_t{0});
    return p;
}

}  // namespace

LibraryStore::LibraryStore(std::filesystem::path file, NowMs now)
    : file_(std::move(file)), now_(std::move(now)) {}

bool LibraryStore::load(std::string* warning) {
    std::lock_guard lock(mutex_);
    auto text = readWholeFile(file_);
    if (!text) {
        return true;
    }
    // Parsing fills a local value, so an exception halfway through leaves data_ as it was.
    Data loaded;
    try {
        ordered_json doc = ordered_json::parse(*text);
        loaded.nextPlaylist = doc.at("next_playlist").get<std::int64_t>();
        for (const auto& [userId, u] : doc.at("users").items()) {
            UserData user;
            if (!isStringArray(u.at("favorites"))) {
                throw std::runtime_error("bad favourites");
            }
            user.favorites = u["favorites"].get<std::vector<std::string>>();
            for (const auto& p : u.at("playlists")) {
                user.playlists.push_back(playlistFromJson(p));
            }
            // A missing resume and a null one both mean no record; commitLocked writes null for a
            // user without one. In a record that is present, only updated_at_ms may be absent.
            if (u.contains("resume") && !u["resume"].is_null()) {
                const auto& r = u["resume"];
                user.resume = ResumeRecord{
                    r.at("track_id").get<std::string>(), r.at("position_ms").get<std::int64_t>(),
                    r.at("was_playing").get<bool>(), r.value("updated_at_ms", std::int64_t{0})};
            }
            loaded.users[userId] = std::move(user);
        }
    } catch (const std::exception&) {
        // Any parse or shape error ends here, so one bad entry rejects the whole file instead of
        // loading part of it.
        auto moved = moveAside(file_);
        *warning = "unreadable library file " + file_.string() +
                   (moved ? ", moved to " + moved->string() + "; starting with an empty library"
                          : " cannot be moved aside");
        return moved.has_value();
    }
    data_ = std::move(loaded);
    return true;
}

// The caller must hold mutex_. `change` may edit its argument freely, because any status but Ok
// discards the copy, including an empty user entry that users[userId] has just created. The copy
// and the file both cover all users, so one change costs time in proportion to the whole library.
StoreStatus LibraryStore::commitLocked(const std::function<StoreStatus(Data&)>& change) {
    Data next = data_;
    StoreStatus status = change(next);
    if (status != StoreStatus::Ok) {
        return status;
    }
    ordered_json users = ordered_json::object();
    for (const auto& [userId, u] : next.users) {
        ordered_json playlists = ordered_json::array();
        for (const auto& p : u.playlists) {
            playlists.push_back(toJson(p));
        }
        ordered_json resume = nullptr;
        if (u.resume) {
            resume = {{"track_id", u.resume->trackId},
                      {"position_ms", u.resume->positionMs},
                      {"was_playing", u.resume->wasPlaying},
                      {"updated_at_ms", u.resume->updatedAtMs}};
        }
        users[userId] = {
            {"favorites", u.favorites}, {"playlists", std::move(playlists)}, {"resume", resume}};
    }
    ordered_json doc = {
        {"version", 1}, {"next_playlist", next.nextPlaylist}, {"users", std::move(users)}};
    // StoreStatus has no room for a reason, so the cause of a failed write goes to stderr only.
    std::string error;
    if (!writeFileAtomically(file_, doc.dump(2) + "\n", &error)) {
        std::fprintf(stderr, "demo-server: cannot save the library: %s\n", error.c_str());
        return StoreStatus::WriteFailed;
    }
    // This has to follow the write: adopted earlier, a failed change would be visible in memory
    // but lost on restart.
    data_ = std::move(next);
    return StoreStatus::Ok;
}

// Uses find because [] would insert the user and is not available on a const map; an unknown user
// simply has no favourites.
std::vector<std::string> LibraryStore::favorites(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    auto it = data_.users.find(userId);
    return it == data_.users.end() ? std::vector<std::string>{} : it->second.favorites;
}

// nowFavorite is set before the write, so it describes the stored state only when Ok is returned.
StoreStatus LibraryStore::toggleFavorite(const std::string& userId, const std::string& trackId,
                                         bool* nowFavorite) {
    std::lock_guard lock(mutex_);
    return commitLocked([&](Data& d) {
        auto& favs = d.users[userId].favorites;
        // Removing and adding again moves a track to the end: with a, b, c stored, toggling b
        // gives a, c and toggling it once more gives a, c, b.
        auto it = std::find(favs.begin(), favs.end(), trackId);
        *nowFavorite = it == favs.end();
        if (*nowFavorite) {
            favs.push_back(trackId);
        } else {
            favs.erase(it);
        }
        return StoreStatus::Ok;
    });
}

std::vector<StoredPlaylist> LibraryStore::playlists(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    auto it = data_.users.find(userId);
    return it == data_.users.end() ? std::vector<StoredPlaylist>{} : it->second.playlists;
}

// An unknown user and an unknown id give the same empty result.
std::optional<StoredPlaylist> LibraryStore::playlist(const std::string& userId,
                                                     const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto user = data_.users.find(userId);
    if (user == data_.users.end()) {
        return std::nullopt;
    }
    for (const auto& p : user->second.playlists) {
        if (p.id == id) {
            return p;
        }
    }
    return std::nullopt;
}

StoreStatus LibraryStore::createPlaylist(const std::string& userId, const std::string& name,
                                         StoredPlaylist* out) {
    std::lock_guard lock(mutex_);
    return commitLocked([&](Data& d) {
        StoredPlaylist p;
        // The counter is shared by all users and saved with the data, so ids do not repeat between
        // accounts or after a deletion. With nextPlaylist at 7 the new id is "pl-7" and 8 is
        // stored; if the write fails, the increment is dropped with the copy.
        p.id = "pl-" + std::to_string(d.nextPlaylist++);
        p.name = name;
        p.createdAtMs = p.updatedAtMs = now_();
        d.users[userId].playlists.push_back(p);
        *out = std::move(p);
        return StoreStatus::Ok;
    });
}

namespace {

// The pointer leads into `list` and is valid only until that vector grows or shrinks. Pass the
// list of the copy being changed, not the one in data_.
StoredPlaylist* findIn(std::vector<StoredPlaylist>& list, const std::string& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.id == id; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

StoreStatus LibraryStore::renamePlaylist(const std::string& userId, const std::string& id,
                                         const std::string& name, StoredPlaylist* out) {
    std::lock_guard lock(mutex_);
    return commitLocked([&](Data& d) {
        StoredPlaylist* p = findIn(d.users[userId].playlists, id);
        if (!p) {
            // NotFound makes commitLocked return before it writes, so a wrong id does not touch
            // the file.
            return StoreStatus::NotFound;
        }
        p->name = name;
        p->updatedAtMs = now_();
        *out = *p;
        return StoreStatus::Ok;
    });
}

StoreStatus LibraryStore::deletePlaylist(const std::string& userId, const std::string& id) {
    std::lock_guard lock(mutex_);
    return commitLocked([&](Data& d) {
        auto& list = d.users[userId].playlists;
        // The number of erased entries tells a real deletion from an unknown id.
        auto removed = std::erase_if(list, [&](auto& p) { return p.id == id; });
        return removed > 0 ? StoreStatus::Ok : StoreStatus::NotFound;
    });
}

StoreStatus LibraryStore::addTracks(const std::string& userId, const std::string& id,
                                    const std::vector<std::string>& trackIds, StoredPlaylist* out) {
    std::lock_guard lock(mutex_);
    return commitLocked([&](Data& d) {
        StoredPlaylist* p = findIn(d.users[userId].playlists, id);
        if (!p) {
            return StoreStatus::NotFound;
        }
        // The search covers tracks appended earlier in this loop, so repeats within the request
        // collapse too: adding b, a, b to a playlist holding a gives a, b.
        for (const auto& t : trackIds) {
            if (std::find(p->trackIds.begin(), p->trackIds.end(), t) == p->trackIds.end()) {
                p->trackIds.push_back(t);
            }
        }
        // The time moves on even when no track was new.
        p->updatedAtMs = now_();
        *out = *p;
        return StoreStatus::Ok;
    });
}

StoreStatus LibraryStore::removeTrack(const std::string& userId, const std::string& id,
                                      const std::string& trackId, StoredPlaylist* out) {
    std::lock_guard lock(mutex_);
    return commitLocked([&](Data& d) {
        StoredPlaylist* p = findIn(d.users[userId].playlists, id);
        if (!p) {
            return StoreStatus::NotFound;
        }
        // Removes each occurrence of the track. A track that is not in the playlist gives the same
        // status as a missing playlist.
        if (std::erase(p->trackIds, trackId) == 0) {
            return StoreStatus::NotFound;
        }
        p->updatedAtMs = now_();
        *out = *p;
        return StoreStatus::Ok;
    });
}

std::optional<ResumeRecord> LibraryStore::resume(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    auto it = data_.users.find(userId);
    return it == data_.users.end() ? std::nullopt : it->second.resume;
}

StoreStatus LibraryStore::setResume(const std::string& userId, const ResumeRecord& record) {
    std::lock_guard lock(mutex_);
    // The comparison leaves out updatedAtMs, or a repeated report would nearly always count as a
    // change. A report of the same track, still playing at 42000 ms, therefore keeps the older
    // stored time.
    auto user = data_.users.find(userId);
    if (user != data_.users.end() && user->second.resume &&
        user->second.resume->trackId == record.trackId &&
        user->second.resume->positionMs == record.positionMs &&
        user->second.resume->wasPlaying == record.wasPlaying) {
        return StoreStatus::Ok;  // nothing new: spare the disk a rewrite
    }
    return commitLocked([&](Data& d) {
        d.users[userId].resume = record;
        return StoreStatus::Ok;
    });
}

}  // namespace vorelune::demo
