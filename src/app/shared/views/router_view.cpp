#include "shared/views/router_view.h"

#include <QLoggingCategory>

#include "core/di/async_value.h"
#include "core/navigation/app_pages.h"
#include "core/navigation/app_router.h"
#include "shared/views/app_shell.h"

namespace vorelune {

Q_DECLARE_LOGGING_CATEGORY(lcNavigation)

RouterView::RouterView(di::Container& container, std::shared_ptr<AppRouter> router, QObject* parent)
    : QObject(parent),
      container_(container),
      router_(std::move(router)),
      pages_(std::make_unique<PageStackModel>(router_.get())) {
    connect(router_.get(), &AppRouter::changed, this, &RouterView::sync);
    sync();
}

RouterView::~RouterView() = default;

AppRouter* RouterView::routerObject() const {
    return router_.get();
}

PageStackModel::PageView RouterView::makePage(const RoutePage& page) {
    const PageContext context{container_, router_, page.params, page.location};
    const PageDefinition* definition = page.isError() ? nullptr : pageFor(page.name);
    if (definition) {
        try {
            return {definition->viewType, definition->makeModel(context)};
        } catch (...) {
            // A page that cannot be made shows why instead of taking the app down.
            const QString reason = di::describeException(std::current_exception());
            qCWarning(lcNavigation) << "page" << page.name << "could not be made:" << reason;
            const PageDefinition error = routerErrorPage(reason);
            return {error.viewType, error.makeModel(context)};
        }
    }
    const QString message =
        page.isError() ? page.error : QStringLiteral("Aucune page pour « %1 ».").arg(page.name);
    const PageDefinition error = routerErrorPage(message);
    return {error.viewType, error.makeModel(context)};
}

void RouterView::sync() {
    std::vector<PageStackModel::Page> top;
    for (const auto& entry : router_->stack()) {
        PageStackModel::Page page;
        page.key = entry.page.key;
        page.location = entry.page.location;
        if (entry.shell) {
            page.make = [this] {
                return PageStackModel::PageView{QStringLiteral("AppShell"),
                                                std::make_unique<AppShell>(router_)};
            };
        } else {
            page.make = [this, routePage = entry.page] { return makePage(routePage); };
        }
        top.push_back(std::move(page));
    }
    pages_->sync(top);

    for (const auto& entry : router_->stack()) {
        if (!entry.shell) {
            continue;
        }
        auto* shell = qobject_cast<AppShell*>(pages_->viewModel(entry.page.key));
        if (!shell) {
            continue;
        }
        std::vector<PageStackModel::Page> inner;
        for (const auto& routePage : entry.shellPages) {
            inner.push_back({routePage.key, routePage.location,
                             [this, routePage] { return makePage(routePage); }});
        }
        shell->pages()->sync(inner);
    }
}

}  // namespace vorelune
