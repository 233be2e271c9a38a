#include "core/update/update_checker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/http/http_client.h"
#include "core/http/http_failure.h"
#include "core/http/request_options.h"
#include "core/utils/clock.h"
#include "core/utils/url_launcher.h"

namespace vorelune {

Q_LOGGING_CATEGORY(lcUpdate, "vorelune.update", QtWarningMsg)

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

const QString kInvalidResponse = QStringLiteral("invalid_response");

// A member of an object; null when `object` is not one or lacks it.
const json& member(const json& object, const char* key) {
    static const json null;
    if (!object.is_object()) {
        return null;
    }
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// A JSON number as a whole number of bytes (fractions cut off); nothing when
// it is not a number or does not fit.
std::optional<qint64> truncatedSize(const json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(n);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Out-of-range doubles have no integer value (the conversion would be undefined).
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<qint64>(d);
    }
    return std::nullopt;
}

bool isAcceptedStatus(int status) {
    return status >= 200 && status <= 299;
}

// The beginning of the name of a download's folder.
const QString kUpdateFolderPrefix = QStringLiteral("vorelune_update");

UpdateVerificationException sizeMismatch(qint64 expected, qint64 received) {
    return UpdateVerificationException(
        QStringLiteral("Taille du fichier invalide (attendue %1, reçue %2).")
            .arg(expected)
            .arg(received));
}

// What is written and hashed as the body arrives. Shared with the chunk
// handler, which the request description may keep after the download ends.
struct DownloadState {
    QFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 received = 0;
    // The store's size; 0 when it gave none.
    qint64 expected = 0;
    // The body is read no further than this: the size announced (the
    // store's, else the server's), or the cap when nobody announced one.
    qint64 limit = 0;
    bool capped = false;
    UpdateProgress progress;

    // Without the store's size, the server's Content-Length bounds the body;
    // one past the cap fails before anything is written.
    void head(const HttpHeaders& headers) {
        if (!capped) {
            return;
        }
        bool known = false;
        const qint64 announced = headers.value("Content-Length").trimmed().toLongLong(&known);
        if (!known || announced < 0) {
            return;
        }
        if (announced > limit) {
            throw UpdateVerificationException(
                QStringLiteral("Taille du fichier invalide (attendue au plus %1, annoncée %2).")
                    .arg(limit)
                    .arg(announced));
        }
        limit = announced;
        capped = false;
    }

    void take(const QByteArray& chunk) {
        // Stops as soon as more arrives than announced: nothing past it is
        // written, however much the server would send.
        const qint64 arrived = received + chunk.size();
        if (arrived > limit) {
            if (!capped) {
                throw sizeMismatch(limit, arrived);
            }
            throw UpdateVerificationException(
                QStringLiteral("Taille du fichier invalide (attendue au plus %1, reçue %2).")
                    .arg(limit)
                    .arg(arrived));
        }
        // The file is unbuffered: a write that the system refuses (a full
        // disk, a size limit) fails here, not at a later flush.
        const qint64 written = file.write(chunk);
        if (written != chunk.size()) {
            throw UpdateFileError(QStringLiteral("Écriture du fichier impossible : ") +
                                  file.errorString());
        }
        hash.addData(chunk);
        received += chunk.size();
        if (progress) {
            progress(received, expected);
        }
    }
};

}  // namespace

std::optional<PlatformParam> _platformParam() {
#if defined(Q_OS_MACOS)
    return PlatformParam{QStringLiteral("macos"), QStringLiteral("universal")};
#elif defined(Q_OS_LINUX)
    return PlatformParam{QStringLiteral("linux"), QSysInfo::currentCpuArchitecture()};
#else
    return std::nullopt;
#endif
}

std::optional<QString> _stringValue(const json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

bool _boolValue(const json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).toLower();
        return text == QLatin1String("true") || text == QLatin1String("1") ||
               text == QLatin1String("yes") || text == QLatin1String("on");
    }
    return false;
}

QString _updateErrorMessage(const std::optional<QString>& code,
                            const std::optional<QString>& serverMessage) {
    if (code == QLatin1String("invalid_parameters")) {
        return QStringLiteral("La requête de mise à jour envoyée au Store est invalide.");
    }
    if (code == QLatin1String("not_found")) {
        return QStringLiteral("Vorelune est introuvable dans le Store.");
    }
    if (code == QLatin1String("rate_limited")) {
        return QStringLiteral("Trop de vérifications ont été effectuées. Réessayez plus tard.");
    }
    return serverMessage.value_or(
        QStringLiteral("Impossible de joindre le service de mise à jour."));
}

std::shared_ptr<HttpClient> _createStoreClient(const QString& storeBaseUrl,
                                               std::shared_ptr<Clock> clock) {
    HttpClientOptions options;
    // The endpoint replaces whatever path the configured URL has.
    options.baseUrl = QUrl(storeBaseUrl)
                          .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                          .toString();
    options.headers.set("Accept", "application/json");
    options.connectTimeout = 10s;
    options.receiveTimeout = 30s;
    options.validateStatus = isAcceptedStatus;
    return HttpClient::create(std::move(options), std::move(clock));
}

QCoro::Task<json> _fetchStorePayload(std::shared_ptr<HttpClient> client,
                                     QList<QPair<QString, QString>> query) {
    // Named first: GCC 12 destroys temporaries made inside a co_await expression twice.
    const QString path = QString::fromLatin1(kUpdateStorePath);
    HttpResponse response;
    try {
        response = co_await client->get(path, std::move(query));
    } catch (const HttpFailure& failure) {
        const auto& answer = failure.response();
        // An accepted status whose body would not decode is a bad answer, not
        // an unreachable store.
        if (answer && isAcceptedStatus(answer->statusCode)) {
            throw UpdateCheckException(QStringLiteral("Réponse invalide reçue du Store."),
                                       kInvalidResponse);
        }
        const json body = answer ? answer->data : json();
        const json& error = member(body, "error");
        std::optional<QString> code;
        std::optional<QString> serverMessage;
        if (error.is_object()) {
            code = _stringValue(member(error, "code"));
            serverMessage = _stringValue(member(error, "message"));
        }
        qCDebug(lcUpdate).noquote() << "store check failed:" << failure.toString();
        throw UpdateCheckException(_updateErrorMessage(code, serverMessage), code);
    }
    const json& data = member(response.data, "data");
    if (!data.is_object()) {
        throw UpdateCheckException(QStringLiteral("Réponse invalide reçue du Store."),
                                   kInvalidResponse);
    }
    co_return data;
}

QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(PackageInfo packageInfo, QString storeBaseUrl,
                                                      std::shared_ptr<Clock> clock) {
    const std::optional<PlatformParam> platform = _platformParam();
    if (!platform) {
        co_return std::nullopt;
    }
    const QList<QPair<QString, QString>> query{
        {QStringLiteral("current_version"), packageInfo.version},
        {QStringLiteral("platform"), platform->platform},
        {QStringLiteral("arch"), platform->arch},
        {QStringLiteral("channel"), QStringLiteral("stable")},
    };
    auto client = _createStoreClient(storeBaseUrl, clock);
    const json payload = co_await _fetchStorePayload(std::move(client), query);

    if (!_boolValue(member(payload, "available"))) {
        co_return UpdateInfo{};
    }
    const json& artifact = member(payload, "artifact");
    const std::optional<QString> version = _stringValue(member(payload, "version"));
    const std::optional<QString> url = _stringValue(member(artifact, "url"));
    const std::optional<QString> sha256 = _stringValue(member(artifact, "sha256"));
    if (!version || !url || !sha256) {
        throw UpdateCheckException(
            QStringLiteral("Réponse de mise à jour incomplète reçue du Store."), kInvalidResponse);
    }

    const QUrl reference(*url);
    UpdateInfo info;
    info.available = true;
    info.version = version;
    info.downloadUrl =
        reference.isRelative() ? QUrl(storeBaseUrl).resolved(reference).toString() : *url;
    info.fileName = _stringValue(member(artifact, "fileName"));
    info.size = truncatedSize(member(artifact, "size"));
    info.sha256 = sha256;
    info.releaseNotes = _stringValue(member(payload, "releaseNotes"));
    co_return info;
}

QString targetFileName(const std::optional<QString>& fileName) {
    if (!fileName || fileName->isEmpty()) {
        return QStringLiteral("vorelune-update");
    }
    QString name;
    // One "_" per character, not per UTF-16 unit.
    for (const char32_t c : fileName->toUcs4()) {
        const bool kept = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
                          (c >= U'0' && c <= U'9') || c == U'_' || c == U'.' || c == U'-';
        name += kept ? QChar(static_cast<char16_t>(c)) : QChar(u'_');
    }
    return name;
}

QCoro::Task<QString> downloadArtifactAndVerify(UpdateProgress progress, UpdateInfo info,
                                               std::shared_ptr<Clock> clock,
                                               qint64 maxUnsizedBytes) {
    const QString url = info.downloadUrl.value_or(QString());
    if (url.isEmpty()) {
        throw UpdateVerificationException(QStringLiteral("URL de téléchargement manquante"));
    }
    const QString expectedDigest = info.sha256.value_or(QString()).trimmed().toLower();
    static const QRegularExpression digestPattern(QStringLiteral("\\A[a-f0-9]{64}\\z"));
    if (!digestPattern.match(expectedDigest).hasMatch()) {
        throw UpdateVerificationException(QStringLiteral("Empreinte SHA-256 absente ou invalide."));
    }

    HttpClientOptions options;
    options.connectTimeout = 10s;
    options.receiveTimeout = 600s;
    options.validateStatus = isAcceptedStatus;
    auto client = HttpClient::create(std::move(options), std::move(clock));

    QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + kUpdateFolderPrefix +
                      QStringLiteral("-XXXXXX"));
    if (!dir.isValid()) {
        throw UpdateFileError(QStringLiteral("Création du dossier temporaire impossible : ") +
                              dir.errorString());
    }
    const QString path = dir.path() + QLatin1Char('/') + targetFileName(info.fileName);

    auto state = std::make_shared<DownloadState>();
    state->expected = info.size.value_or(0);
    state->capped = state->expected < 1;
    state->limit = state->capped ? maxUnsizedBytes : state->expected;
    state->progress = std::move(progress);
    state->file.setFileName(path);
    _DigestSink sink;
    try {
        if (!state->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            throw UpdateFileError(QStringLiteral("Ouverture du fichier impossible : ") +
                                  state->file.errorString());
        }
        RequestOptions request("GET", url);
        request.responseType = ResponseType::Stream;
        // Each chunk is on disk and in the digest before the next is read.
        request.onStreamHead = [state](int, const HttpHeaders& headers) { state->head(headers); };
        request.onChunk = [state](const QByteArray& chunk) { state->take(chunk); };
        co_await client->request(std::move(request));

        state->file.close();
        sink.add(state->hash.result());
        sink.close();
        if (state->expected >= 1 && state->expected != state->received) {
            throw sizeMismatch(state->expected, state->received);
        }
        const QString actualDigest = sink.hex();
        if (actualDigest != expectedDigest) {
            throw UpdateVerificationException(
                QStringLiteral("Empreinte SHA-256 invalide (attendue %1, obtenue %2)")
                    .arg(expectedDigest, actualDigest));
        }
    } catch (...) {
        state->file.close();
        dir.remove();
        throw;
    }
    // The caller opens the file: it stays with its directory.
    dir.setAutoRemove(false);
    co_return path;
}

namespace {

// Removes a handed-over package's folder once its lifetime is over. It belongs
// to the application: a run that ends first takes the pending removal with it
// (nothing is left waiting on a timer that will never fire).
class HandedOverFolder final : public QObject {
public:
    HandedOverFolder(std::shared_ptr<Clock> clock, QString folder)
        : QObject(QCoreApplication::instance()), clock_(std::move(clock)) {
        timer_ = clock_->singleShot(kHandedOverUpdateLifetime, [this, folder = std::move(folder)] {
            QDir(folder).removeRecursively();
            deleteLater();
        });
    }

private:
    std::shared_ptr<Clock> clock_;
    Timer timer_;
};

}  // namespace

QCoro::Task<bool> handOverVerifiedUpdate(std::shared_ptr<UrlLauncher> launcher,
                                         std::shared_ptr<Clock> clock, QString file) {
    const bool opened = co_await launcher->launch(QUrl::fromLocalFile(file));
    const QString folder = QFileInfo(file).absolutePath();
    // Only a folder a download made is ever removed.
    if (opened && QFileInfo(folder).fileName().startsWith(kUpdateFolderPrefix + u'-') &&
        QCoreApplication::instance()) {
        new HandedOverFolder(clock ? std::move(clock) : std::make_shared<SystemClock>(), folder);
    }
    co_return opened;
}

}  // namespace vorelune
