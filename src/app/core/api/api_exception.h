#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace vorelune {

// The errors of the server API that the app shows. They travel as the inner
// error of an HttpFailure; code that looks at a failure resolves it first
// (resolveApiException) and shows userMessage(). Immutable.
class ApiException : public std::exception {
public:
    ~ApiException() override = default;
    // The English text form ("Server error: maintenance").
    virtual QString toString() const = 0;
    const char* what() const noexcept override { return text_.constData(); }

protected:
    ApiException() = default;
    // Subclasses call this once their fields are set.
    void setText(const QString& text) { text_ = text.toUtf8(); }

private:
    QByteArray text_;
};

class NetworkTimeoutException final : public ApiException {
public:
    NetworkTimeoutException();
    QString toString() const override;
};

class NetworkException final : public ApiException {
public:
    explicit NetworkException(QString message);
    const QString& message() const { return message_; }
    QString toString() const override;

private:
    QString message_;
};

class UnauthorizedException final : public ApiException {
public:
    UnauthorizedException();
    QString toString() const override;
};

class NotFoundException final : public ApiException {
public:
    NotFoundException();
    QString toString() const override;
};

class ServerException final : public ApiException {
public:
    explicit ServerException(QString message, std::optional<QString> feature = std::nullopt);
    const QString& message() const { return message_; }
    // The server's name of a feature that is not available yet.
    const std::optional<QString>& feature() const { return feature_; }
    QString toString() const override;

private:
    QString message_;
    std::optional<QString> feature_;
};

class UnknownException final : public ApiException {
public:
    explicit UnknownException(QString message);
    const QString& message() const { return message_; }
    QString toString() const override;

private:
    QString message_;
};

// The ApiException an error stands for: the error itself, or the inner error
// of an HttpFailure; null otherwise.
const ApiException* resolveApiException(const std::exception& error);
std::shared_ptr<const ApiException> resolveApiException(const std::exception_ptr& error);

// The text form of an error object as it was received: ApiException and
// HttpFailure texts, what() of other exceptions.
QString errorText(const std::exception& error);
QString errorText(const std::exception_ptr& error);

// The French message shown for an error.
QString userMessage(const std::exception& error);
QString userMessage(const std::exception_ptr& error);

}  // namespace vorelune
