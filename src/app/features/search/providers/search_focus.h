#pragma once

#include <QObject>
#include <memory>

#include "core/di/provider.h"

namespace vorelune {

// Asks the search screen to put the keyboard in its field (the search
// shortcut). A request made before the screen exists waits for it.
class SearchFocusRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void request();
    // Whether a request is waiting; it is answered by this call.
    bool take();

Q_SIGNALS:
    void requested();

private:
    bool pending_ = false;
};

// For the whole run.
extern const di::Provider<std::shared_ptr<SearchFocusRequests>> searchFocusProvider;

}  // namespace vorelune
