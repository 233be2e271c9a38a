/*
 * Gives each API error its text form and turns a caught error into a typed ApiException, a
 * diagnostic text or a French message for the user. An HttpFailure is a wrapper:
 * resolveApiException looks inside it, while errorText keeps the wrapper's own text. userMessage
 * combines the two, taking the resolved error's message first and the received error's text
 * otherwise. The exception_ptr overloads rethrow to recover the type, and handle null before that.
 */
#include "core/api/api_exception.h"

#include "core/http/http_failure.h"

namespace vorelune {

NetworkTimeoutException::NetworkTimeoutException() {
    // During construction the virtual call resolves to this class's toString, so each concrete
    // class has to set its text in its own constructor.
    setText(toString());
}
QString NetworkTimeoutException::toString() const {
    return QStringLiteral("Network timeout");
}

NetworkException::NetworkException(QString message) : message_(std::move(message)) {
    // message_ is already initialised here, which toString relies on.
    setText(toString());
}
QString NetworkException::toString() const {
    return QStringLiteral("Network error: ") + message_;
}

UnauthorizedException::UnauthorizedException() {
    setText(toString());
}
QString UnauthorizedException::toString() const {
    return QStringLiteral("Unauthorized");
}

NotFoundException::NotFoundException() {
    setText(toString());
}
QString NotFoundException::toString() const {
    return QStringLiteral("Resource not found");
}

ServerException::ServerException(QString message, std::optional<QString> feature)
    : message_(std::move(message)), feature_(std::move(feature)) {
    setText(toString());
}
QString ServerException::toString() const {
    return QStringLiteral("Server error: ") + message_;
}

UnknownException::UnknownException(QString message) : message_(std::move(message)) {
    setText(toString());
}
QString UnknownException::toString() const {
    return QStringLiteral("Unknown error: ") + message_;
}

const ApiException* resolveApiException(const std::exception& error) {
    if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
        return api;
    }
    if (const auto* failure = dynamic_cast<const HttpFailure*>(&error)) {
        // The pointer is borrowed from the failure, so it must not outlive it. A null or
        // differently typed inner error gives null.
        return dynamic_cast<const ApiException*>(failure->error().get());
    }
    return nullptr;
}

std::shared_ptr<const ApiException> resolveApiException(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, hence the early return.
    if (!error) {
        return nullptr;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& api) {
        // Share ownership with the exception object kept alive by `error`.
        auto holder = std::make_shared<std::exception_ptr>(error);
        // The aliasing constructor points at the exception but counts references on the holder, so
        // the result stays valid after the caller drops its exception_ptr.
        return std::shared_ptr<const ApiException>(holder, &api);
    } catch (const HttpFailure& failure) {
        return std::dynamic_pointer_cast<const ApiException>(failure.error());
    } catch (...) {
        return nullptr;
    }
}

QString errorText(const std::exception& error) {
    if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
        return api->toString();
    }
    if (const auto* failure = dynamic_cast<const HttpFailure*>(&error)) {
        return failure->toString();
    }
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error) {
    if (!error) {
        return QStringLiteral("Unknown error");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

namespace {
// The message of a resolved error; none for the cases shown as their text form.
std::optional<QString> messageOf(const ApiException& api) {
    if (const auto* server = dynamic_cast<const ServerException*>(&api)) {
        // A server error that names a feature is shown as "coming soon", and its own message is
        // left out.
        if (server->feature()) {
            return QStringLiteral("Fonctionnalité \"%1\" à venir.").arg(*server->feature());
        }
        return QStringLiteral("Erreur serveur : ") + server->message();
    }
    if (dynamic_cast<const UnauthorizedException*>(&api)) {
        return QStringLiteral("Authentification requise.");
    }
    if (dynamic_cast<const NotFoundException*>(&api)) {
        return QStringLiteral("Ressource introuvable.");
    }
    if (const auto* network = dynamic_cast<const NetworkException*>(&api)) {
        return QStringLiteral("Connexion impossible : ") + network->message();
    }
    if (dynamic_cast<const NetworkTimeoutException*>(&api)) {
        return QStringLiteral("Délai dépassé. Vérifiez votre connexion.");
    }
    // UnknownException ends up here, which sends userMessage to its fallback.
    return std::nullopt;
}
}  // namespace

QString userMessage(const std::exception& error) {
    if (const ApiException* api = resolveApiException(error)) {
        if (auto message = messageOf(*api)) {
            return *message;
        }
    }
    // Unknown errors show the text of what the view received, not of the
    // resolved error: a failure shows the client's own text.
    return errorText(error);
}

QString userMessage(const std::exception_ptr& error) {
    if (!error) {
        return errorText(error);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessage(e);
    } catch (...) {
        // Something thrown that is not a std::exception becomes "Unknown error" through
        // errorText's catch-all.
        return errorText(error);
    }
}

}  // namespace vorelune
