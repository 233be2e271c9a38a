/*
 * Gives the routes their shared HTTP helpers: JSON envelopes going out, bodies, bearer tokens and
 * byte ranges coming in, and text rewritten for pages, logs and routing. Successes and errors both
 * pass through sendJson, which sets status and content type in one place. The parsers report
 * malformed input through their result instead of throwing, so callers have to check it.
 */
#include "http_glue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace vorelune::demo::http {

namespace {

bool parseNumber(const std::string& text, std::uint64_t* out) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return false;
    }
    // The digits-only test has ruled out signs and spaces. What can still fail is a number beyond
    // 64 bits, which from_chars reports as an error.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendData(httplib::Response& res, const Json& data, int status) {
    sendJson(res, status, Json{{"ok", true}, {"data", data}});
}

void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message) {
    Json body = {{"ok", false}, {"error", code}};
    if (!message.empty()) {
        body["message"] = message;
    }
    // The key is null here and carries a name only in sendFeatureOff, so clients can tell the two
    // apart.
    body["feature"] = nullptr;
    sendJson(res, status, body);
}

void sendFeatureOff(httplib::Response& res, const std::string& feature) {
    // Sent with status 200, so the refusal shows only in the body.
    sendJson(res, 200,
             Json{{"ok", false},
                  {"error", "feature_disabled"},
                  {"message", "This server does not offer " + feature + " yet."},
                  {"feature", feature}});
}

std::optional<Json> jsonObjectBody(const httplib::Request& req) {
    // With exceptions off, bad JSON or an empty body gives a discarded value. Arrays and bare
    // numbers parse but fail the object test.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return std::nullopt;
    }
    return body;
}

std::string bearerToken(const httplib::Request& req) {
    std::string header = req.get_header_value("Authorization");
    if (!startsWithNoCase(header, "Bearer ")) {
        return {};
    }
    std::string token = header.substr(7);
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    token.erase(token.begin(), std::find_if(token.begin(), token.end(), notSpace));
    // base() points just past the last non-space character, which is where the tail to erase
    // begins.
    token.erase(std::find_if(token.rbegin(), token.rend(), notSpace).base(), token.end());
    return token;
}

// For a size of 1000, bytes=-200 gives 800 to 999, bytes=900-5000 is clamped to 900 to 999, and
// bytes=1000- is unsatisfiable. Several ranges, bad numbers or an end before the start return the
// untouched default, just as a missing header does.
ByteRange parseByteRange(const std::string& header, std::uint64_t size) {
    ByteRange whole;
    if (!startsWithNoCase(header, "bytes=")) {
        return whole;
    }
    std::string rangeText = header.substr(6);
    rangeText.erase(std::remove_if(rangeText.begin(), rangeText.end(), ::isspace), rangeText.end());
    auto dash = rangeText.find('-');
    if (rangeText.find(',') != std::string::npos || dash == std::string::npos) {
        return whole;
    }
    std::string from = rangeText.substr(0, dash);
    std::string to = rangeText.substr(dash + 1);
    ByteRange range;
    range.kind = ByteRange::Kind::Part;
    if (from.empty()) {
        // The last n bytes.
        std::uint64_t n = 0;
        if (!parseNumber(to, &n)) {
            return whole;
        }
        if (n == 0 || size == 0) {
            return {ByteRange::Kind::Unsatisfiable, 0, 0};
        }
        range.first = n >= size ? 0 : size - n;
        range.last = size - 1;
        return range;
    }
    if (!parseNumber(from, &range.first)) {
        return whole;
    }
    if (to.empty()) {
        range.last = size == 0 ? 0 : size - 1;
    } else if (!parseNumber(to, &range.last) || range.last < range.first) {
        return whole;
    }
    if (range.first >= size) {
        return {ByteRange::Kind::Unsatisfiable, 0, 0};
    }
    // An empty file has already returned above, since any first is >= 0, so size - 1 can't wrap
    // around.
    range.last = std::min(range.last, size - 1);
    return range;
}

// Works on single characters, so the ampersand of an entity just written isn't escaped again.
std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string reasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Error";
    }
}

std::string loggable(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        // A line break becomes \x0A, which keeps one request on one log line. Bytes above 0x7F
        // pass unchanged, so UTF-8 paths stay readable.
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string mergeSlashes(const std::string& path) {
    std::string merged;
    merged.reserve(path.size());
    for (char c : path) {
        // Compares with the last character kept, so //api///x/ becomes /api/x/ and a single
        // trailing slash stays.
        if (c != '/' || merged.empty() || merged.back() != '/') {
            merged.push_back(c);
        }
    }
    return merged;
}

}  // namespace vorelune::demo::http
