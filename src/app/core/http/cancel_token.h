#pragma once

#include <functional>
#include <map>

namespace vorelune {

// Lets a caller abandon a request (a download the user stopped). Share it with
// the request through RequestOptions::cancelToken; cancelling aborts the
// exchange under way and every later attempt fails at once with the cancel kind.
class CancelToken {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // Called once on cancel(); returns an id for unsubscribe().
    int subscribe(std::function<void()> onCancel);
    void unsubscribe(int id);

private:
    bool cancelled_ = false;
    int nextId_ = 0;
    std::map<int, std::function<void()>> listeners_;
};

}  // namespace vorelune
