/*
 * Gives QML a fixed set of French labels and the app's name through one singleton. The properties
 * are CONSTANT, so a binding does not watch them for changes: a getter must keep returning the
 * same text while the program runs.
 */
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace vorelune {

// Texts of the common views, shown as `Texts.retry` and so on.
class ViewTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
    Q_PROPERTY(QString retry READ retry CONSTANT)
    Q_PROPERTY(QString back READ back CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString loading READ loading CONSTANT)

public:
    explicit ViewTexts(QObject* parent = nullptr) : QObject(parent) {}

    static QString retry() { return QStringLiteral("Réessayer"); }
    static QString back() { return QStringLiteral("Retour"); }
    static QString appName() { return QStringLiteral("Vorelune"); }
    static QString loading() { return QStringLiteral("Chargement…"); }
};

}  // namespace vorelune
