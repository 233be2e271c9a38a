/*
 * Holds a single pending focus request, so several made before take() count as one.
 */
#include "features/search/providers/search_focus.h"

namespace vorelune {

void SearchFocusRequests::request() {
    // Set before the signal, so a slot calling take() gets true.
    pending_ = true;
    Q_EMIT requested();
}

bool SearchFocusRequests::take() {
    const bool was = pending_;
    pending_ = false;
    return was;
}

const di::Provider<std::shared_ptr<SearchFocusRequests>> searchFocusProvider{
    [](di::Ref&) { return std::make_shared<SearchFocusRequests>(); },
    {.name = "searchFocusProvider"}};

}  // namespace vorelune
