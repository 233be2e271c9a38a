#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointF>
#include <QString>
#include <memory>

#include "core/di/provider_watcher.h"
#include "core/models/album.h"
#include "core/navigation/screen_registry.h"
#include "shared/views/async_state.h"
#include "shared/views/track_list_model.h"

namespace vorelune {

class AppRouter;

// The page of "album-detail" (/catalog/album/:id): cover, title, artist, the
// count and duration, "Lire" and "Shuffle", and the album's tracks. A failure
// shows the error view without a retry. Its view is AlbumDetailScreen.qml.
class AlbumDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString playLabel READ playLabel CONSTANT)
    Q_PROPERTY(QString shuffleLabel READ shuffleLabel CONSTANT)
    Q_PROPERTY(QString noTracksText READ noTracksText CONSTANT)
    Q_PROPERTY(vorelune::AsyncState* state READ state CONSTANT)
    Q_PROPERTY(QString albumTitle READ albumTitle NOTIFY albumChanged)
    Q_PROPERTY(QString albumArtist READ albumArtist NOTIFY albumChanged)
    Q_PROPERTY(QString coverFile READ coverFile NOTIFY albumChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY albumChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY albumChanged)
    Q_PROPERTY(bool hasTracks READ hasTracks NOTIFY albumChanged)
    Q_PROPERTY(vorelune::TrackListModel* tracks READ tracks CONSTANT)

public:
    AlbumDetailModel(const PageContext& context, QObject* parent = nullptr);
    ~AlbumDetailModel() override;

    static QString title() { return QStringLiteral("Album"); }
    static QString playLabel() { return QStringLiteral("Lire"); }
    static QString shuffleLabel() { return QStringLiteral("Shuffle"); }
    static QString noTracksText() { return QStringLiteral("Aucune piste disponible."); }

    // "N pistes • m:ss": N is the number of tracks listed, or the announced
    // count when none is; the word stays "pistes" whatever N is.
    static QString countTextOf(const Album& album);

    const QString& albumId() const { return albumId_; }
    AsyncState* state() { return &state_; }
    QString albumTitle() const;
    QString albumArtist() const;
    QString coverFile() const;
    QString coverUrl() const;
    QString countText() const;
    bool hasTracks() const { return album_ && !album_->tracks().isEmpty(); }
    TrackListModel* tracks() { return &tracks_; }

    // "Lire": the album's tracks from the first.
    Q_INVOKABLE void play();
    // "Shuffle": a shuffled copy of the tracks from its first.
    Q_INVOKABLE void shuffle();
    Q_INVOKABLE void playTrackAt(int index);
    Q_INVOKABLE void openTrackMenu(int index, QPointF position);

Q_SIGNALS:
    void albumChanged();

private:
    void show(const di::AsyncValue<Album>& value);

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    QString albumId_;
    std::optional<Album> album_;
    AsyncState state_;
    TrackListModel tracks_;
    di::ProviderWatcher watcher_;
};

}  // namespace vorelune
