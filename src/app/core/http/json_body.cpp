/*
 * Screens a body's nesting in one flat pass over its bytes, then parses it without exceptions, so
 * that excess depth and bad syntax both come back as nullopt. It also recognises JSON media types
 * and wraps a body as a JSON string.
 */
#include "core/http/json_body.h"

#include <QList>
#include <QString>

namespace vorelune {

namespace {
// Deepest nesting of arrays and objects, strings skipped; stops early past `limit`.
bool nestsDeeperThan(const QByteArray& text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // With a limit of 2, "[[[" returns at its third bracket while "[[]]" passes.
                if (++depth > limit) {
                    return true;
                }
                break;
            case ']':
            case '}':
                // Unbalanced closers can take the depth below zero; the parser rejects such text
                // afterwards.
                --depth;
                break;
            default:
                break;
        }
    }
    return false;
}
}  // namespace

std::optional<nlohmann::json> parseJsonBody(const QByteArray& body, int maxDepth) {
    if (nestsDeeperThan(body, maxDepth)) {
        return std::nullopt;
    }
    auto value = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr,
                                       /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

bool isJsonContentType(const QByteArray& contentType) {
    // "Application/Problem+JSON; charset=utf-8" is reduced to "application/problem+json" and
    // matches; a bare "+json" lacks the slash and does not.
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return type == "application/json" || type == "text/json" ||
           (type.endsWith("+json") && type.contains('/'));
}

nlohmann::json textValue(const QByteArray& body) {
    return QString::fromUtf8(body).toStdString();
}

}  // namespace vorelune
