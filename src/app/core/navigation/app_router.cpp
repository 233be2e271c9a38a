/*
 * Turns locations into a stack of pages and emits changed() when the stack changes. A location is
 * normalised, passed through the redirect rule by resolve, then matched against three route lists,
 * which yields a chain of pages from parent to leaf. go replaces the stack and keeps the keys of
 * pages that stay, push adds the leaf alone, and pop takes one page off. The named variants first
 * build a location and then follow the same path. An unknown location or name becomes an error
 * page in the stack.
 */
#include "core/navigation/app_router.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>
#include <utility>

namespace vorelune {

Q_LOGGING_CATEGORY(lcNavigation, "vorelune.navigation", QtWarningMsg)

namespace {

struct SplitLocation {
    QString path;   // starts with "/", no trailing "/" except for the root
    QString query;  // without "?"
};

// Brings spellings of one location to one form so that they compare equal as text. The fragment is
// cut before the query is looked for, so a ? behind # does not count. " rift/?a=1#x" gives path
// /rift and query a=1.
SplitLocation split(const QString& location) {
    QString text = location.trimmed();
    QString query;
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        text.truncate(hash);
    }
    const qsizetype mark = text.indexOf(QLatin1Char('?'));
    if (mark >= 0) {
        query = text.mid(mark + 1);
        text.truncate(mark);
    }
    if (!text.startsWith(QLatin1Char('/'))) {
        text.prepend(QLatin1Char('/'));
    }
    while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return {text, query};
}

QString join(const SplitLocation& location) {
    return location.query.isEmpty() ? location.path
                                    : location.path + QLatin1Char('?') + location.query;
}

// Skipping empty parts makes the root an empty list and /a//b the same as /a/b.
QStringList segmentsOf(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Matches `route` at `offset` of the segments, then its children with what is
// left; fills the chain (parents first) on success.
bool matchRoute(const RouteDefinition& route, const QStringList& segments, qsizetype offset,
                QVariantMap params, std::vector<RoutePage>& chain) {
    const QStringList pattern = segmentsOf(route.path);
    if (offset + pattern.size() > segments.size()) {
        return false;
    }
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString& want = pattern[i];
        const QString& have = segments[offset + i];
        if (want.startsWith(QLatin1Char(':'))) {
            // Decoded after the split at slashes, so an encoded %2F stays inside its value. params
            // is this call's own copy: captures of a failed branch do not reach its siblings.
            params.insert(want.mid(1), QUrl::fromPercentEncoding(have.toUtf8()));
        } else if (want != have) {
            return false;
        }
    }
    const qsizetype end = offset + pattern.size();
    RoutePage page;
    page.name = route.name;
    page.location = QLatin1Char('/') + segments.mid(0, end).join(QLatin1Char('/'));
    page.params = params;
    chain.push_back(page);
    // A route counts when it or a descendant uses up the last segment; a mere prefix is no match.
    if (end == segments.size()) {
        return true;
    }
    for (const auto& child : route.children) {
        if (matchRoute(child, segments, end, params, chain)) {
            return true;
        }
    }
    // Takes this page back, so the caller's chain is as it was when the next sibling is tried.
    chain.pop_back();
    return false;
}

// Searches depth first, a route before its children, and writes fullPath on success, so one string
// can serve several searches. The result points into routes.
const RouteDefinition* findNamed(const std::vector<RouteDefinition>& routes, const QString& name,
                                 QString prefix, QString& fullPath) {
    for (const auto& route : routes) {
        QString path = prefix;
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
        path += route.path.startsWith(QLatin1Char('/')) ? route.path.mid(1) : route.path;
        if (route.name == name) {
            fullPath = path;
            return &route;
        }
        if (const auto* found = findNamed(route.children, name, path, fullPath)) {
            return found;
        }
    }
    return nullptr;
}

void collectNames(const std::vector<RouteDefinition>& routes, QStringList& names) {
    for (const auto& route : routes) {
        names.append(route.name);
        collectNames(route.children, names);
    }
}

}  // namespace

AppRouter::AppRouter(RouteTable routes, RedirectRule redirect, const QString& initialLocation,
                     QObject* parent)
    : QObject(parent), routes_(std::move(routes)), redirect_(std::move(redirect)) {
    // Runs the redirect rule already, so routes_ and redirect_ have to be set by now. The
    // changed() it emits comes before a listener can connect.
    go(initialLocation);
}

RouteMatch AppRouter::match(const QString& location) const {
    const SplitLocation parts = split(location);
    const QStringList segments = segmentsOf(parts.path);
    RouteMatch result;
    // The first match wins, so a route with a parameter hides a literal one placed behind it:
    // after /a/:id, the route /a/new is not reached.
    auto tryList = [&](const std::vector<RouteDefinition>& list, bool shell) {
        for (const auto& route : list) {
            std::vector<RoutePage> chain;
            if (matchRoute(route, segments, 0, {}, chain)) {
                result.shell = shell;
                result.chain = std::move(chain);
                return true;
            }
        }
        return false;
    };
    if (!tryList(routes_.before, false) && !tryList(routes_.shell, true) &&
        !tryList(routes_.after, false)) {
        return errorMatch(join(parts),
                          QStringLiteral("Aucune page ne correspond à « %1 ».").arg(parts.path));
    }
    // The page on top carries the whole location, query included; the query's
    // parameters never override a path parameter.
    RoutePage& leaf = result.chain.back();
    leaf.location = join(parts);
    const auto items = QUrlQuery(parts.query).queryItems(QUrl::FullyDecoded);
    for (const auto& [key, value] : items) {
        if (!leaf.params.contains(key)) {
            leaf.params.insert(key, value);
        }
    }
    return result;
}

RouteMatch AppRouter::errorMatch(const QString& location, const QString& error) const {
    RouteMatch result;
    RoutePage page;
    page.location = location;
    page.error = error;
    result.chain.push_back(page);
    result.error = error;
    return result;
}

RouteMatch AppRouter::resolve(const QString& location) const {
    QString target = join(split(location));
    int redirects = 0;
    // Without a rule the loop is skipped. Otherwise it runs until the rule has no answer or names
    // the place already reached; normalised forms are compared, so /a/ after /a ends it.
    while (redirect_) {
        const std::optional<QString> next = redirect_(target);
        if (!next) {
            break;
        }
        const QString normalized = join(split(*next));
        if (normalized == target) {
            break;
        }
        // Stops a rule that sends two locations to each other. kMaxRedirects changes of target are
        // allowed and the next one fails, with the location first asked for in the error.
        if (++redirects > kMaxRedirects) {
            qCWarning(lcNavigation) << "redirect limit reached from" << location;
            return errorMatch(join(split(location)),
                              QStringLiteral("Trop de redirections à partir de « %1 ».")
                                  .arg(split(location).path));
        }
        target = normalized;
    }
    return match(target);
}

std::vector<RoutePage> AppRouter::reuseKeys(std::vector<RoutePage> pages,
                                            const std::vector<RoutePage>& previous) {
    // A page that stays where it was (same route, same location) keeps its
    // key, so its view and view model survive; the rest are new pages.
    bool same = true;
    // Once one page differs, those above it get new keys too: from A, B, C to A, X, C only A keeps
    // its key. The leaf's location includes the query, so a changed query also makes a new page.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        same = same && i < previous.size() && previous[i].name == pages[i].name &&
               previous[i].location == pages[i].location && !pages[i].isError();
        pages[i].key = same ? previous[i].key : nextKey();
    }
    return pages;
}

void AppRouter::go(const QString& location) {
    RouteMatch target = resolve(location);
    TopLevelPage entry;
    // Points into stack_, so entry has to be complete before the clear below. The bottom entry is
    // compared, not the top one; entries pushed over it are dropped.
    const TopLevelPage* before = stack_.empty() ? nullptr : &stack_.front();
    if (target.shell) {
        entry.shell = true;
        entry.page.key = before && before->shell ? before->page.key : nextKey();
        entry.shellPages =
            reuseKeys(std::move(target.chain),
                      before && before->shell ? before->shellPages : std::vector<RoutePage>{});
        // The shell's own location mirrors its top page, which lets location() read page.location
        // for both kinds of entry. push and pop keep this up.
        entry.page.location = entry.shellPages.back().location;
    } else {
        // Outside the shell only the page itself is shown.
        std::vector<RoutePage> previous;
        if (before && !before->shell) {
            previous.push_back(before->page);
        }
        entry.page = reuseKeys({target.chain.back()}, previous).front();
    }
    stack_.clear();
    stack_.push_back(std::move(entry));
    Q_EMIT changed();
}

void AppRouter::push(const QString& location) {
    RouteMatch target = resolve(location);
    // Parents in the chain are left out; the page lies on whatever is shown now. Its key is new,
    // so pushing one location twice gives two pages.
    RoutePage leaf = target.chain.back();
    leaf.key = nextKey();
    if (target.shell && !stack_.empty() && stack_.back().shell) {
        TopLevelPage& shell = stack_.back();
        shell.shellPages.push_back(leaf);
        shell.page.location = leaf.location;
    } else if (target.shell) {
        TopLevelPage entry;
        entry.shell = true;
        entry.page.key = nextKey();
        entry.shellPages.push_back(leaf);
        entry.page.location = leaf.location;
        stack_.push_back(std::move(entry));
    } else {
        TopLevelPage entry;
        entry.page = leaf;
        stack_.push_back(std::move(entry));
    }
    Q_EMIT changed();
}

void AppRouter::goNamed(const QString& name, const QVariantMap& params) {
    if (const auto location = namedLocation(name, params)) {
        go(*location);
        return;
    }
    stack_.clear();
    pushUnknownName(name, params);
}

void AppRouter::pushNamed(const QString& name, const QVariantMap& params) {
    if (const auto location = namedLocation(name, params)) {
        push(*location);
        return;
    }
    pushUnknownName(name, params);
}

// Reached for an unknown name and for a path parameter that is missing or empty, as namedLocation
// answers both with nullopt. The page's location is the name itself.
void AppRouter::pushUnknownName(const QString& name, const QVariantMap& params) {
    qCWarning(lcNavigation) << "no route named" << name << "with parameters" << params.keys();
    TopLevelPage entry;
    entry.page =
        errorMatch(name, QStringLiteral("Aucune page nommée « %1 ».").arg(name)).chain.front();
    entry.page.key = nextKey();
    stack_.push_back(std::move(entry));
    Q_EMIT changed();
}

bool AppRouter::canPop() const {
    if (stack_.empty()) {
        return false;
    }
    return stack_.size() > 1 || (stack_.back().shell && stack_.back().shellPages.size() > 1);
}

void AppRouter::pop() {
    if (!canPop()) {
        return;
    }
    // Pages inside the shell go first. In the else branch canPop has shown that a second entry
    // exists, so the stack does not run empty.
    TopLevelPage& top = stack_.back();
    if (top.shell && top.shellPages.size() > 1) {
        top.shellPages.pop_back();
        top.page.location = top.shellPages.back().location;
    } else {
        stack_.pop_back();
    }
    Q_EMIT changed();
}

QString AppRouter::location() const {
    return stack_.empty() ? QString() : stack_.back().page.location;
}

std::optional<QString> AppRouter::namedLocation(const QString& name,
                                                const QVariantMap& params) const {
    QString pattern;
    const RouteDefinition* route = findNamed(routes_.before, name, QString(), pattern);
    if (!route) {
        route = findNamed(routes_.shell, name, QString(), pattern);
    }
    if (!route) {
        route = findNamed(routes_.after, name, QString(), pattern);
    }
    if (!route) {
        return std::nullopt;
    }
    // What the path does not use up ends in the query: pattern /a/:id with id "x y" and from "b"
    // gives /a/x%20y?from=b.
    QVariantMap rest = params;
    QStringList out;
    for (const QString& segment : segmentsOf(pattern)) {
        if (!segment.startsWith(QLatin1Char(':'))) {
            out.append(segment);
            continue;
        }
        const QString key = segment.mid(1);
        const QString value = params.value(key).toString();
        // An empty segment would vanish when the location is split again, and the rest could match
        // another route.
        if (value.isEmpty()) {
            return std::nullopt;
        }
        // Encodes a slash as well, so the value stays one segment; matchRoute decodes it.
        out.append(QString::fromUtf8(QUrl::toPercentEncoding(value)));
        rest.remove(key);
    }
    QString location = QLatin1Char('/') + out.join(QLatin1Char('/'));
    if (!rest.isEmpty()) {
        QUrlQuery query;
        // Encoding first keeps an & or = in a value from splitting the pair. The map is sorted by
        // key, so equal parameters give equal locations.
        for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
            query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                               QString::fromUtf8(QUrl::toPercentEncoding(it.value().toString())));
        }
        location += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    }
    return location;
}

QStringList AppRouter::routeNames() const {
    QStringList names;
    collectNames(routes_.before, names);
    collectNames(routes_.shell, names);
    collectNames(routes_.after, names);
    return names;
}

namespace {

// An absolute path stands for itself; others are joined with one slash: / and a give /a, /a and b
// give /a/b.
QString childPath(const QString& parent, const QString& path) {
    if (path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    return parent.endsWith(QLatin1Char('/')) ? parent + path : parent + QLatin1Char('/') + path;
}

void collectEntries(const std::vector<RouteDefinition>& routes, const QString& parent, bool shell,
                    std::vector<RouteEntry>& out) {
    for (const auto& route : routes) {
        const QString path = childPath(parent, route.path);
        out.push_back({route.name, path, shell});
        collectEntries(route.children, path, shell, out);
    }
}

}  // namespace

std::vector<RouteEntry> routeEntries(const RouteTable& table) {
    std::vector<RouteEntry> out;
    // Starting from / makes a top-level path written without its slash absolute.
    collectEntries(table.before, QStringLiteral("/"), false, out);
    collectEntries(table.shell, QStringLiteral("/"), true, out);
    collectEntries(table.after, QStringLiteral("/"), false, out);
    return out;
}

// Drops query and fragment: /a/?q=1 gives /a.
QString locationPath(const QString& location) {
    return split(location).path;
}

}  // namespace vorelune
