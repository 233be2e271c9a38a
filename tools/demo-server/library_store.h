#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorelune::demo {

struct ResumeRecord {
    std::string trackId;
    std::int64_t positionMs = 0;
    bool wasPlaying = false;
    std::int64_t updatedAtMs = 0;
};

struct StoredPlaylist {
    std::string id;
    std::string name;
    std::vector<std::string> trackIds;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;
};

enum class StoreStatus { Ok, NotFound, WriteFailed };

// Each account's favourites, playlists and resume record, kept in one JSON
// file that is rewritten atomically after every change. A change that cannot
// be written is not applied, so what the server answers is what the file holds.
// Thread-safe.
class LibraryStore {
public:
    using NowMs = std::function<std::int64_t()>;

    LibraryStore(std::filesystem::path file, NowMs now);

    // Reads the file. An unreadable file is moved aside (`warning` says so);
    // false when even that fails, since the next change would overwrite it.
    bool load(std::string* warning);

    // In the order they were added.
    std::vector<std::string> favorites(const std::string& userId) const;
    StoreStatus toggleFavorite(const std::string& userId, const std::string& trackId,
                               bool* nowFavorite);

    std::vector<StoredPlaylist> playlists(const std::string& userId) const;
    std::optional<StoredPlaylist> playlist(const std::string& userId, const std::string& id) const;
    StoreStatus createPlaylist(const std::string& userId, const std::string& name,
                               StoredPlaylist* out);
    StoreStatus renamePlaylist(const std::string& userId, const std::string& id,
                               const std::string& name, StoredPlaylist* out);
    StoreStatus deletePlaylist(const std::string& userId, const std::string& id);
    // Appends the tracks not yet in the playlist, in the order given.
    StoreStatus addTracks(const std::string& userId, const std::string& id,
                          const std::vector<std::string>& trackIds, StoredPlaylist* out);
    StoreStatus removeTrack(const std::string& userId, const std::string& id,
                            const std::string& trackId, StoredPlaylist* out);

    std::optional<ResumeRecord> resume(const std::string& userId) const;
    StoreStatus setResume(const std::string& userId, const ResumeRecord& record);

private:
    struct UserData {
        std::vector<std::string> favorites;
        std::vector<StoredPlaylist> playlists;
        std::optional<ResumeRecord> resume;
    };
    struct Data {
        std::int64_t nextPlaylist = 1;
        std::map<std::string, UserData> users;
    };

    // Applies `change` to a copy, writes it and only then keeps it.
    StoreStatus commitLocked(const std::function<StoreStatus(Data&)>& change);

    std::filesystem::path file_;
    NowMs now_;
    mutable std::mutex mutex_;
    Data data_;
};

}  // namespace vorelune::demo
