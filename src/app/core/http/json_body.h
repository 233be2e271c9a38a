#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>

namespace vorelune {

// Deeper documents are refused: copying or printing them would recurse that deep.
inline constexpr int kMaxJsonDepth = 512;

// Parses a whole body as JSON; none when it is not JSON or nests too deep.
// Objects are read into maps (member order is not kept): the time it takes
// grows with the body's size, not with the square of an object's members.
std::optional<nlohmann::json> parseJsonBody(const QByteArray& body, int maxDepth = kMaxJsonDepth);

// "application/json", "text/json" and any "+json" type, parameters ignored.
bool isJsonContentType(const QByteArray& contentType);

// A body as a JSON string (invalid UTF-8 replaced, so it can always be printed).
nlohmann::json textValue(const QByteArray& body);

}  // namespace vorelune
