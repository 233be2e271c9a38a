#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "app.h"
#include "core/di/container.h"
#include "core/update/update_info.h"
#include "shared/views/app_shell.h"
#include "shared/views/page_stack_model.h"
#include "shared/views/router_view.h"
#include "shared/views/update_actions.h"

namespace vorelune::test {

// For end-to-end runs of the app's root: the store is never asked for an update.
inline di::Override noUpdateStore() {
    return di::overrideWithValue(
        updateActionsProvider,
        UpdateActions{.checkForUpdate = []() -> QCoro::Task<std::optional<UpdateInfo>> {
                          co_return std::nullopt;
                      },
                      .showUpdateDownloadDialog = {}});
}

// The shell when it is the app's top page, else null.
inline AppShell* shellOf(const VoreluneApp& app) {
    PageStackModel* pages = app.routerView()->pages();
    return pages->count() ? qobject_cast<AppShell*>(pages->viewModel(pages->keys().back()))
                          : nullptr;
}

// The view model of the page on top of the app's navigator, or of the page
// inside the shell when the top is the shell.
inline QObject* topModelOf(const VoreluneApp& app) {
    PageStackModel* pages = app.routerView()->pages();
    QObject* top = pages->viewModel(pages->keys().back());
    if (auto* shell = qobject_cast<AppShell*>(top); shell && shell->pages()->count() > 0) {
        return shell->pages()->viewModel(shell->pages()->keys().back());
    }
    return top;
}

}  // namespace vorelune::test
