#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>

#include "core/http/http_response.h"
#include "core/http/request_options.h"

namespace vorelune {

enum class HttpFailureKind {
    ConnectTimeout,   // no connection within the connect time-out
    SendTimeout,      // the request body was not sent within the send time-out
    ReceiveTimeout,   // the server went silent for longer than the receive time-out
    BadResponse,      // an answer that was not accepted (status, body, redirects)
    ConnectionError,  // the server was unreachable or the connection broke
    Cancel,           // cancelled through the request's cancel token
    BadCertificate,   // the TLS handshake failed
    Unknown,
};

// Lower-case words for texts and logs ("receive time-out").
QString toString(HttpFailureKind kind);

// The failure of a request as the client and its interceptors see it. It keeps
// the request description, the answer when there was one, a message and an
// optional inner error (an ApiException once mapped). Its text form names the
// method and the URL without query or user info, never a header.
class HttpFailure : public std::exception {
public:
    HttpFailure(HttpFailureKind kind, std::shared_ptr<RequestOptions> request,
                std::shared_ptr<const HttpResponse> response = nullptr, QString message = {},
                std::shared_ptr<const std::exception> error = nullptr);

    HttpFailureKind kind() const { return kind_; }
    const std::shared_ptr<RequestOptions>& request() const { return request_; }
    const std::shared_ptr<const HttpResponse>& response() const { return response_; }
    // The answer's status, or 0 when there was no answer.
    int statusCode() const { return response_ ? response_->statusCode : 0; }
    const QString& message() const { return message_; }
    const std::shared_ptr<const std::exception>& error() const { return error_; }

    // The same failure (kind, request, answer, message) with another inner error.
    HttpFailure withError(std::shared_ptr<const std::exception> error) const;

    QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    HttpFailureKind kind_;
    std::shared_ptr<RequestOptions> request_;
    std::shared_ptr<const HttpResponse> response_;
    QString message_;
    std::shared_ptr<const std::exception> error_;
    QByteArray text_;
};

// The URL as it may appear in a text: no user info, no query, no fragment.
QString redactedUrl(const QUrl& url);

}  // namespace vorelune
