#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace vorelune {

// The Rift tab until shared listening sessions can be created from the app.
class RiftScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for its page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    explicit RiftScreenModel(QObject* parent = nullptr) : QObject(parent) {}

    QString title() const { return QStringLiteral("Rift"); }
    QString heading() const { return QStringLiteral("En développement"); }
    QString message() const {
        return QStringLiteral("Les sessions d’écoute à plusieurs arriveront bientôt.");
    }
};

}  // namespace vorelune
