#pragma once

#include <QObject>
#include <QString>

namespace vorelune {

// How the sound server sees the app: its name and the stream role, so the
// desktop mixer lists it as a music player.
class AudioSession : public QObject {
    Q_OBJECT
public:
    explicit AudioSession(QObject* parent = nullptr);

    QString clientName() const { return QStringLiteral("Vorelune"); }
    QString streamRole() const { return QStringLiteral("music"); }
};

}  // namespace vorelune
