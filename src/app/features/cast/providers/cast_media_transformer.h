#pragma once

#include <QUrl>
#include <functional>

#include "core/cast/cast_client.h"

namespace vorelune {

// Makes every item reach the receiver as an HLS playlist served by the
// session's local proxy: the receiver can neither send our bearer nor play
// every file the server streams.
class VoreluneCastMediaTransformer final : public CastMediaTransformer {
public:
    // `server` gives the configured server's base URL at each call; the
    // request headers are handed to the proxy only for media on its origin.
    explicit VoreluneCastMediaTransformer(std::function<QUrl()> server);

    CastMedia transform(const CastMedia& media, CastMediaProxy& proxy) override;

private:
    std::function<QUrl()> server_;
};

}  // namespace vorelune
