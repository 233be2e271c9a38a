#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "core/update/update_info.h"
#include "core/utils/package_info.h"

namespace vorelune {

// A failed exchange with the update store, with the French text to show.
class UpdateCheckException : public std::exception {
public:
    UpdateCheckException(QString message, std::optional<QString> code)
        : message_(std::move(message)), code_(std::move(code)), what_(message_.toUtf8()) {}

    const QString& message() const { return message_; }
    // The store's error code, "invalid_response", or none.
    const std::optional<QString>& code() const { return code_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    std::optional<QString> code_;
    QByteArray what_;
};

// A downloaded update that is missing or does not match what the store
// announced, with the French text to show.
class UpdateVerificationException : public std::exception {
public:
    explicit UpdateVerificationException(QString message)
        : message_(std::move(message)), what_(message_.toUtf8()) {}

    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// A file-system failure while storing a download, with a French text that
// names the system's reason.
class UpdateFileError : public std::runtime_error {
public:
    explicit UpdateFileError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};

class Clock;
class HttpClient;
class UrlLauncher;

// The store's platform and architecture for the running build.
struct PlatformParam {
    QString platform;
    QString arch;
};

// "macos"/"universal" on macOS, "linux" and the CPU architecture on Linux;
// nothing elsewhere (the store has no build for it).
std::optional<PlatformParam> _platformParam();

// A text member, trimmed; nothing when it is not a text or only blanks.
std::optional<QString> _stringValue(const nlohmann::json& value);
// Booleans as such, numbers unless 0, texts "true", "1", "yes", "on" in any
// letter case (not trimmed); anything else false.
bool _boolValue(const nlohmann::json& value);

// The French text shown for a store error code and the store's own message.
QString _updateErrorMessage(const std::optional<QString>& code,
                            const std::optional<QString>& serverMessage);

// The store's endpoint, relative to the client's base URL.
inline constexpr char kUpdateStorePath[] = "/api/v1/apps/vorelune/updates";

// A client of its own for the store at `storeBaseUrl` (whose own path is
// dropped): no credentials, JSON answers. A null clock means the system's.
std::shared_ptr<HttpClient> _createStoreClient(const QString& storeBaseUrl,
                                               std::shared_ptr<Clock> clock = nullptr);

// The "data" object of the store's answer to `query`. Throws
// UpdateCheckException; errors that are not HTTP failures pass unchanged.
QCoro::Task<nlohmann::json> _fetchStorePayload(std::shared_ptr<HttpClient> client,
                                               QList<QPair<QString, QString>> query);

// Asks the store at `storeBaseUrl` whether a build newer than the running
// one exists. Nothing when the store has no build for this platform.
QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(PackageInfo packageInfo, QString storeBaseUrl,
                                                      std::shared_ptr<Clock> clock = nullptr);

// Receives the final digest of a download.
class _DigestSink {
public:
    void add(QByteArray digest) { digest_ = std::move(digest); }
    void close() { closed_ = true; }
    // Lower-case hexadecimal; empty when no digest was produced.
    QString hex() const { return QString::fromLatin1(digest_.toHex()); }
    bool closed() const { return closed_; }

private:
    QByteArray digest_;
    bool closed_ = false;
};

// The name the downloaded file gets: `fileName` with every character other
// than an ASCII letter, digit, "_", "." or "-" replaced by "_"; "vorelune-update"
// when there is none.
QString targetFileName(const std::optional<QString>& fileName);

// Called after every chunk with the bytes received so far and the expected
// size (0 when unknown).
using UpdateProgress = std::function<void(qint64 received, qint64 total)>;

// The most a download may bring when neither the store nor the server says
// how large it is.
inline constexpr qint64 kMaxUnsizedUpdateBytes = 1ll << 30;

// Downloads the artefact of `info` into a new temporary directory, hashing it
// as it arrives, and gives the file's path once its size and SHA-256 digest
// match the store's. The body is read no further than the size announced (the
// store's, else the server's Content-Length, else `maxUnsizedBytes`): past it
// the download stops and fails. Nothing is kept on failure. Throws
// UpdateVerificationException, UpdateFileError, or the HTTP client's failure.
QCoro::Task<QString> downloadArtifactAndVerify(UpdateProgress progress, UpdateInfo info,
                                               std::shared_ptr<Clock> clock = nullptr,
                                               qint64 maxUnsizedBytes = kMaxUnsizedUpdateBytes);

// How long a verified file stays once the system has it: the installer that
// opening it starts reads it at its own pace.
inline constexpr std::chrono::minutes kHandedOverUpdateLifetime{60};

// Hands the verified file `file` (downloadArtifactAndVerify's) to the system
// through `launcher`, and answers whether the system opened it. When it did,
// the file's folder is removed kHandedOverUpdateLifetime later on `clock`;
// when it did not, the file stays where it is, for the listener to open.
QCoro::Task<bool> handOverVerifiedUpdate(std::shared_ptr<UrlLauncher> launcher,
                                         std::shared_ptr<Clock> clock, QString file);

}  // namespace vorelune
