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

public:
    static constexpr int kDefaultMs = 4000;

    using QObject::QObject;

    void post(const QString& message, int durationMs = kDefaultMs);

Q_SIGNALS:
    void posted(const QString& message, int durationMs);
};

// The root view's snack bar, for the whole run.
extern const di::Provider<std::shared_ptr<SnackHost>> snackHostProvider;

}  // namespace vorelune
