#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>

namespace vorelune {

class AppRouter;

// The router's own page for a location it cannot show.
class RouterErrorPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for its page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)

public:
    RouterErrorPageModel(std::shared_ptr<AppRouter> router, QString message,
                         QObject* parent = nullptr);

    QString title() const { return QStringLiteral("Page introuvable"); }
    QString message() const { return message_; }
    QString actionLabel() const { return QStringLiteral("Retour à l’accueil"); }
    // Back to the start, where the usual rules pick the right screen.
    Q_INVOKABLE void goHome();

private:
    std::weak_ptr<AppRouter> router_;
    QString message_;
};

}  // namespace vorelune
