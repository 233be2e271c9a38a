/*
 * Renders a failed request as text that can go into a log. The text is built once, when the
 * failure is constructed, so what() only hands out a pointer. withError() goes through the same
 * constructor, which makes the copy's text name the new inner error.
 */
#include "core/http/http_failure.h"

namespace vorelune {

QString toString(HttpFailureKind kind) {
    switch (kind) {
        case HttpFailureKind::ConnectTimeout:
            return QStringLiteral("connect time-out");
        case HttpFailureKind::SendTimeout:
            return QStringLiteral("send time-out");
        case HttpFailureKind::ReceiveTimeout:
            return QStringLiteral("receive time-out");
        case HttpFailureKind::BadResponse:
            return QStringLiteral("bad response");
        case HttpFailureKind::ConnectionError:
            return QStringLiteral("connection error");
        case HttpFailureKind::Cancel:
            return QStringLiteral("cancelled");
        case HttpFailureKind::BadCertificate:
            return QStringLiteral("bad certificate");
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enumerators.
        case HttpFailureKind::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}

QString redactedUrl(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

HttpFailure::HttpFailure(HttpFailureKind kind, std::shared_ptr<RequestOptions> request,
                         std::shared_ptr<const HttpResponse> response, QString message,
                         std::shared_ptr<const std::exception> error)
    : kind_(kind),
      request_(std::move(request)),
      response_(std::move(response)),
      message_(std::move(message)),
      error_(std::move(error)) {
    // Reads the members, since the parameters have been moved from by now.
    text_ = toString().toUtf8();
}

HttpFailure HttpFailure::withError(std::shared_ptr<const std::exception> error) const {
    return HttpFailure(kind_, request_, response_, message_, std::move(error));
}

QString HttpFailure::toString() const {
    // The qualifier is needed because the member toString() hides the free function.
    QString text = QStringLiteral("HttpFailure [%1]").arg(vorelune::toString(kind_));
    if (request_) {
        // One arg() call fills both places in a single pass, so a %20 in the encoded URL is not
        // taken for a placeholder.
        text += QStringLiteral(" %1 %2").arg(QString::fromLatin1(request_->method.toUpper()),
                                             redactedUrl(request_->uri()));
    }
    if (response_) {
        text += QStringLiteral(" (status %1)").arg(response_->statusCode);
    }
    if (!message_.isEmpty()) {
        text += QStringLiteral(": ") + message_;
    }
    if (error_) {
        text += QStringLiteral("; ") + QString::fromUtf8(error_->what());
    }
    return text;
}

}  // namespace vorelune
