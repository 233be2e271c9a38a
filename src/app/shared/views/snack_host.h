#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>

#include "core/di/provider.h"

namespace vorelune {

// The snack bar of the whole window, beside the dialog host: a short message
// at the bottom of whatever page is shown, which any part of the app may post
// (a playback failure, whichever screen started it). A message replaces the
// one shown.
class SnackHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by snackHostProvider")
    Q_PROPERTY(qreal bottomInset READ bottomInset NOTIFY bottomInsetChanged)

public:
    static constexpr int kDefaultMs = 4000;

    using QObject::QObject;

    void post(const QString& message, int durationMs = kDefaultMs);

    // The height that the window's frame covers at the bottom of the page (the
    // mini player, the bottom bar), which the snack bar stays above. Set by
    // the shell while it is shown; 0 otherwise.
    qreal bottomInset() const { return bottomInset_; }
    void setBottomInset(qreal inset);

Q_SIGNALS:
    void posted(const QString& message, int durationMs);
    void bottomInsetChanged();

private:
    qreal bottomInset_ = 0;
};

// The root view's snack bar, for the whole run.
extern const di::Provider<std::shared_ptr<SnackHost>> snackHostProvider;

namespace di {
class Container;
}
// Posts `message` to the window's snack bar: what any view model calls.
void postSnack(di::Container& container, const QString& message,
               int durationMs = SnackHost::kDefaultMs);

}  // namespace vorelune
