/*
 * Sends multicast DNS queries on the given interfaces, caches the answers with their lifetimes and
 * turns the cache into a list of Cast devices. Datagrams pass from receive() through absorb() and
 * store() into the cache; a queued update() then drops expired entries, rebuilds the list and
 * emits it if it changed. One timer runs queryRound() when the backoff or a renewal is due,
 * another runs update() when a record expires, and schedule() plans both from the cache. The run
 * counter keeps callbacks of an earlier run away from the current one.
 */
#include "platform/cast/mdns_discovery.h"

#include <QLoggingCategory>
#include <QMap>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSet>
#include <QUdpSocket>
#include <algorithm>
#include <limits>

#include "platform/cast/mdns_message.h"

namespace vorelune {

Q_LOGGING_CATEGORY(lcMdns, "vorelune.cast.mdns", QtWarningMsg)

namespace {

using namespace std::chrono_literals;

// Stands for no planned time. As the largest value it drops out of std::min() and is not reached
// by the clock, so the timing code needs no special case.
constexpr qint64 never = std::numeric_limits<qint64>::max();
// Enough for a network full of receivers; a flood of made-up records stops
// here instead of growing the cache.
constexpr qsizetype maxCacheEntries = 1024;
// A missing address is asked for at most this often per host.
constexpr qint64 addressQueryGapMs = 1000;

// The cache key is made of name, type and data: two addresses of one host are two entries, and a
// goodbye touches only the record it repeats. nameText() lowers ASCII case, so an answer in
// another case renews the same entry.
QByteArray recordKey(const mdns::MdnsRecord& record) {
    QByteArray key = mdns::nameText(record.name).toUtf8();
    key.append('\0').append(QByteArray::number(record.type)).append('\0');
    switch (record.type) {
        case mdns::typePtr:
            key.append(mdns::nameText(record.target).toUtf8());
            break;
        case mdns::typeSrv:
            key.append(QByteArray::number(record.port))
                .append(' ')
                .append(mdns::nameText(record.target).toUtf8());
            break;
        case mdns::typeTxt:
            for (const QByteArray& text : record.texts) {
                // The length prefix keeps the string boundaries: "ab", "c" gives 2:ab1:c, while
                // "a", "bc" gives 1:a2:bc.
                key.append(QByteArray::number(text.size())).append(':').append(text);
            }
            break;
        default:
            key.append(record.address.toString().toUtf8());
            break;
    }
    return key;
}

// The local address to send from on `iface`, of the destination's family.
std::optional<QHostAddress> localAddress(const QNetworkInterface& iface,
                                         const QHostAddress& destination) {
    // Stays empty when the interface has no address of that family, and openSockets() then skips
    // the interface. Over IPv4 the first address wins.
    std::optional<QHostAddress> found;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != destination.protocol()) {
            continue;
        }
        // Over IPv6 the link-local address is the one mDNS speaks from.
        if (!found || (ip.protocol() == QAbstractSocket::IPv6Protocol && ip.isLinkLocal())) {
            found = ip;
        }
    }
    return found;
}

}  // namespace

struct MdnsCastBrowser::Private {
    struct Socket {
        QPointer<QUdpSocket> socket;
        QNetworkInterface iface;
        QHostAddress destination;
    };
    struct Entry {
        mdns::MdnsRecord record;
        qint64 receivedAt = 0;
        qint64 lifetimeMs = 0;
        qint64 expiresAt = 0;
        // When a query should renew it (at 80, 85, 90 and 95 % of its life).
        qint64 refreshAt = never;
        int refreshStep = 0;
    };

    MdnsCastBrowser* q;
    Options options;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<UniformRandom> random;

    std::shared_ptr<CastDiscovery> discovery;
    // Bumped by every start() and stop(): work of an older run stops there.
    quint64 run = 0;
    bool running = false;
    // An update waits for the event loop: a burst of answers makes one.
    bool updateQueued = false;
    QList<Socket> sockets;
    QMap<QByteArray, Entry> cache;
    // When each host's address was last asked for, keyed by nameText() so that case does not
    // matter.
    QMap<QString, qint64> addressAskedAt;
    QList<CastDevice> devices;
    // When the regular schedule queries next. A renewal can cause an earlier round without moving
    // this.
    qint64 backoffAt = never;
    // The wait to apply after the next regular query; queryRound() doubles it each time it is
    // used.
    Ms gap{0};
    Timer queryTimer;
    Timer expiryTimer;

    qint64 now() const { return clock->nowMs(); }

    void openSockets() {
        for (const QNetworkInterface& iface : options.interfaces) {
            const auto local = localAddress(iface, options.destination);
            if (!local) {
                qCInfo(lcMdns) << "no address to query from on" << iface.name();
                continue;
            }
            auto* socket = new QUdpSocket(q);
            if (!socket->bind(*local, 0)) {
                qCWarning(lcMdns) << "cannot open a socket on" << iface.name() << ":"
                                  << socket->errorString();
                delete socket;
                continue;
            }
            // Both settings act on the native socket, so they have to follow a successful bind().
            socket->setMulticastInterface(iface);
            socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 255);
            QHostAddress destination = options.destination;
            if (destination.protocol() == QAbstractSocket::IPv6Protocol &&
                (destination.isLinkLocal() || destination.isMulticast())) {
                // Such an IPv6 address does not say which link it belongs to, so each socket keeps
                // its own copy of the destination, scoped to its interface.
                destination.setScopeId(iface.name());
            }
            const quint64 ownRun = run;
            QObject::connect(socket, &QUdpSocket::readyRead, q,
                             [this, socket, ownRun] { receive(socket, ownRun); });
            sockets.append({socket, iface, destination});
        }
    }

    void closeSockets() {
        for (const Socket& entry : sockets) {
            if (entry.socket) {
                // Cuts readyRead at once, because the socket object itself lives on until the
                // event loop deletes it.
                entry.socket->disconnect(q);
                entry.socket->close();
                // Later: this may run inside the socket's own readyRead.
                entry.socket->deleteLater();
            }
        }
        sockets.clear();
    }

    void send(const QByteArray& query) {
        for (const Socket& entry : sockets) {
            // A failure on one interface is only logged, and the query still goes out on the
            // others.
            if (entry.socket && entry.socket->writeDatagram(query, entry.destination,
                                                            options.destinationPort) < 0) {
                qCInfo(lcMdns) << "query not sent on" << entry.iface.name() << ":"
                               << entry.socket->errorString();
            }
        }
    }

    void receive(QUdpSocket* socket, quint64 ownRun) {
        QPointer<MdnsCastBrowser> self(q);
        // self is tested first because running and run live in Private, which dies with the
        // browser. The loop drains the socket, since one readyRead can stand for several
        // datagrams.
        while (self && running && run == ownRun && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            // Responders answer from the mDNS port, legacy queries included.
            if (!datagram.isValid() || datagram.senderPort() != options.destinationPort) {
                continue;
            }
            const auto response = mdns::parseResponse(datagram.data());
            if (!response) {
                continue;
            }
            // absorb() needs the interface name to give link-local IPv6 addresses their scope.
            const auto iface = std::find_if(sockets.begin(), sockets.end(),
                                            [&](const Socket& s) { return s.socket == socket; });
            absorb(*response, iface != sockets.end() ? iface->iface.name() : QString());
            queueUpdate();
        }
    }

    // Rebuilding the list costs a pass over the whole cache: answers that
    // arrive together (a busy network, or a flood) are taken in one go.
    void queueUpdate() {
        if (updateQueued) {
            return;
        }
        updateQueued = true;
        const quint64 ownRun = run;
        QMetaObject::invokeMethod(
            q,
            [this, ownRun] {
                // A stale call must leave updateQueued alone too, since the flag may now stand for
                // an update queued by the new run.
                if (run != ownRun) {
                    return;  // halt() forgot it
                }
                updateQueued = false;
                if (running) {
                    update();
                }
            },
            Qt::QueuedConnection);
    }

    void store(const mdns::MdnsRecord& record, qint64 at) {
        const QByteArray key = recordKey(record);
        auto existing = cache.find(key);
        if (record.ttl == 0) {
            if (existing != cache.end()) {
                // The earlier time wins, so repeated goodbyes do not put the removal off: with a
                // delay of 1000 ms, goodbyes at 0 and 500 ms still drop the record at 1000 ms. A
                // later answer with a TTL replaces the entry and so cancels the removal.
                existing->expiresAt =
                    std::min(existing->expiresAt, at + qint64(options.goodbyeDelay.count()));
                existing->refreshAt = never;
            }
            return;
        }
        // A full cache refuses only new keys; records it already holds can still be renewed.
        if (existing == cache.end() && cache.size() >= maxCacheEntries) {
            return;
        }
        // A new entry replaces the old one whole, which also sets refreshStep back to 0. A TTL of
        // 120 s gives a lifetime of 120000 ms and a first renewal 96000 ms after receipt.
        Entry entry;
        entry.record = record;
        entry.receivedAt = at;
        entry.lifetimeMs =
            qint64(std::min<qint64>(record.ttl, options.maxRecordTtl.count())) * 1000;
        entry.expiresAt = at + entry.lifetimeMs;
        entry.refreshAt = at + entry.lifetimeMs * 80 / 100;
        cache.insert(key, entry);
    }

    // An SRV record that says goodbye in this packet does not count, but its cached copy still
    // does until it is erased.
    bool isLiveSrvTarget(const mdns::DnsName& host, const QList<mdns::MdnsRecord>& fresh) const {
        auto matches = [&](const mdns::MdnsRecord& r) {
            return r.type == mdns::typeSrv && r.ttl > 0 && mdns::sameName(r.target, host);
        };
        return std::any_of(fresh.begin(), fresh.end(), matches) ||
               std::any_of(cache.begin(), cache.end(),
                           [&](const Entry& e) { return matches(e.record); });
    }

    void absorb(const mdns::MdnsResponse& response, const QString& ifaceName) {
        const qint64 at = now();
        // The service's records first, then the addresses of the hosts they
        // name: an address nobody pointed at is not kept.
        for (const mdns::MdnsRecord& record : response.records) {
            const bool wanted = (record.type == mdns::typePtr &&
                                 mdns::sameName(record.name, mdns::castServiceName())) ||
                                ((record.type == mdns::typeSrv || record.type == mdns::typeTxt) &&
                                 mdns::isCastServiceInstance(record.name));
            if (wanted) {
                store(record, at);
            }
        }
        // Taken by value because the address may be given a scope below, while the response stays
        // const.
        for (mdns::MdnsRecord record : response.records) {
            if ((record.type != mdns::typeA && record.type != mdns::typeAaaa) ||
                !isLiveSrvTarget(record.name, response.records)) {
                continue;
            }
            // A link-local address can only be reached with its link. The scope is also part of
            // the text in recordKey(), so the same address heard on two interfaces makes two
            // entries.
            if (record.type == mdns::typeAaaa && record.address.isLinkLocal()) {
                record.address.setScopeId(ifaceName);
            }
            store(record, at);
        }
    }

    // Does not look at expiry itself: update() erases what has expired before it calls this.
    // Records with TTL 0 are not in the cache, as store() uses them only to shorten an entry's
    // life.
    QList<mdns::MdnsRecord> liveRecords() const {
        QList<mdns::MdnsRecord> records;
        records.reserve(cache.size());
        for (const Entry& entry : cache) {
            records.append(entry.record);
        }
        return records;
    }

    // Asks for the address of every host of a listed instance that has none
    // yet, and of those whose address is due for renewal.
    void askForAddresses(qint64 at, bool renewing) {
        // Hosts are compared by nameText(), so an SRV target and an address record that differ
        // only in case still match.
        QSet<QString> hostsWithAddress;
        QSet<QString> hostsDue;
        for (const Entry& entry : cache) {
            if (entry.record.type == mdns::typeA || entry.record.type == mdns::typeAaaa) {
                const QString host = mdns::nameText(entry.record.name);
                hostsWithAddress.insert(host);
                if (renewing && entry.refreshAt <= at) {
                    hostsDue.insert(host);
                }
            }
        }
        QSet<QString> asked;
        for (const Entry& entry : cache) {
            if (entry.record.type != mdns::typeSrv) {
                continue;
            }
            const QString host = mdns::nameText(entry.record.target);
            // Several instances can name the same host, and one query per pass is enough. A host
            // with a known address is asked for again only when that address is due.
            if (asked.contains(host) ||
                (hostsWithAddress.contains(host) && !hostsDue.contains(host))) {
                continue;
            }
            // Without this gap, each update() in a run of answers would ask again for a host that
            // has not replied yet. A host passed over here gets another chance in a later update()
            // or queryRound().
            const auto last = addressAskedAt.constFind(host);
            if (last != addressAskedAt.cend() && at - *last < addressQueryGapMs) {
                continue;
            }
            asked.insert(host);
            addressAskedAt.insert(host, at);
            send(mdns::buildQuery(entry.record.target, mdns::typeA));
        }
    }

    void queryRound() {
        const qint64 at = now();
        send(mdns::castServiceQuery());
        // Has to come before the loop below: it recognises the addresses due for renewal by
        // refreshAt, which the loop moves on.
        askForAddresses(at, true);
        for (Entry& entry : cache) {
            // Loops so that a late timer skips all the points already passed instead of running a
            // round for each. With a lifetime of 120 s the points are 96, 102, 108 and 114 s after
            // receipt; after the last one the entry simply expires at 120 s unless an answer
            // renews it.
            while (entry.refreshAt <= at) {
                entry.refreshStep += 1;
                entry.refreshAt =
                    entry.refreshStep > 3
                        ? never
                        : entry.receivedAt + entry.lifetimeMs * (80 + 5 * entry.refreshStep) / 100;
            }
        }
        // A round caused only by a renewal leaves the backoff untouched. With the default options
        // the gaps are 1, 2, 4, 8 and 16 s, then 30 s from there on.
        if (at >= backoffAt) {
            backoffAt = at + gap.count();
            gap = std::min(gap * 2, options.maxQueryInterval);
        }
        schedule();
    }

    void schedule() {
        const qint64 at = now();
        // The next round is due at the backoff or at the earliest renewal, whichever comes first,
        // so one timer serves both.
        qint64 nextQuery = backoffAt;
        qint64 nextExpiry = never;
        for (const Entry& entry : cache) {
            nextQuery = std::min(nextQuery, entry.refreshAt);
            nextExpiry = std::min(nextExpiry, entry.expiresAt);
        }
        // A time already passed gives a delay of 0, not a negative one.
        queryTimer =
            clock->singleShot(Ms(std::max<qint64>(0, nextQuery - at)), [this] { queryRound(); });
        if (nextExpiry == never) {
            expiryTimer.cancel();
        } else {
            expiryTimer =
                clock->singleShot(Ms(std::max<qint64>(0, nextExpiry - at)), [this] { update(); });
        }
    }

    // Drops what expired, asks for missing addresses, plans the next timers
    // and reports the list if it changed. Reporting comes last: the listener
    // may stop or destroy the browser.
    void update() {
        const qint64 at = now();
        // Erasing comes first, so that a host whose last address has just expired counts as
        // missing in askForAddresses() and the list is built from live records only.
        for (auto it = cache.begin(); it != cache.end();) {
            it = it->expiresAt <= at ? cache.erase(it) : std::next(it);
        }
        askForAddresses(at, false);
        schedule();
        QList<CastDevice> found = mdns::castDevicesFromRecords(liveRecords());
        if (found == devices) {
            return;
        }
        devices = std::move(found);
        // Local copies keep the discovery and the list alive while the slots run, even if one of
        // them destroys the browser and this Private with it.
        const std::shared_ptr<CastDiscovery> listener = discovery;
        const QList<CastDevice> list = devices;
        Q_EMIT listener->devicesChanged(list);
    }

    void halt() {
        // Shared by stop() and the destructor, and emits nothing itself. Changing run makes queued
        // updates and socket callbacks of this run return early; devices is kept, so the last list
        // can still be read.
        ++run;
        running = false;
        updateQueued = false;
        queryTimer.cancel();
        expiryTimer.cancel();
        closeSockets();
    }
};

MdnsCastBrowser::MdnsCastBrowser(Options options, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->options = std::move(options);
    d->clock = d->options.clock ? d->options.clock : std::make_shared<SystemClock>();
    d->random = d->options.random ? d->options.random : std::make_shared<SeededUniformRandom>();
}

MdnsCastBrowser::~MdnsCastBrowser() {
    d->halt();
}

std::shared_ptr<CastDiscovery> MdnsCastBrowser::start() {
    // Lets a running discovery report finished() before its state is cleared and its object
    // replaced.
    stop();
    ++d->run;
    d->discovery = std::make_shared<CastDiscovery>();
    d->cache.clear();
    d->addressAskedAt.clear();
    d->devices.clear();
    d->openSockets();
    if (d->sockets.isEmpty()) {
        // running stays false here, so a later stop() emits nothing for this discovery. The weak
        // pointer keeps the queued call from prolonging the discovery's life.
        std::weak_ptr<CastDiscovery> weak = d->discovery;
        QMetaObject::invokeMethod(
            d->discovery.get(),
            [weak] {
                if (auto discovery = weak.lock()) {
                    Q_EMIT discovery->failed(noInterfaceMessage());
                }
            },
            Qt::QueuedConnection);
        return d->discovery;
    }
    d->running = true;
    // With the default options this is 100 ms, on top of the minimum of 20 ms. A maximum below the
    // minimum counts as no spread, and the delay is then exactly firstQueryMin.
    const qint64 spread =
        std::max<qint64>(0, (d->options.firstQueryMax - d->options.firstQueryMin).count());
    const qint64 first = d->options.firstQueryMin.count() +
                         (spread > 0 ? d->random->nextInt(static_cast<int>(spread + 1)) : 0);
    // The first query is planned as if it were a backoff that runs out, so queryRound() needs no
    // special case: it takes the initial gap next and doubles it from there.
    d->backoffAt = d->now() + first;
    d->gap = d->options.queryInterval;
    d->schedule();
    return d->discovery;
}

void MdnsCastBrowser::stop() {
    if (!d->running) {
        return;
    }
    d->halt();
    // halt() has already cleared running, so a slot that calls stop() again returns at once. The
    // local pointer keeps the discovery alive if a slot destroys the browser.
    const std::shared_ptr<CastDiscovery> listener = d->discovery;
    Q_EMIT listener->finished();
}

bool MdnsCastBrowser::isRunning() const {
    return d->running;
}

QList<CastDevice> MdnsCastBrowser::devices() const {
    return d->devices;
}

QList<QNetworkInterface> MdnsCastBrowser::suitableInterfaces() {
    QList<QNetworkInterface> suitable;
    const auto wanted =
        QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        // Compared with the whole mask because all three flags are required; a test for non-zero
        // would accept an interface with just one of them.
        if ((iface.flags() & wanted) == wanted &&
            !iface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            suitable.append(iface);
        }
    }
    return suitable;
}

QString MdnsCastBrowser::noInterfaceMessage() {
    return QStringLiteral("aucune interface réseau ne permet de rechercher des appareils");
}

}  // namespace vorelune
