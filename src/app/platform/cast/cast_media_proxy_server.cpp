#include "platform/cast/cast_media_proxy_server.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/http/redirect_policy.h"
#include "core/utils/url_origin.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(lcCastProxy, "vorelune.cast", QtWarningMsg)

// 128 bits: a path nobody on the network can guess.
constexpr int kTokenBytes = 16;
// A request head larger than this is not one a receiver sends.
constexpr qsizetype kMaxRequestHead = 16 * 1024;
constexpr qint64 kReadPiece = 64 * 1024;

const QByteArray kPlaylistName = "playlist.m3u8";
const QByteArray kPlaylistType = "application/vnd.apple.mpegurl";
// Without a known extension in the upstream path, the name says MP3, which is
// what the server streams unless asked otherwise; the Content-Type upstream
// sends is what counts for the receiver.
const QByteArray kDefaultExtension = "mp3";

// The receiver's player fetches playlists and segments with XHR: without
// these, it never plays. Sent on every answer, errors included.
const QByteArray kCorsFields =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, Accept-Encoding, Range, Accept, Origin\r\n"
    "Access-Control-Expose-Headers: Content-Length, Content-Range, Accept-Ranges\r\n"
    "Vary: Origin\r\n";

QByteArray contentTypeForExtension(const QByteArray& extension) {
    static const QHash<QByteArray, QByteArray> types = {
        {"mp3", "audio/mpeg"},  {"aac", "audio/aac"},   {"m4a", "audio/mp4"},
        {"mp4", "audio/mp4"},   {"flac", "audio/flac"}, {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},   {"opus", "audio/ogg"},  {"wav", "audio/wav"},
        {"webm", "audio/webm"}, {"ts", "video/mp2t"},   {"m3u8", kPlaylistType},
    };
    return types.value(extension, "application/octet-stream");
}

QByteArray extensionFor(const QUrl& remote) {
    const QByteArray suffix = QFileInfo(remote.path()).suffix().toLower().toLatin1();
    if (contentTypeForExtension(suffix) != "application/octet-stream") {
        return suffix;
    }
    return kDefaultExtension;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 502:
            return "Bad Gateway";
        default:
            return "";
    }
}

// A Range the proxy passes on: byte ranges only, nothing else can ride along.
// The only white space is HTTP's own (spaces and tabs): a carriage return or
// another control character would reach upstream inside the header.
bool isByteRange(const QByteArray& value) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^bytes=[ \t]*\d*-\d*([ \t]*,[ \t]*\d*-\d*)*$)"));
    return value.size() < 256 && pattern.match(QString::fromLatin1(value)).hasMatch();
}

// Seconds with at most three decimals, without trailing zeros.
QByteArray secondsText(qint64 milliseconds) {
    QByteArray text = QByteArray::number(milliseconds / 1000);
    if (const qint64 rest = milliseconds % 1000; rest != 0) {
        QByteArray decimals = QByteArray::number(rest).rightJustified(3, '0');
        while (decimals.endsWith('0')) {
            decimals.chop(1);
        }
        text += '.' + decimals;
    }
    return text;
}

}  // namespace

namespace cast_proxy {

std::optional<RequestHead> parseRequestHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    RequestHead request;
    request.method = requestLine[0];
    const QByteArray& target = requestLine[1];
    const qsizetype query = target.indexOf('?');
    request.path = query < 0 ? target : target.left(query);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "range") {
            const QByteArray value = line.mid(colon + 1).trimmed();
            // A Range that is not a byte range is ignored, as a server would.
            request.range = isByteRange(value) ? value : QByteArray();
        }
    }
    return request;
}

// One client connection: reads one request, answers it, closes. Receivers
// open a connection per request anyway, and a close-delimited answer is the
// only way to pass on an upstream body of unknown length.
class ProxyConnection : public QObject {
public:
    ProxyConnection(CastMediaProxyServer* proxy, QTcpSocket* socket)
        : QObject(proxy), proxy_(proxy), socket_(socket) {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, &ProxyConnection::readRequest);
        connect(socket_, &QTcpSocket::bytesWritten, this, &ProxyConnection::pump);
        connect(socket_, &QTcpSocket::disconnected, this, &ProxyConnection::clientGone);
        connect(socket_, &QTcpSocket::errorOccurred, this, &ProxyConnection::clientGone);
        requestTimer_.setSingleShot(true);
        connect(&requestTimer_, &QTimer::timeout, this, &ProxyConnection::clientGone);
        requestTimer_.start(proxy_->options().requestTimeout);
        // A client that waited for its turn may have sent its request already.
        if (socket_->bytesAvailable() > 0) {
            QMetaObject::invokeMethod(this, &ProxyConnection::readRequest, Qt::QueuedConnection);
        }
    }

    ~ProxyConnection() override { shutdown(); }

    bool hasUpstream() const { return !reply_.isNull(); }

    // Ends everything at once: the client's socket and the upstream transfer.
    void shutdown() {
        closed_ = true;
        requestTimer_.stop();
        releaseUpstream();
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();
        }
    }

private:
    enum class Phase { request, upstream, streaming, done };

    void readRequest() {
        if (phase_ != Phase::request) {
            // One request per connection; whatever follows is not read.
            socket_->readAll();
            return;
        }
        head_ += socket_->readAll();
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head_.size() > kMaxRequestHead) {
                answer(400);
            }
            return;
        }
        requestTimer_.stop();
        head_.truncate(end);
        handleRequest();
    }

    void handleRequest() {
        std::optional<RequestHead> request = parseRequestHead(head_);
        if (!request) {
            answer(400);
            return;
        }
        method_ = std::move(request->method);
        const std::optional<CastMediaProxyServer::Entry> entry =
            proxy_->entryForPath(request->path);
        if (!entry) {
            qCDebug(lcCastProxy) << "proxy: no such item";
            answer(404);
            return;
        }
        if (method_ == "OPTIONS") {
            answer(204, "Access-Control-Max-Age: 86400\r\n");
            return;
        }
        if (method_ != "GET" && method_ != "HEAD") {
            answer(405, "Allow: GET, HEAD, OPTIONS\r\n");
            return;
        }
        if (entry->isPlaylist) {
            answer(200, "Content-Type: " + kPlaylistType + "\r\nCache-Control: no-cache\r\n",
                   entry->playlist);
            return;
        }
        range_ = std::move(request->range);
        entry_ = *entry;
        url_ = entry_.remote;
        phase_ = Phase::upstream;
        requestUpstream();
    }

    void requestUpstream() {
        QNetworkRequest request(url_);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(static_cast<int>(proxy_->options().upstreamTimeout.count()));
        // Credentials belong to the registered URL's origin; a redirect
        // elsewhere gets the other fields only.
        const bool ownOrigin = sameOrigin(url_, entry_.remote);
        for (const auto& [name, value] : entry_.headers.fields()) {
            if (isCredentialHeader(name) && !ownOrigin) {
                continue;
            }
            const QByteArray lower = name.toLower();
            if (lower == "range" || lower == "accept-encoding") {
                continue;
            }
            const QByteArray before = request.rawHeader(name);
            request.setRawHeader(name, before.isEmpty() ? value : before + ", " + value);
        }
        // Lengths and ranges must stay byte-exact: never a compressed body.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!range_.isEmpty()) {
            request.setRawHeader("Range", range_);
        }
        QNetworkAccessManager& network = proxy_->network();
        reply_ = method_ == "HEAD" ? network.head(request) : network.get(request);
        reply_->setReadBufferSize(proxy_->options().upstreamBufferBytes);
        connect(reply_, &QNetworkReply::metaDataChanged, this, &ProxyConnection::upstreamHead);
        connect(reply_, &QNetworkReply::readyRead, this, &ProxyConnection::pump);
        connect(reply_, &QNetworkReply::finished, this, &ProxyConnection::upstreamFinished);
    }

    // Decides on the answer once upstream's status is known.
    void upstreamHead() {
        if (phase_ != Phase::upstream || !reply_) {
            return;
        }
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            return;
        }
        if (isRedirectStatus(status)) {
            followRedirect(status);
            return;
        }
        if (status >= 200 && status < 300) {
            phase_ = Phase::streaming;
            sendMediaHead(status);
            pump();
            return;
        }
        qCInfo(lcCastProxy) << "proxy: upstream answered" << status;
        if (status >= 400 && status < 500) {
            // Upstream's body is not passed on: it may tell more than the
            // receiver needs to know.
            const QByteArray range = reply_->rawHeader("Content-Range");
            answer(status, range.isEmpty() ? QByteArray() : "Content-Range: " + range + "\r\n");
            return;
        }
        answer(502);
    }

    void followRedirect(int status) {
        std::optional<QByteArray> location;
        if (reply_->hasRawHeader("Location")) {
            location = reply_->rawHeader("Location");
        }
        const RedirectStep step = decideRedirect(status, location, method_, redirects_,
                                                 proxy_->options().maxRedirects, url_);
        if (step.action != RedirectStep::Action::Follow) {
            qCInfo(lcCastProxy) << "proxy: redirect not followed";
            answer(502);
            return;
        }
        releaseUpstream();
        ++redirects_;
        url_ = step.url;
        requestUpstream();
    }

    void upstreamFinished() {
        if (!reply_) {
            return;
        }
        if (phase_ == Phase::upstream) {
            // The status may be known only now; without one, the request failed.
            upstreamHead();
            if (phase_ == Phase::upstream && reply_ && reply_->isFinished()) {
                qCInfo(lcCastProxy) << "proxy: upstream failed" << reply_->error();
                answer(502);
                return;
            }
        }
        // A redirect being followed has a new transfer under way.
        if (phase_ != Phase::streaming || !reply_ || !reply_->isFinished()) {
            return;
        }
        if (reply_->error() != QNetworkReply::NoError) {
            // The status line is gone already: a body shorter than announced
            // is how the client learns that it is incomplete.
            qCInfo(lcCastProxy) << "proxy: upstream failed mid-body" << reply_->error();
            while (reply_->bytesAvailable() > 0) {
                socket_->write(reply_->read(kReadPiece));
            }
            releaseUpstream();
            finish();
            return;
        }
        upstreamDone_ = true;
        pump();
    }

    void sendMediaHead(int status) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                          "\r\nContent-Type: ";
        const QByteArray type = reply_->rawHeader("Content-Type");
        head += type.isEmpty()
                    ? contentTypeForExtension(
                          QFileInfo(QString::fromLatin1(entry_.name)).suffix().toLatin1())
                    : type;
        head += "\r\n";
        for (const QByteArray& name : {QByteArray("Content-Length"), QByteArray("Content-Range")}) {
            if (reply_->hasRawHeader(name)) {
                head += name + ": " + reply_->rawHeader(name) + "\r\n";
            }
        }
        head += "Accept-Ranges: bytes\r\n" + kCorsFields + "Connection: close\r\n\r\n";
        socket_->write(head);
    }

    // Moves what upstream delivered to the client, as fast as the client
    // takes it: reading stops while the socket has a lot queued, and upstream
    // stops while its bounded buffer is full.
    void pump() {
        if (phase_ != Phase::streaming || !reply_ || !socket_) {
            return;
        }
        const qint64 queueLimit = proxy_->options().clientQueueBytes;
        while (socket_->bytesToWrite() < queueLimit && reply_->bytesAvailable() > 0) {
            const QByteArray piece = reply_->read(kReadPiece);
            if (piece.isEmpty()) {
                break;
            }
            socket_->write(piece);
        }
        if (upstreamDone_ && reply_->bytesAvailable() == 0) {
            releaseUpstream();
            finish();
        }
    }

    // A complete answer from the proxy itself; `extra` are header lines.
    void answer(int status, const QByteArray& extra = {}, const QByteArray& body = {}) {
        releaseUpstream();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                          "\r\n" + extra + kCorsFields;
        if (status != 204) {
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket_->write(head);
        if (method_ != "HEAD") {
            socket_->write(body);
        }
        finish();
    }

    // Closes once everything written has gone out.
    void finish() {
        phase_ = Phase::done;
        requestTimer_.stop();
        socket_->disconnectFromHost();
    }

    void clientGone() {
        if (closed_) {
            return;
        }
        shutdown();
        deleteLater();
    }

    void releaseUpstream() {
        if (QNetworkReply* reply = reply_.data()) {
            reply_ = nullptr;
            reply->disconnect(this);
            if (!reply->isFinished()) {
                reply->abort();
            }
            reply->deleteLater();
        }
    }

    CastMediaProxyServer* proxy_;
    QPointer<QTcpSocket> socket_;
    QPointer<QNetworkReply> reply_;
    QTimer requestTimer_;
    Phase phase_ = Phase::request;
    QByteArray head_;
    QByteArray method_;
    QByteArray range_;
    CastMediaProxyServer::Entry entry_;
    QUrl url_;
    int redirects_ = 0;
    bool upstreamDone_ = false;
    bool closed_ = false;
};

void Listener::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    socket->setReadBufferSize(kMaxRequestHead);
    socket->setSocketDescriptor(descriptor);
    addPendingConnection(socket);
}

}  // namespace cast_proxy

using cast_proxy::ProxyConnection;

CastMediaProxyServer::CastMediaProxyServer(std::shared_ptr<SecureRandom> random, QObject* parent)
    : CastMediaProxyServer(std::move(random), Options{}, parent) {}

CastMediaProxyServer::CastMediaProxyServer(std::shared_ptr<SecureRandom> random, Options options,
                                           QObject* parent)
    : QObject(parent), random_(std::move(random)), options_(options) {
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&server_, &QTcpServer::newConnection, this, &CastMediaProxyServer::acceptConnections);
}

CastMediaProxyServer::~CastMediaProxyServer() {
    server_.close();
    dropConnections(true);
}

bool CastMediaProxyServer::listen(const QHostAddress& address) {
    if (isListening()) {
        close();
    }
    // Only a given interface's address: listening everywhere would serve
    // networks the receiver is not on.
    if (address.isNull() || address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
        address == QHostAddress::AnyIPv6) {
        return false;
    }
    if (!server_.listen(address, 0)) {
        qCWarning(lcCastProxy) << "proxy: cannot listen:" << server_.errorString();
        return false;
    }
    return true;
}

void CastMediaProxyServer::close() {
    server_.close();
    entries_.clear();
    dropConnections(false);
}

bool CastMediaProxyServer::isListening() const {
    return server_.isListening();
}

QHostAddress CastMediaProxyServer::address() const {
    return server_.serverAddress();
}

quint16 CastMediaProxyServer::port() const {
    return server_.serverPort();
}

QUrl CastMediaProxyServer::registerRemote(const QUrl& remote, const HttpHeaders& headers) {
    if (!isListening()) {
        throw CastError(QStringLiteral("le serveur multimédia local n'est pas démarré"));
    }
    if (!isHttpUrl(remote)) {
        throw CastError(QStringLiteral("adresse du média non prise en charge"));
    }
    Entry entry;
    entry.name = "media." + extensionFor(remote);
    entry.remote = remote;
    entry.headers = headers;
    const QByteArray token = newToken();
    const QByteArray name = entry.name;
    entries_.insert(token, std::move(entry));
    return urlFor(token, name);
}

void CastMediaProxyServer::forgetRegistrations() {
    entries_.clear();
}

QUrl CastMediaProxyServer::wrapInHlsPlaylist(const QUrl& url,
                                             std::optional<double> durationSeconds) {
    if (!isListening()) {
        throw CastError(QStringLiteral("le serveur multimédia local n'est pas démarré"));
    }
    Entry entry;
    entry.name = kPlaylistName;
    entry.playlist = hlsPlaylist(url, durationSeconds);
    entry.isPlaylist = true;
    const QByteArray token = newToken();
    entries_.insert(token, std::move(entry));
    return urlFor(token, kPlaylistName);
}

QByteArray CastMediaProxyServer::hlsPlaylist(const QUrl& url,
                                             std::optional<double> durationSeconds) {
    double seconds = durationSeconds.value_or(kUnknownPlaylistSeconds);
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kUnknownPlaylistSeconds) {
        seconds = kUnknownPlaylistSeconds;
    }
    // Whole milliseconds, so that the target duration is the ceiling of
    // exactly the value written in EXTINF.
    const qint64 milliseconds = std::max<qint64>(1, std::llround(seconds * 1000));
    const qint64 target = (milliseconds + 999) / 1000;
    return "#EXTM3U\n"
           "#EXT-X-VERSION:3\n"
           "#EXT-X-PLAYLIST-TYPE:VOD\n"
           "#EXT-X-TARGETDURATION:" +
           QByteArray::number(target) +
           "\n"
           "#EXT-X-MEDIA-SEQUENCE:0\n"
           "#EXTINF:" +
           secondsText(milliseconds) + ",\n" + url.toEncoded() +
           "\n"
           "#EXT-X-ENDLIST\n";
}

std::optional<CastMediaProxyServer::Entry> CastMediaProxyServer::entryForPath(
    const QByteArray& path) const {
    if (!path.startsWith('/')) {
        return std::nullopt;
    }
    const qsizetype slash = path.indexOf('/', 1);
    if (slash < 0) {
        return std::nullopt;
    }
    const auto found = entries_.constFind(path.mid(1, slash - 1));
    if (found == entries_.constEnd() || found->name != path.mid(slash + 1)) {
        return std::nullopt;
    }
    return *found;
}

int CastMediaProxyServer::activeTransfers() const {
    int count = 0;
    for (const QPointer<ProxyConnection>& connection : connections_) {
        count += connection && connection->hasUpstream() ? 1 : 0;
    }
    return count;
}

int CastMediaProxyServer::activeConnections() const {
    return static_cast<int>(std::count_if(
        connections_.begin(), connections_.end(),
        [](const QPointer<ProxyConnection>& connection) { return !connection.isNull(); }));
}

int CastMediaProxyServer::registrations() const {
    return static_cast<int>(entries_.size());
}

// Takes waiting clients while there is room. The others stay in the
// listener's queue (which stops taking more from the system once full) and
// are taken when a connection ends.
void CastMediaProxyServer::acceptConnections() {
    connections_.removeAll(nullptr);
    while (connections_.size() < options_.maxConnections && server_.hasPendingConnections()) {
        QTcpSocket* socket = server_.nextPendingConnection();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            // It left while it waited.
            delete socket;
            continue;
        }
        auto* connection = new ProxyConnection(this, socket);
        connect(connection, &QObject::destroyed, this, &CastMediaProxyServer::acceptConnections,
                Qt::QueuedConnection);
        connections_.append(connection);
    }
}

QUrl CastMediaProxyServer::urlFor(const QByteArray& token, const QByteArray& name) const {
    QHostAddress host = server_.serverAddress();
    host.setScopeId(QString());
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(server_.serverPort());
    url.setPath(QLatin1Char('/') + QString::fromLatin1(token) + QLatin1Char('/') +
                QString::fromLatin1(name));
    return url;
}

QByteArray CastMediaProxyServer::newToken() {
    // A repeat of 128 random bits means the generator is broken.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QByteArray bytes = random_->bytes(kTokenBytes);
        if (bytes.size() != kTokenBytes) {
            break;
        }
        QByteArray token = bytes.toHex();
        if (!entries_.contains(token)) {
            return token;
        }
    }
    throw CastError(QStringLiteral("générateur aléatoire indisponible"));
}

void CastMediaProxyServer::dropConnections(bool now) {
    const QList<QPointer<ProxyConnection>> connections = std::exchange(connections_, {});
    for (const QPointer<ProxyConnection>& connection : connections) {
        if (!connection) {
            continue;
        }
        connection->shutdown();
        if (now) {
            delete connection.data();
        } else {
            connection->deleteLater();
        }
    }
}

}  // namespace vorelune
