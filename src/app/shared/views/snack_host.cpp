/*
 * Relays messages and the bottom inset to the snack bar's view by signals; postSnack reaches the
 * host through the container it is given.
 */
#include "shared/views/snack_host.h"

#include "core/di/container.h"

namespace vorelune {

void SnackHost::post(const QString& message, int durationMs) {
    // An empty message is dropped, so it cannot replace the one shown.
    if (!message.isEmpty()) {
        Q_EMIT posted(message, durationMs);
    }
}

void SnackHost::setBottomInset(qreal inset) {
    if (inset != bottomInset_) {
        bottomInset_ = inset;
        Q_EMIT bottomInsetChanged();
    }
}

void postSnack(di::Container& container, const QString& message, int durationMs) {
    container.read(snackHostProvider)->post(message, durationMs);
}

const di::Provider<std::shared_ptr<SnackHost>> snackHostProvider{
    [](di::Ref&) { return std::make_shared<SnackHost>(); }, {.name = "snackHostProvider"}};

}  // namespace vorelune
