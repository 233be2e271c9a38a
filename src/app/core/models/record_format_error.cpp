/*
 * Builds the error's message and keeps the record and field names for whoever catches it.
 */
#include "core/models/record_format_error.h"

#include <utility>

namespace vorelune {

// The base is initialised before the members, so the message is built before record and field are
// moved from.
RecordFormatError::RecordFormatError(std::string record, std::string field, std::string expected)
    : std::runtime_error(record + "." + field + ": expected " + expected),
      record_(std::move(record)),
      field_(std::move(field)) {}

}  // namespace vorelune
