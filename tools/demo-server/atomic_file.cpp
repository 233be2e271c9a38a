/*
 * Replaces a file in one step, reads a file whole, and renames a file out of the way. New content
 * goes to a temporary sibling, is flushed and closed, and then takes over the target's name; the
 * old file stays untouched until that rename. Failures come back through the return value, and the
 * writer also describes them in `error`.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace vorelune::demo {

namespace {

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents,
                         std::string* error) {
    // mkstemp fills in the X's in place, hence the writable, null-terminated copy below. Being in
    // the target's directory keeps the rename within one file system.
    std::string pattern = path.string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *error = errnoText("cannot create temporary file");
        return false;
    }
    // The message is built first because close and unlink may change errno.
    auto fail = [&](const std::string& what) {
        *error = errnoText(what);
        ::close(fd);
        ::unlink(name.data());
        return false;
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        return fail("cannot restrict permissions");
    }
    const char* data = contents.data();
    size_t left = contents.size();
    // write may accept fewer bytes than asked, so the loop advances by what was taken and repeats
    // a call interrupted by a signal.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("cannot write temporary file");
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0) {
        return fail("cannot flush temporary file");
    }
    if (::close(fd) != 0) {
        *error = errnoText("cannot close temporary file");
        ::unlink(name.data());
        return false;
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        *error = errnoText("cannot replace " + path.string());
        ::unlink(name.data());
        return false;
    }
    // The rename itself must reach the disk too.
    int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream buffer;
    // For an empty file this sets the fail bit on `buffer`, not on `in`, so the result is an empty
    // string rather than nullopt.
    buffer << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return buffer.str();
}

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path) {
    // Takes the first free number, since a rename would replace an earlier saved copy: with
    // .corrupt-1 present, the file becomes .corrupt-2.
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path target = path;
        target += ".corrupt-" + std::to_string(n);
        std::error_code ec;
        if (std::filesystem::exists(target, ec)) {
            continue;
        }
        std::filesystem::rename(path, target, ec);
        if (ec) {
            return std::nullopt;
        }
        return target;
    }
    return std::nullopt;
}

}  // namespace vorelune::demo
