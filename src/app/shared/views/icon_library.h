#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QStringList>
#include <QVariantList>

namespace vorelune {

// Our own vector icons on a 24 × 24 grid, as SVG path data that Icon.qml
// draws. Each icon is a list of parts: a stroked path, a filled one, or both;
// the pairs used for navigation have an outlined and a filled form.
class IconLibrary : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON

public:
    explicit IconLibrary(QObject* parent = nullptr) : QObject(parent) {}

    // Each part: {d, stroke (bool), fill (bool), evenOdd (bool), width}. An
    // unknown name gives no parts; an icon without a filled form gives its
    // outlined one.
    Q_INVOKABLE QVariantList parts(const QString& name, bool filled = false) const;
    Q_INVOKABLE bool has(const QString& name) const;
    // Whether the icon has a filled form of its own.
    Q_INVOKABLE bool hasFilledForm(const QString& name) const;
    static QStringList names();
};

}  // namespace vorelune
