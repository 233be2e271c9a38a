#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace vorelune {

namespace di {
class Container;
}

// The lyrics of one track as LyricsView.qml shows them: loading, the error
// view with its retry, "Paroles indisponibles pour ce titre.", or the lines
// (synchronised with the playback position, or plain).
class LyricsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player's view models")
    Q_PROPERTY(QString trackId READ trackId NOTIFY trackIdChanged)

public:
    LyricsViewModel(di::Container& container, QString trackId, QObject* parent = nullptr);
    ~LyricsViewModel() override;

    QString trackId() const { return trackId_; }
    // Shows the lyrics of another track: loading first, then its lines, with
    // no line active.
    void setTrackId(const QString& trackId);

Q_SIGNALS:
    void trackIdChanged();

private:
    di::Container& container_;
    QString trackId_;
};

}  // namespace vorelune
