#pragma once

#include <stdexcept>
#include <string>

namespace vorelune {

// A server record that cannot be read at all (a member that must be a text or a
// number holds another kind). The whole answer fails with it; it is never
// retried, because asking again gives the same document.
class RecordFormatError : public std::runtime_error {
public:
    RecordFormatError(std::string record, std::string field, std::string expected);

    // The record being read ("Album", "Playlist", ...).
    const std::string& record() const noexcept { return record_; }
    // The field whose value was unusable, as named in the record.
    const std::string& field() const noexcept { return field_; }

private:
    std::string record_;
    std::string field_;
};

}  // namespace vorelune
