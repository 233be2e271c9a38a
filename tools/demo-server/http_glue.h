#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "wire_format.h"

// Small helpers between cpp-httplib and the server's handlers: the answer
// envelope, JSON bodies, bearer tokens, byte ranges and HTML escaping.
namespace vorelune::demo::http {

// {"ok": true, "data": data}
void sendData(httplib::Response& res, const Json& data, int status = 200);
// {"ok": false, "error": code, "message": message, "feature": null}
void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message = {});
// A feature the server does not offer: a successful status with "ok" false
// and the feature named, which the client shows as a feature to come.
void sendFeatureOff(httplib::Response& res, const std::string& feature);
// A JSON body without envelope.
void sendJson(httplib::Response& res, int status, const Json& body);

// The request body when it is a JSON object.
std::optional<Json> jsonObjectBody(const httplib::Request& req);

// The token of an "Authorization: Bearer ..." header, or "".
std::string bearerToken(const httplib::Request& req);

struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};
// One "bytes=" range of a resource of `size` bytes. Several ranges, or a header
// that is not a byte range, give the whole resource, as HTTP allows.
ByteRange parseByteRange(const std::string& header, std::uint64_t size);

std::string htmlEscape(const std::string& text);

// "Bad Gateway" for 502 and so on, for plain-text answers.
std::string reasonPhrase(int status);

// The path with every run of "/" made one, as common web servers route it: a
// client whose server address ends in "/" asks for "//api/...".
std::string mergeSlashes(const std::string& path);

// A path made safe for one log line: control characters are escaped.
std::string loggable(const std::string& path);

}  // namespace vorelune::demo::http
