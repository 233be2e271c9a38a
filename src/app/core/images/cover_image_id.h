#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace vorelune {

// Where the views ask for covers: the image provider registered under this id.
inline constexpr char kCoverImageProviderId[] = "cover";

// What a view asks the cover provider for: an address, the corner radius of
// the rounded square the image is cut to (in the image's pixels), and a
// generation, which a view changes to ask again for an address it already
// asked for (after the access token changed).
struct CoverImageRequest {
    QUrl address;
    double radius = 0;
    int generation = 0;
};

// "image://cover/<generation>/<radius>/<address in base64url>": the address
// travels encoded so that no part of it is read as part of the image URL.
QString coverImageSource(const CoverImageRequest& request);
// The request of a provider id (the source without "image://cover/"); none
// when the id is malformed.
std::optional<CoverImageRequest> coverImageRequest(const QString& id);

}  // namespace vorelune
