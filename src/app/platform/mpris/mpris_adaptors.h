/*
 * Exposes the player to the desktop through two D-Bus adaptors, one per MPRIS interface. Qt builds
 * each bus interface from the Q_CLASSINFO name, the properties, the public slots and the signal,
 * so renaming one of these or changing its type changes what clients see. The adaptors hold no
 * playback state: their getters read what MprisService last received, and their commands go
 * through it to the app.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace vorelune {

class MprisService;

// org.mpris.MediaPlayer2: the program itself.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // `object` becomes the QObject parent: it deletes the adaptor, and registering it on the bus
    // exports the adaptor. `service` is kept by reference only.
    MprisRootAdaptor(QObject* object, MprisService& service);

    static QString identity() { return QStringLiteral("Vorelune"); }
    static QString desktopEntry() { return QStringLiteral("vorelune"); }
    static bool canRaise() { return true; }
    static bool canQuit() { return true; }
    static bool hasTrackList() { return false; }
    // Nothing is opened from outside: tracks come from the server's catalogue.
    static QStringList supportedUriSchemes() { return {}; }
    static QStringList supportedMimeTypes() { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    MprisService& service_;
};

// org.mpris.MediaPlayer2.Player: playback.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    MprisPlayerAdaptor(QObject* object, MprisService& service);

    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    // Playback runs at its normal speed only.
    static double rate() { return 1.0; }
    // The property is declared writable, but a written rate is dropped and rate() keeps answering
    // 1.0.
    void setRate(double) {}
    bool shuffle() const;
    void setShuffle(bool on);
    QVariantMap metadata() const;
    double volume() const;
    // A fraction on the bus, whole percent in the app: 0.5 here is 50 there.
    void setVolume(double volume);
    // Microseconds.
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    static bool canControl() { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // The offset is in microseconds and relative; a negative one goes back.
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString&) {}

Q_SIGNALS:
    // Emitted by MprisService::seeked(), since changes of Position are not announced through
    // PropertiesChanged.
    void Seeked(qlonglong position);

private:
    MprisService& service_;
};

}  // namespace vorelune
