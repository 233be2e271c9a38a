#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorelune::demo {

// Replaces `path` with `contents` so that a crash leaves either the old or the
// new file, never a torn one. The file is readable by its owner only.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents,
                         std::string* error);

// The whole file, or nothing when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Moves an unreadable file aside (name.corrupt-N) so that nothing is lost when
// the server starts again with an empty store. Returns the new name.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path);

}  // namespace vorelune::demo
