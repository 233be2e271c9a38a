/*
 * Decides between HLS and MP4 for a cast by starting a streamed GET and cancelling it at the first
 * chunk or at the deadline. A cancelled request surfaces as an HttpFailure that can carry the
 * answer's head, so the content type is read in the catch block as well as after a normal return.
 */
#include "features/cast/providers/cast_media_probe.h"

#include <QLoggingCategory>
#include <exception>
#include <utility>

#include "core/http/cancel_token.h"
#include "core/http/http_client.h"
#include "core/http/http_failure.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(lcCastProbe, "vorelune.cast.google", QtWarningMsg)

bool acceptedProbeStatus(int status) {
    // Redirect codes pass too: 206 and 302 are accepted, 0 and 404 are not.
    return status > 0 && status < 400;
}

}  // namespace

QCoro::Task<CastContentType> probeCastContentType(std::shared_ptr<HttpClient> client,
                                                  std::shared_ptr<Clock> clock, QUrl url,
                                                  HttpHeaders headers,
                                                  std::chrono::milliseconds limit) {
    // The name alone is not enough: without an accepted answer the result is still MP4.
    const bool namedHls = url.toString().toLower().contains(QStringLiteral(".m3u8"));

    RequestOptions request("GET", url.toString(QUrl::FullyEncoded));
    request.headers = std::move(headers);
    request.responseType = ResponseType::Stream;
    request.validateStatus = acceptedProbeStatus;
    // The first chunk is all the probe needs: it ends the download there.
    auto stop = std::make_shared<CancelToken>();
    request.cancelToken = stop;
    request.onChunk = [stop](const QByteArray&) {
        if (!stop->isCancelled()) {
            stop->cancel();
        }
    };
    // This client delivers the answer's head with its body, so the limit
    // covers both.
    Timer deadline = clock->singleShot(limit, [stop] {
        // The first chunk may have cancelled the token already.
        if (!stop->isCancelled()) {
            stop->cancel();
        }
    });

    std::optional<QString> contentType;
    try {
        const HttpResponse response = co_await client->request(std::move(request));
        contentType = QString::fromLatin1(response.headers.value("content-type")).toLower();
    } catch (const HttpFailure& failure) {
        // Stopped after the head arrived: the answer counts.
        if (failure.kind() == HttpFailureKind::Cancel && failure.response() &&
            acceptedProbeStatus(failure.statusCode())) {
            contentType =
                QString::fromLatin1(failure.response()->headers.value("content-type")).toLower();
        }
    } catch (const std::exception& error) {
        qCDebug(lcCastProbe) << "media probe failed:" << error.what();
    }
    deadline.cancel();
    // Empty after a refused status, a network failure, or a deadline that passed before the head
    // arrived.
    if (!contentType) {
        co_return CastContentType::mp4;
    }
    // The header and the URL were both lowercased, so application/x-mpegURL matches too.
    if (contentType->contains(QStringLiteral("mpegurl")) || namedHls) {
        co_return CastContentType::hls;
    }
    co_return CastContentType::mp4;
}

}  // namespace vorelune
