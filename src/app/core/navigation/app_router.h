#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorelune {

// One route of the table. A child's path is relative to its parent's.
struct RouteDefinition {
    QString path;
    QString name;
    std::vector<RouteDefinition> children;
};

// The route tree: pages outside the shell, and the shell's own routes (shown
// inside the navigation frame, with a navigator of their own).
struct RouteTable {
    std::vector<RouteDefinition> before;  // top-level routes listed before the shell
    std::vector<RouteDefinition> shell;
    std::vector<RouteDefinition> after;  // top-level routes listed after the shell
};

// One page on a navigator's stack. `key` identifies the page for as long as
// it stays on the stack; a view keeps the page's view alive under that key.
struct RoutePage {
    std::uint64_t key = 0;
    QString name;        // route name; empty for the router's error page
    QString location;    // the location that this page matched (path and query)
    QVariantMap params;  // path parameters ("id"), then the query's parameters
    QString error;       // why the error page is shown

    bool isError() const { return name.isEmpty(); }
};

// One page of the top-level navigator: a plain page, or the shell with its
// own stack of pages.
struct TopLevelPage {
    RoutePage page;  // for the shell: key and location of the frame itself
    bool shell = false;
    std::vector<RoutePage> shellPages;
};

// Where a navigation ends up: a page chain (parents first) or an error.
struct RouteMatch {
    bool shell = false;
    std::vector<RoutePage> chain;
    QString error;  // set when nothing matched (or too many redirects)
};

// Maps a target location to the location to go to instead, or nothing.
using RedirectRule = std::function<std::optional<QString>(const QString& location)>;

// The app's navigation state: a stack of top-level pages, one of which may be
// the shell with its own stack. Every navigation goes through the redirect
// rule (at most kMaxRedirects in a row); a path that matches no route, or a
// redirect chain that does not end, shows the router's error page.
class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by appRouterProvider")
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)

public:
    static constexpr int kMaxRedirects = 5;

    AppRouter(RouteTable routes, RedirectRule redirect, const QString& initialLocation,
              QObject* parent = nullptr);

    // Replace the whole history with the page(s) of `location`.
    Q_INVOKABLE void go(const QString& location);
    Q_INVOKABLE void goNamed(const QString& name, const QVariantMap& params = {});
    // Put the page of `location` on top, so that going back returns here.
    Q_INVOKABLE void push(const QString& location);
    Q_INVOKABLE void pushNamed(const QString& name, const QVariantMap& params = {});
    // Remove the top page (of the shell's navigator first); no-op at the root.
    Q_INVOKABLE void pop();
    bool canPop() const;

    // The location of the page on top.
    QString location() const;
    const std::vector<TopLevelPage>& stack() const { return stack_; }

    // The location of a named route with its path parameters filled in, or
    // nothing for an unknown name or a missing parameter. Parameters that the
    // path does not use become the query.
    std::optional<QString> namedLocation(const QString& name, const QVariantMap& params) const;
    // The pages a location resolves to, without redirects.
    RouteMatch match(const QString& location) const;
    // Every route name, in table order.
    QStringList routeNames() const;

Q_SIGNALS:
    // The stack changed (and so maybe the location).
    void changed();

private:
    RouteMatch resolve(const QString& location) const;
    RouteMatch errorMatch(const QString& location, const QString& error) const;
    // Puts the error page for a route name that does not exist on top.
    void pushUnknownName(const QString& name, const QVariantMap& params);
    std::vector<RoutePage> reuseKeys(std::vector<RoutePage> pages,
                                     const std::vector<RoutePage>& previous);
    std::uint64_t nextKey() { return ++lastKey_; }

    RouteTable routes_;
    RedirectRule redirect_;
    std::vector<TopLevelPage> stack_;
    std::uint64_t lastKey_ = 0;
};

// One route of a tree with its full path (e.g. "/catalog/album/:id").
struct RouteEntry {
    QString name;
    QString path;
    bool shell = false;  // shown inside the shell's frame
};

// Every route of `table` in table order (parents before their children).
std::vector<RouteEntry> routeEntries(const RouteTable& table);

// The path of a location as the router matches it: query and fragment left
// out, a leading "/" and no trailing one (but for the root).
QString locationPath(const QString& location);

}  // namespace vorelune
