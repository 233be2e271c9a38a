#pragma once

#include <QString>
#include <QUrl>

namespace vorelune {

// Where a view of the app's QML module is found, by its type name: the
// module flattens every view to its file name under this prefix.
inline QUrl viewUrl(const QString& typeName) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Vorelune/%1.qml").arg(typeName));
}

}  // namespace vorelune
