/*
 * Moves the state between loading, error and data, with the fields set before changed() is
 * emitted.
 */
#include "shared/views/async_state.h"

namespace vorelune {

void AsyncState::setLoading() {
    if (status_ == Loading) {
        return;
    }
    status_ = Loading;
    Q_EMIT changed();
}

void AsyncState::setError(std::exception_ptr error) {
    const QString message = userMessage(error);
    if (status_ == Error && error == error_ && message == errorMessage_) {
        return;
    }
    status_ = Error;
    error_ = std::move(error);
    errorMessage_ = message;
    Q_EMIT changed();
}

void AsyncState::setData(QVariant data) {
    // Emits on each call, even for equal data. The old error is dropped here, whereas setLoading()
    // and setError() leave data_ in place.
    status_ = Data;
    error_ = nullptr;
    errorMessage_.clear();
    data_ = std::move(data);
    Q_EMIT changed();
}

void AsyncState::setRefreshing(bool refreshing) {
    if (refreshing_ == refreshing) {
        return;
    }
    refreshing_ = refreshing;
    Q_EMIT changed();
}

}  // namespace vorelune
