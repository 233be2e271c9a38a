#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorelune {

// An answer of the wrong shape for its endpoint: null or an array where an
// object is required, an object where an array is, an array entry that is not
// an object. It is not an ApiException: the exchange itself went well, the
// document does not fit. It reaches the caller unchanged and is not retried,
// since asking again gives the same document.
class ResponseTypeError : public std::runtime_error {
public:
    // `request` names the call ("GET /api/..."), without its query; `expected`
    // and `found` are JSON kinds ("array", "object", "null", ...); `entry` is
    // the index of the offending array entry, if that is what did not fit.
    ResponseTypeError(const std::string& request, std::string expected, std::string found,
                      std::optional<std::size_t> entry = std::nullopt);

    const std::string& expected() const noexcept { return expected_; }
    const std::string& found() const noexcept { return found_; }
    const std::optional<std::size_t>& entry() const noexcept { return entry_; }

private:
    std::string expected_;
    std::string found_;
    std::optional<std::size_t> entry_;
};

}  // namespace vorelune
