#pragma once

#include <QString>

namespace vorelune {

// The absolute address of a stream or cover reference as stored in a record
// (`raw`), on the server at `base` (the stored server URL, used as it is):
// - an http(s) URL on "localhost" or "127.0.0.1" (a server's own loopback,
//   useless to this client) moves to the base's scheme, host and explicit
//   port, keeping its path, query and fragment; on any other host it is kept;
// - a path starting with "/" is appended to the base;
// - anything else is a file name or id under the server's v2 stream or cover
//   path.
// `raw` is trimmed first; nothing is escaped or normalised.
QString streamUrl(const QString& base, const QString& raw);
QString coverUrl(const QString& base, const QString& raw);

}  // namespace vorelune
