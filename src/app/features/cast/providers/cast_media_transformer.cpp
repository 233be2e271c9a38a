/*
 * Rewrites a cast item so that the receiver fetches it from the session's proxy; media that is not
 * HLS gets a playlist wrapped around its proxied URL.
 */
#include "features/cast/providers/cast_media_transformer.h"

#include <optional>
#include <utility>

#include "core/utils/url_origin.h"

namespace vorelune {

VoreluneCastMediaTransformer::VoreluneCastMediaTransformer(std::function<QUrl()> server)
    : server_(std::move(server)) {}

CastMedia VoreluneCastMediaTransformer::transform(const CastMedia& media, CastMediaProxy& proxy) {
    CastMedia result = media;
    // The proxy sends these headers to the remote URL: only our server gets
    // the bearer.
    const bool trusted = server_ && sameOrigin(media.url, server_());
    const QUrl local = proxy.registerRemote(media.url, trusted ? media.headers : HttpHeaders());
    result.url = local;
    if (media.contentType != CastContentType::hls) {
        // Stays empty for an unknown length; 215500 ms becomes 215.5 seconds.
        std::optional<double> seconds;
        if (media.duration) {
            seconds = static_cast<double>(media.duration->count()) / 1000.0;
        }
        result.url = proxy.wrapInHlsPlaylist(local, seconds);
    }
    // Set for both kinds, since the receiver gets a playlist either way.
    result.contentType = CastContentType::hls;
    return result;
}

}  // namespace vorelune
