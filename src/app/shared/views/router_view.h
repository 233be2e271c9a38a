#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <memory>

#include "core/di/container.h"
#include "core/navigation/app_router.h"
#include "core/navigation/screen_registry.h"
#include "shared/views/page_stack_model.h"

namespace vorelune {

struct RoutePage;

// Turns one router's stacks into pages: the top-level stack, where the shell
// is one page (an AppShell holding the stack of its own navigator), and the
// pages of each route from the registered screens. Views show `pages` with
// PageStack.
class RouterView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root view model")
    Q_PROPERTY(vorelune::PageStackModel* pages READ pages CONSTANT)
    Q_PROPERTY(vorelune::AppRouter* router READ routerObject CONSTANT)

public:
    RouterView(di::Container& container, std::shared_ptr<AppRouter> router,
               std::shared_ptr<const ScreenRegistry> screens, QObject* parent = nullptr);
    ~RouterView() override;

    PageStackModel* pages() { return pages_.get(); }
    const std::shared_ptr<AppRouter>& router() const { return router_; }
    AppRouter* routerObject() const;

private:
    void sync();
    PageStackModel::PageView makePage(const RoutePage& page);

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    std::shared_ptr<const ScreenRegistry> screens_;
    std::unique_ptr<PageStackModel> pages_;
};

}  // namespace vorelune
