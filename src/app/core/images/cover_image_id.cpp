/*
 * Packs a cover request into an image URL and reads it back from the id part. The two functions
 * mirror each other, so a change to the order, the separator or the encoding must be made in both.
 */
#include "core/images/cover_image_id.h"

#include <QByteArray>
#include <QStringList>

namespace vorelune {

namespace {

// The URL-safe alphabet has no "/", so an encoded address cannot add a part to the id.
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

}  // namespace

QString coverImageSource(const CoverImageRequest& request) {
    return QStringLiteral("image://%1/%2/%3/%4")
        .arg(QLatin1String(kCoverImageProviderId))
        .arg(request.generation)
        .arg(request.radius, 0, 'g', 6)
        .arg(QString::fromLatin1(request.address.toEncoded().toBase64(kBase64)));
}

std::optional<CoverImageRequest> coverImageRequest(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    bool generationOk = false;
    bool radiusOk = false;
    CoverImageRequest request;
    request.generation = parts[0].toInt(&generationOk);
    request.radius = parts[1].toDouble(&radiusOk);
    // Without the abort flag Qt skips invalid characters and would decode a damaged id into some
    // other address.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[2].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!generationOk || !radiusOk || request.radius < 0 || !decoded) {
        return std::nullopt;
    }
    request.address = QUrl::fromEncoded(*decoded, QUrl::TolerantMode);
    // An empty last part decodes without error, so the empty address is refused here.
    if (!request.address.isValid() || request.address.isEmpty()) {
        return std::nullopt;
    }
    return request;
}

}  // namespace vorelune
