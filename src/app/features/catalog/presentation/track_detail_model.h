#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/di/provider_watcher.h"
#include "core/models/track.h"
#include "core/navigation/screen_registry.h"
#include "shared/views/async_state.h"

namespace vorelune {

class AppRouter;

// The page of "track-detail" (/catalog/:id): cover, title, artist, the album
// title as a link to its album, the duration and "Lire". A failure shows the
// error view without a retry. Its view is TrackDetailScreen.qml.
class TrackDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString playLabel READ playLabel CONSTANT)
    Q_PROPERTY(vorelune::AsyncState* state READ state CONSTANT)
    Q_PROPERTY(QString trackTitle READ trackTitle NOTIFY trackChanged)
    Q_PROPERTY(QString trackArtist READ trackArtist NOTIFY trackChanged)
    Q_PROPERTY(QString coverFile READ coverFile NOTIFY trackChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY trackChanged)
    // The album's title, empty when the track has none (or a blank one).
    Q_PROPERTY(QString albumTitle READ albumTitle NOTIFY trackChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY trackChanged)

public:
    TrackDetailModel(const PageContext& context, QObject* parent = nullptr);
    ~TrackDetailModel() override;

    static QString title() { return QStringLiteral("Piste"); }
    static QString playLabel() { return QStringLiteral("Lire"); }

    const QString& trackId() const { return trackId_; }
    AsyncState* state() { return &state_; }
    QString trackTitle() const;
    QString trackArtist() const;
    QString coverFile() const;
    QString coverUrl() const;
    QString albumTitle() const;
    QString durationText() const;

    // "Lire": this track on its own.
    Q_INVOKABLE void play();
    // The album title's link: opens the first album of the catalogue with
    // exactly that title; nothing when none has it or the list fails. The
    // returned task ends when that is settled; a press before then does
    // nothing.
    QCoro::Task<> openAlbum();
    Q_INVOKABLE void openAlbumLink() { openAlbum(); }

Q_SIGNALS:
    void trackChanged();

private:
    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    QString trackId_;
    std::optional<Track> track_;
    bool openingAlbum_ = false;
    AsyncState state_;
    di::ProviderWatcher watcher_;
};

}  // namespace vorelune
