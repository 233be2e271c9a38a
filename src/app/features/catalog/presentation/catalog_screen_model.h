#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointF>
#include <QString>
#include <memory>

#include "core/di/provider_watcher.h"
#include "core/navigation/screen_registry.h"
#include "features/catalog/presentation/album_list_model.h"
#include "shared/views/async_state.h"
#include "shared/views/track_list_model.h"

namespace vorelune {

class AppRouter;

// The page of "/catalog" ("Explorer"): the search look-alike, and the tabs
// "Titres" and "Albums" with their lists, empty states, retries and pull to
// refresh. Its view is CatalogScreen.qml.
//
// Both lists are watched for as long as the page lives, whichever tab is
// shown: switching tabs then never fetches again, and the list that is not
// shown is ready when its tab is opened.
class CatalogScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(QString searchLabel READ searchLabel CONSTANT)
    Q_PROPERTY(QString tracksTabLabel READ tracksTabLabel CONSTANT)
    Q_PROPERTY(QString albumsTabLabel READ albumsTabLabel CONSTANT)
    Q_PROPERTY(QString noTracksText READ noTracksText CONSTANT)
    Q_PROPERTY(QString noAlbumsText READ noAlbumsText CONSTANT)
    Q_PROPERTY(QString refreshLabel READ refreshLabel CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(vorelune::AsyncState* tracksState READ tracksState CONSTANT)
    Q_PROPERTY(vorelune::AsyncState* albumsState READ albumsState CONSTANT)
    Q_PROPERTY(vorelune::TrackListModel* tracks READ tracks CONSTANT)
    Q_PROPERTY(vorelune::AlbumListModel* albums READ albums CONSTANT)
    // A pull to refresh waits for the new list; true until it came.
    Q_PROPERTY(bool tracksPulling READ tracksPulling NOTIFY pullingChanged)
    Q_PROPERTY(bool albumsPulling READ albumsPulling NOTIFY pullingChanged)

public:
    enum Tab { TracksTab = 0, AlbumsTab = 1 };
    Q_ENUM(Tab)

    static constexpr double kGridGap = 16;
    static constexpr double kTileAspect = 0.78;
    static constexpr int kSnackErrorMs = 4000;

    explicit CatalogScreenModel(const PageContext& context, QObject* parent = nullptr);
    ~CatalogScreenModel() override;

    static QString title() { return QStringLiteral("Explorer"); }
    static QString searchHint() { return QStringLiteral("Artiste, titre ou album"); }
    static QString searchLabel() { return QStringLiteral("Rechercher dans le catalogue"); }
    static QString tracksTabLabel() { return QStringLiteral("Titres"); }
    static QString albumsTabLabel() { return QStringLiteral("Albums"); }
    static QString noTracksText() { return QStringLiteral("Aucun titre public pour le moment."); }
    static QString noAlbumsText() {
        return QStringLiteral("Aucun album disponible pour le moment.");
    }
    static QString refreshLabel() { return QStringLiteral("Actualiser"); }

    int currentTab() const { return currentTab_; }
    void setCurrentTab(int tab);

    AsyncState* tracksState() { return &tracksState_; }
    AsyncState* albumsState() { return &albumsState_; }
    TrackListModel* tracks() { return &tracks_; }
    AlbumListModel* albums() { return &albums_; }
    bool tracksPulling() const { return tracksPulling_; }
    bool albumsPulling() const { return albumsPulling_; }

    // Columns of the album grid for an available width: 6 from 1400, 5 from
    // 1080, 4 from 760, 3 from 520, else 2.
    Q_INVOKABLE static int albumColumns(double width);

    // The search look-alike: goes to "/search".
    Q_INVOKABLE void openSearch();
    // "Réessayer" and "Actualiser": the list is fetched again.
    Q_INVOKABLE void reloadTracks();
    Q_INVOKABLE void reloadAlbums();
    // Pull to refresh: fetches again and waits for the result.
    Q_INVOKABLE void pullTracks();
    Q_INVOKABLE void pullAlbums();
    // Plays the whole track list from `index`.
    Q_INVOKABLE void playTrackAt(int index);
    // Pushes the album's page.
    Q_INVOKABLE void openAlbumAt(int index);
    // The track menu of row `index`, at `position` in the window.
    Q_INVOKABLE void openTrackMenu(int index, QPointF position);

Q_SIGNALS:
    void currentTabChanged();
    void pullingChanged();

private:
    QCoro::Task<> pullTracksAndWait();
    QCoro::Task<> pullAlbumsAndWait();

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    int currentTab_ = TracksTab;
    AsyncState tracksState_;
    AsyncState albumsState_;
    TrackListModel tracks_;
    AlbumListModel albums_;
    bool tracksPulling_ = false;
    bool albumsPulling_ = false;
    di::ProviderWatcher watcher_;
};

}  // namespace vorelune
