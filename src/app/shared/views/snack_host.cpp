#include "shared/views/snack_host.h"

namespace vorelune {

void SnackHost::post(const QString& message, int durationMs) {
    if (!message.isEmpty()) {
        Q_EMIT posted(message, durationMs);
    }
}

const di::Provider<std::shared_ptr<SnackHost>> snackHostProvider{
    [](di::Ref&) { return std::make_shared<SnackHost>(); }, {.name = "snackHostProvider"}};

}  // namespace vorelune
