#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>

#include "core/api/api_exception.h"
#include "core/di/async_value.h"

namespace vorelune {

// An asynchronous value as a view shows it (AsyncStateView): loading, error
// with its French message, or data. A view model holds one per value and
// feeds it from a provider:
//
//   watcher_.watch(albumProvider(id), [this](const di::AsyncValue<Album>& v) {
//       album_.set(v, [](const Album& a) { return QVariant::fromValue(toView(a)); });
//   });
//
// A value refreshed after an invalidation (a retry) keeps showing its previous
// data or error until the new result arrives, so a retry that fails again
// never flashes the progress indicator; a reload after a watched input changed
// shows loading.
class AsyncState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by view models")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QVariant data READ data NOTIFY changed)

public:
    enum Status { Loading, Error, Data };
    Q_ENUM(Status)

    explicit AsyncState(QObject* parent = nullptr) : QObject(parent) {}

    // Shows `value`; `toView` turns the data into what the view binds to.
    template <class T, class F>
    void set(const di::AsyncValue<T>& value, F toView) {
        value.when([this] { setLoading(); },
                   [this](std::exception_ptr error) { setError(std::move(error)); },
                   [this, &toView](const T& data) { setData(QVariant::fromValue(toView(data))); });
        setRefreshing(value.isRefreshing());
    }
    // For values that are already what the view binds to.
    template <class T>
    void set(const di::AsyncValue<T>& value) {
        set(value, [](const T& data) { return QVariant::fromValue(data); });
    }

    void setLoading();
    void setError(std::exception_ptr error);
    void setData(QVariant data);
    void setRefreshing(bool refreshing);

    Status status() const { return status_; }
    bool loading() const { return status_ == Loading; }
    bool hasError() const { return status_ == Error; }
    bool hasData() const { return status_ == Data; }
    bool refreshing() const { return refreshing_; }
    QString errorMessage() const { return errorMessage_; }
    std::exception_ptr error() const { return error_; }
    QVariant data() const { return data_; }

Q_SIGNALS:
    void changed();

private:
    Status status_ = Loading;
    bool refreshing_ = false;
    std::exception_ptr error_;
    QString errorMessage_;
    QVariant data_;
};

}  // namespace vorelune
