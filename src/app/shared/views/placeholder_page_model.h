#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <optional>

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The page of a route whose screen is still to come: a top bar with its title.
class PlaceholderPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for its page")
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit PlaceholderPageModel(QString title, QObject* parent = nullptr)
        : QObject(parent), title_(std::move(title)) {}

    QString title() const { return title_; }

private:
    QString title_;
};

// The registration of a route that shows a placeholder page until its
// feature has a screen.
ScreenRegistration placeholderScreen(QString routeName, QString path, QString title,
                                     std::optional<ShellTab> tab = std::nullopt);

}  // namespace vorelune
