#pragma once

#include <string>

#include "wire_format.h"

namespace vorelune::demo {

struct UpdateConfig {
    std::string version = "0.2.0";
    bool noUpdate = false;
    std::string errorCode;  // answer every check with this store error
    std::string fault;      // "sha256" or "size": announce a wrong digest or size
};

struct UpdateQuery {
    std::string currentVersion;
    std::string platform;
    std::string arch;
    std::string channel;
};

// The update store: answers version checks and serves one generated artefact
// whose digest is computed from its bytes.
class UpdateStore {
public:
    explicit UpdateStore(UpdateConfig config);

    struct Answer {
        int status = 200;
        Json body;
    };
    Answer check(const UpdateQuery& query) const;

    const std::string& fileName() const { return fileName_; }
    const std::string& bytes() const { return bytes_; }
    const std::string& sha256() const { return sha256_; }

    static constexpr const char* kDownloadPrefix = "/downloads/";

private:
    UpdateConfig config_;
    std::string fileName_;
    std::string bytes_;
    std::string sha256_;
};

// Numeric parts of "a.b.c"; anything that is not a number counts as 0.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace vorelune::demo
