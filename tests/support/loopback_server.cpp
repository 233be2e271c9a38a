/*
 * Runs a scripted HTTP/1.1 server on a thread of its own. The test's thread adds routes and reads
 * the recorded requests, while the server's thread parses each request, picks a reply and plays it
 * as a list of timed writes. Both sides meet in LoopbackState, whose mutex guards everything but
 * the atomic byte count. A connection handles one request at a time, and bytes that arrive during
 * an answer wait in its buffer.
 */
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>

namespace vorelune::test {

namespace {

QByteArray reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

bool pathMatches(const QString& pattern, const QString& path) {
    if (pattern.endsWith(QLatin1Char('*'))) {
        return path.startsWith(pattern.left(pattern.size() - 1));
    }
    return pattern == path;
}

bool methodMatches(const QByteArray& pattern, const QByteArray& method) {
    return pattern == "*" || pattern.compare(method, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString RecordedRequest::queryValue(const QString& key) const {
    return QUrlQuery(QString::fromLatin1(rawQuery)).queryItemValue(key, QUrl::FullyDecoded);
}

nlohmann::json RecordedRequest::json() const {
    // With exceptions turned off, a malformed body parses to a discarded value, which is handed
    // out as JSON null.
    auto value = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return value.is_discarded() ? nlohmann::json() : value;
}

Reply Reply::json(const nlohmann::ordered_json& body, int status) {
    Reply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    reply.headers.set("Content-Type", "application/json");
    return reply;
}

Reply Reply::text(QByteArray body, int status, QByteArray contentType) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.set("Content-Type", contentType);
    return reply;
}

Reply Reply::empty(int status) {
    Reply reply;
    reply.status = status;
    return reply;
}

Reply Reply::redirect(const QString& location, int status) {
    Reply reply;
    reply.status = status;
    reply.headers.set("Location", location.toUtf8());
    return reply;
}

// With stopBeforeHeaders set, answer() builds no steps, so the script goes straight to finish(),
// which leaves the socket open and silent.
Reply Reply::hang() {
    Reply reply;
    reply.end = End::Hang;
    reply.stopBeforeHeaders = true;
    return reply;
}

// Takes the same empty script as hang(), but finish() then closes the connection, so the client
// sees it end without a status line.
Reply Reply::dropBeforeAnswer() {
    Reply reply;
    reply.end = End::Drop;
    reply.stopBeforeHeaders = true;
    return reply;
}

Reply& Reply::header(const QByteArray& name, const QByteArray& value) {
    headers.set(name, value);
    return *this;
}

Reply& Reply::delayHeaders(std::chrono::milliseconds delay) {
    headerDelay = delay;
    return *this;
}

Reply& Reply::pauseMidBody(qsizetype afterBytes, std::chrono::milliseconds delay) {
    pauseAfterBytes = afterBytes;
    pause = delay;
    return *this;
}

Reply& Reply::trickle(qsizetype bytesPerPiece, std::chrono::milliseconds interval) {
    trickleBytes = bytesPerPiece;
    trickleInterval = interval;
    return *this;
}

// The Content-Length header still gives the full size: a 100-byte body dropped after 40 bytes
// announces 100, so the client can tell that it was cut.
Reply& Reply::dropMidBody(qsizetype bytes) {
    end = End::Drop;
    stopAfterBodyBytes = bytes;
    return *this;
}

Reply& Reply::stallMidBody(qsizetype bytes) {
    end = End::Hang;
    stopAfterBodyBytes = bytes;
    return *this;
}

Reply& Reply::chunked() {
    chunkedEncoding = true;
    return *this;
}

// With no length in the headers, the closing of the connection is what marks the end of the body.
Reply& Reply::closeDelimited() {
    announceLength = false;
    end = End::Close;
    return *this;
}

// Changes the header only. The body is sent as it is, so the two can be made to disagree.
Reply& Reply::announcedLength(qint64 length) {
    lengthHeader = length;
    return *this;
}

Reply& Reply::closeAfter() {
    end = End::Close;
    return *this;
}

// Routes and records, shared by the test's thread and the server's thread.
struct detail::LoopbackState {
    using Handler = LoopbackServer::Handler;
    // A route answers from its handler if it has one, otherwise from `replies`, where `next`
    // counts the replies already given.
    struct Route {
        QByteArray method;
        QString path;
        QList<Reply> replies;
        int next = 0;
        Handler handler;
    };

    // Guards all the fields below except bytesWritten, which is atomic and needs no lock.
    mutable QMutex mutex;
    // Bytes handed to the sockets, for tests that pace a virtual clock on a
    // slow answer.
    std::atomic<qint64> bytesWritten{0};
    QList<Route> routes;
    QList<RecordedRequest> requests;
    int connections = 0;
    bool closeOnAccept = false;

    // Records the request and picks what to answer.
    Reply answerFor(const RecordedRequest& request) {
        // The handler is copied out under the lock and called after it is released. It may then
        // use server methods that lock the same mutex, which is not recursive.
        Handler handler;
        {
            QMutexLocker lock(&mutex);
            requests.append(request);
            // Searched from the newest route back, so a test can override an earlier route by
            // adding another for the same path.
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                if (!methodMatches(it->method, request.method) ||
                    !pathMatches(it->path, request.path)) {
                    continue;
                }
                if (it->handler) {
                    handler = it->handler;
                    break;
                }
                // The last reply repeats once the list is used up: with two replies, successive
                // requests get index 0, 1, 1 and so on.
                const Reply reply =
                    it->replies.value(std::min<qsizetype>(it->next, it->replies.size() - 1));
                ++it->next;
                return reply;
            }
        }
        if (handler) {
            return handler(request);
        }
        // A request without a route is still recorded above, so a test can find it among the
        // requests.
        return Reply::json({{"error", "not_found"}}, 404);
    }
};

namespace {

// One accepted connection: reads requests one after the other and plays the
// scripted answer of each.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, int id, detail::LoopbackState* shared);

private:
    // The delay is waited out before the bytes are written, counted from the end of the previous
    // step.
    struct Step {
        std::chrono::milliseconds delay{0};
        QByteArray bytes;
    };

    void readMore();
    void tryParse();
    void answer(const RecordedRequest& request, const Reply& reply);
    void play(std::shared_ptr<QList<Step>> steps, qsizetype index, Reply::End end);
    void finish(Reply::End end);
    void write(const QByteArray& bytes) { shared_->bytesWritten += socket_->write(bytes); }

    QTcpSocket* socket_;
    int id_;
    detail::LoopbackState* shared_;
    QByteArray buffer_;
    // True while an answer is being played; new bytes are then only buffered, which keeps answers
    // in request order.
    bool busy_ = false;
    // Set once the connection has finished for good. Later bytes are still read from the socket
    // but no longer parsed.
    bool silent_ = false;
};

}  // namespace

namespace {
// The socket is the parent, so deleting it on disconnect also deletes this object and whatever
// step timer is pending.
Connection::Connection(QTcpSocket* socket, int id, detail::LoopbackState* shared)
    : QObject(socket), socket_(socket), id_(id), shared_(shared) {
    connect(socket_, &QTcpSocket::readyRead, this, [this] { readMore(); });
    connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
}

void Connection::readMore() {
    buffer_ += socket_->readAll();
    if (!busy_ && !silent_) {
        tryParse();
    }
}

// Takes nothing from the buffer until the head and the whole body are there. A request split over
// several packets is parsed again from its start as more bytes arrive.
void Connection::tryParse() {
    const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    RecordedRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.connection = id_;
    const qsizetype mark = request.target.indexOf('?');
    const QByteArray rawPath = mark < 0 ? request.target : request.target.left(mark);
    request.rawQuery = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
    request.path = QUrl::fromPercentEncoding(rawPath);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
    }
    const qsizetype length = request.headers.value("Content-Length").toLongLong();
    // The 4 is the blank-line separator: a head of 120 bytes and a body of 30 need 154 bytes in
    // the buffer.
    const qsizetype total = headEnd + 4 + length;
    if (buffer_.size() < total) {
        return;
    }
    request.body = buffer_.mid(headEnd + 4, length);
    // Bytes beyond `total` belong to the next request and stay for finish() to pick up.
    buffer_.remove(0, total);
    // Must be set before answer(): a reply without delays runs through to finish() inside that
    // call, and finish() clears the flag.
    busy_ = true;
    answer(request, shared_->answerFor(request));
}

// Turns the reply into steps: the head first, then the body in pieces, then the closing chunk if
// there is one. Nothing is written until play() runs.
void Connection::answer(const RecordedRequest& request, const Reply& reply) {
    auto steps = std::make_shared<QList<Step>>();
    Reply::End end = reply.end;
    if (!reply.stopBeforeHeaders) {
        const bool closeAfter = end != Reply::End::Complete || !reply.announceLength;
        // With neither a length nor chunks the client could not tell where the body ends, so a
        // complete reply has to end by closing.
        if (end == Reply::End::Complete && !reply.announceLength && !reply.chunkedEncoding) {
            end = Reply::End::Close;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                          (reply.reason.isEmpty() ? reasonFor(reply.status) : reply.reason) +
                          "\r\n";
        for (const auto& [name, value] : reply.headers.fields()) {
            head += name + ": " + value + "\r\n";
        }
        if (reply.chunkedEncoding) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (reply.announceLength) {
            head += "Content-Length: " +
                    QByteArray::number(reply.lengthHeader.value_or(reply.body.size())) + "\r\n";
        }
        // A hanging reply does not announce a close, because the server leaves that connection
        // open.
        if (closeAfter && end != Reply::End::Hang) {
            head += "Connection: close\r\n";
        }
        head += "\r\n";
        steps->append({reply.headerDelay, head});

        // An answer to HEAD keeps the Content-Length of the full body but sends none of it.
        QByteArray body = request.method == "HEAD" ? QByteArray() : reply.body;
        // True for Drop and Hang, which send only the first stopAfterBodyBytes; a negative count
        // sends no body at all.
        const bool cut = end != Reply::End::Complete && end != Reply::End::Close;
        if (cut) {
            body = body.left(std::max<qsizetype>(reply.stopAfterBodyBytes, 0));
        }
        QList<Step> pieces;
        if (reply.trickleBytes > 0) {
            // A 10-byte body in pieces of 4 goes out as 4, 4 and 2 bytes. The first follows the
            // head at once and the interval comes before each later one.
            for (qsizetype at = 0; at < body.size(); at += reply.trickleBytes) {
                pieces.append({at == 0 ? std::chrono::milliseconds(0) : reply.trickleInterval,
                               body.mid(at, reply.trickleBytes)});
            }
        } else if (reply.pauseAfterBytes >= 0) {
            pieces.append({std::chrono::milliseconds(0), body.left(reply.pauseAfterBytes)});
            pieces.append({reply.pause, body.mid(reply.pauseAfterBytes)});
        } else {
            pieces.append({std::chrono::milliseconds(0), body});
        }
        for (auto& piece : pieces) {
            // An empty piece would be framed as a chunk of size 0, which ends the body early, so
            // it is left unframed. Sizes are in hex: 26 bytes are announced as "1a".
            if (reply.chunkedEncoding && !piece.bytes.isEmpty()) {
                piece.bytes =
                    QByteArray::number(piece.bytes.size(), 16) + "\r\n" + piece.bytes + "\r\n";
            }
            steps->append(piece);
        }
        // A cut body gets no final chunk, so the client can see that it is incomplete.
        if (reply.chunkedEncoding && !cut) {
            steps->append({std::chrono::milliseconds(0), "0\r\n\r\n"});
        }
    }
    play(steps, 0, end);
}

// Writes steps in a loop until one has a delay, then leaves the rest to a timer. The timer's
// lambda holds a share of `steps`, which keeps the list alive after this call returns.
void Connection::play(std::shared_ptr<QList<Step>> steps, qsizetype index, Reply::End end) {
    while (index < steps->size()) {
        const Step& step = steps->at(index);
        if (step.delay.count() > 0) {
            // Owned by this connection: a closed connection stops its script.
            QTimer::singleShot(step.delay, this, [this, steps, index, end] {
                write(steps->at(index).bytes);
                // Goes on after the step just written; starting at `index` again would wait for
                // the same delay once more.
                play(steps, index + 1, end);
            });
            return;
        }
        write(step.bytes);
        ++index;
    }
    finish(end);
}

void Connection::finish(Reply::End end) {
    switch (end) {
        case Reply::End::Complete:
            busy_ = false;
            // The next request may already be in the buffer in full, in which case no further
            // readyRead would come to start it.
            tryParse();
            return;
        case Reply::End::Close:
        case Reply::End::Drop:
            silent_ = true;
            // Lets bytes already queued on the socket go out before it closes, so a reply that was
            // cut still delivers its first part.
            socket_->disconnectFromHost();
            return;
        case Reply::End::Hang:
            silent_ = true;
            return;
    }
}
}  // namespace

// Lives on the server's thread.
class LoopbackServer::Core : public QObject {
public:
    explicit Core(detail::LoopbackState* shared) : shared_(shared) {}

    // Has to run on the server's thread, so that the QTcpServer and its sockets belong to that
    // thread's event loop.
    quint16 listen() {
        server_ = new QTcpServer(this);
        if (!server_->listen(QHostAddress::LocalHost, 0)) {
            qFatal("loopback server cannot listen");
        }
        connect(server_, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop drains them all.
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                // Moves the socket from the QTcpServer to this object, where stop() looks for it
                // among the direct children.
                socket->setParent(this);
                int id = 0;
                bool close = false;
                {
                    QMutexLocker lock(&shared_->mutex);
                    // Connections that are about to be closed on accept are counted too.
                    id = ++shared_->connections;
                    close = shared_->closeOnAccept;
                }
                if (close) {
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    socket->disconnectFromHost();
                    continue;
                }
                // Not leaked: the constructor makes the socket its parent.
                new Connection(socket, id, shared_);
            }
        });
        return server_->serverPort();
    }

    // Closes the listener first so that no new sockets appear during the loop. Deleting a socket
    // takes its Connection and pending timers with it, so no script runs on after this.
    void stop() {
        server_->close();
        for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
            socket->abort();
            delete socket;
        }
        delete server_;
        server_ = nullptr;
    }

private:
    detail::LoopbackState* shared_;
    QTcpServer* server_ = nullptr;
};

LoopbackServer::LoopbackServer() : shared_(std::make_shared<detail::LoopbackState>()) {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("loopback-server"));
    core_ = new Core(shared_.get());
    core_->moveToThread(thread_);
    thread_->start();
    // Blocks until the server listens, so port_ is set before the constructor returns and url()
    // can be used at once.
    QMetaObject::invokeMethod(
        core_, [this] { port_ = core_->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackServer::~LoopbackServer() {
    // The sockets and their timers must be destroyed on the thread they live on, so this waits for
    // stop() there before ending the event loop. Core is deleted only after the thread has
    // finished, while shared_, which it points into, still exists.
    QMetaObject::invokeMethod(
        core_, [this] { core_->stop(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete core_;
    delete thread_;
}

quint16 LoopbackServer::port() const {
    return port_;
}

QString LoopbackServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString LoopbackServer::url(const QString& pathAndQuery) const {
    return baseUrl() + pathAndQuery;
}

// A sequence of one, so every matching request gets this same reply.
void LoopbackServer::on(const QByteArray& method, const QString& path, Reply reply) {
    onSequence(method, path, {std::move(reply)});
}

void LoopbackServer::onSequence(const QByteArray& method, const QString& path,
                                QList<Reply> replies) {
    // answerFor() repeats the last reply; an empty list would give it index -1 and so a default
    // Reply.
    Q_ASSERT(!replies.isEmpty());
    QMutexLocker lock(&shared_->mutex);
    shared_->routes.append({method, path, std::move(replies), 0, {}});
}

void LoopbackServer::onRequest(const QByteArray& method, const QString& path, Handler handler) {
    QMutexLocker lock(&shared_->mutex);
    shared_->routes.append({method, path, {}, 0, std::move(handler)});
}

// Also forgets how far each sequence had got. Until new routes are added, requests get the 404
// answer.
void LoopbackServer::clearRoutes() {
    QMutexLocker lock(&shared_->mutex);
    shared_->routes.clear();
}

QList<RecordedRequest> LoopbackServer::requests() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->requests;
}

QList<RecordedRequest> LoopbackServer::requests(const QByteArray& method,
                                                const QString& path) const {
    QList<RecordedRequest> matching;
    // Filters the copy made by requests(), so the lock is not held while matching. Paths are
    // compared percent-decoded and without their query.
    for (const auto& request : requests()) {
        if (methodMatches(method, request.method) && pathMatches(path, request.path)) {
            matching.append(request);
        }
    }
    return matching;
}

std::optional<RecordedRequest> LoopbackServer::lastRequest() const {
    QMutexLocker lock(&shared_->mutex);
    if (shared_->requests.isEmpty()) {
        return std::nullopt;
    }
    return shared_->requests.last();
}

int LoopbackServer::requestCount() const {
    QMutexLocker lock(&shared_->mutex);
    return static_cast<int>(shared_->requests.size());
}

int LoopbackServer::requestCount(const QByteArray& method, const QString& path) const {
    return static_cast<int>(requests(method, path).size());
}

qint64 LoopbackServer::bytesWritten() const {
    return shared_->bytesWritten;
}

int LoopbackServer::connectionCount() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->connections;
}

void LoopbackServer::closeConnectionsOnAccept(bool close) {
    // Affects connections accepted from now on; those already open carry on.
    QMutexLocker lock(&shared_->mutex);
    shared_->closeOnAccept = close;
}

void LoopbackServer::clearRequests() {
    // Only the record is emptied: routes keep their place in a sequence, and the connection and
    // byte counts go on.
    QMutexLocker lock(&shared_->mutex);
    shared_->requests.clear();
}

// Binds a port the system picks, then gives it up and returns its URL, so connecting is refused as
// long as nothing else takes that port.
QString unreachableBaseUrl() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) {
        // Marks the test as failed but does not leave the function, so a URL still has to be
        // returned.
        ADD_FAILURE() << "no free loopback port: " << probe.errorString().toStdString();
        return QStringLiteral("http://127.0.0.1:9");
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace vorelune::test
