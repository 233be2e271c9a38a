/*
 * Builds the message of a shape error, such as "GET /x: answer entry 2 is null, expected object";
 * without an entry index it says just "answer".
 */
#include "core/api/clients/response_type_error.h"

#include <utility>

namespace vorelune {

namespace {
std::string describe(const std::string& request, const std::string& expected,
                     const std::string& found, const std::optional<std::size_t>& entry) {
    std::string subject = entry ? "answer entry " + std::to_string(*entry) : "answer";
    return request + ": " + subject + " is " + found + ", expected " + expected;
}
}  // namespace

// The base class is initialised first, so the message is built before the strings are moved into
// the fields.
ResponseTypeError::ResponseTypeError(const std::string& request, std::string expected,
                                     std::string found, std::optional<std::size_t> entry)
    : std::runtime_error(describe(request, expected, found, entry)),
      expected_(std::move(expected)),
      found_(std::move(found)),
      entry_(entry) {}

}  // namespace vorelune
