/*
 * Follows a router and mirrors its stack into page models. Each change of the router runs sync(),
 * which first brings the top-level stack up to date and then the inner stack of each shell found
 * in it. Pages are described by key with a function that makes them, so makePage() runs only when
 * PageStackModel needs a page it does not hold.
 */
#include "shared/views/router_view.h"

#include <QLoggingCategory>

#include "core/di/async_value.h"
#include "core/navigation/app_router.h"
#include "shared/views/app_shell.h"
#include "shared/views/router_error_page_model.h"

namespace vorelune {

Q_DECLARE_LOGGING_CATEGORY(lcNavigation)

namespace {

// The router's own page for a location it cannot show (`message` says why).
PageStackModel::PageView errorPage(const PageContext& context, const QString& message) {
    return {QStringLiteral("RouterErrorPage"),
            std::make_unique<RouterErrorPageModel>(context.router, message)};
}

}  // namespace

RouterView::RouterView(di::Container& container, std::shared_ptr<AppRouter> router,
                       std::shared_ptr<const ScreenRegistry> screens, QObject* parent)
    : QObject(parent),
      container_(container),
      router_(std::move(router)),
      screens_(std::move(screens)),
      pages_(std::make_unique<PageStackModel>(router_.get())) {
    // Uses the member, since the `router` parameter has been moved from by now.
    connect(router_.get(), &AppRouter::changed, this, &RouterView::sync);
    // Shows the stack the router already has, without waiting for its first change.
    sync();
}

RouterView::~RouterView() = default;

AppRouter* RouterView::routerObject() const {
    return router_.get();
}

// Always gives a page: the registered screen's, or an error page when the route is an error, has
// no screen, or its view model throws.
PageStackModel::PageView RouterView::makePage(const RoutePage& page) {
    const PageContext context{container_, router_, page.params, page.location};
    const ScreenRegistration* screen = page.isError() ? nullptr : screens_->find(page.name);
    if (screen) {
        try {
            return {screen->viewType, screen->makeModel(context)};
        } catch (...) {
            // A page that cannot be made shows why instead of taking the app down.
            const QString reason = di::describeException(std::current_exception());
            qCWarning(lcNavigation) << "page" << page.name << "could not be made:" << reason;
            return errorPage(context, reason);
        }
    }
    return errorPage(context, page.isError()
                                  ? page.error
                                  : QStringLiteral("Aucune page pour « %1 ».").arg(page.name));
}

void RouterView::sync() {
    std::vector<PageStackModel::Page> top;
    for (const auto& entry : router_->stack()) {
        PageStackModel::Page page;
        page.key = entry.page.key;
        page.location = entry.page.location;
        if (entry.shell) {
            // The shell starts with its own page model, which is filled further down once the
            // shell exists.
            page.make = [this] {
                return PageStackModel::PageView{
                    QStringLiteral("AppShell"),
                    std::make_unique<AppShell>(container_, router_, *screens_)};
            };
        } else {
            // Captures a copy of the route page, because `entry` is only a reference inside this
            // loop.
            page.make = [this, routePage = entry.page] { return makePage(routePage); };
        }
        top.push_back(std::move(page));
    }
    // Must come before the loop below: this call creates the AppShell objects whose inner stacks
    // are then filled.
    pages_->sync(top);

    for (const auto& entry : router_->stack()) {
        if (!entry.shell) {
            continue;
        }
        // Looked up by key on each sync, so a shell that was kept gets its new inner pages without
        // being made again.
        auto* shell = qobject_cast<AppShell*>(pages_->viewModel(entry.page.key));
        if (!shell) {
            continue;
        }
        std::vector<PageStackModel::Page> inner;
        for (const auto& routePage : entry.shellPages) {
            // Inner pages get the same treatment as top-level ones, with their own keys, locations
            // and error pages.
            inner.push_back({routePage.key, routePage.location,
                             [this, routePage] { return makePage(routePage); }});
        }
        shell->pages()->sync(inner);
    }
}

}  // namespace vorelune
