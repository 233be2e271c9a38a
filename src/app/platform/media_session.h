#pragma once

#include <QObject>
#include <QString>

namespace vorelune {

// The system media-session service. The app publishes its playback through its
// own audio handler; this service only carries the identity under which a
// desktop media session would list the app, and is not connected to one.
class MediaSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString identity() const { return QStringLiteral("Vorelune"); }
    QString desktopEntry() const { return QStringLiteral("vorelune"); }
};

}  // namespace vorelune
