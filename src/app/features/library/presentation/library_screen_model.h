/*
 * Declares a page model that QML reads through properties and drives through invokable methods.
 * Each tab has its own AsyncState, rows, reload flag and watcher. One signal per tab serves
 * several properties, so code that changes the rows or the flag relies on that shared signal to
 * have QML read them again.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/models/playlist.h"
#include "core/navigation/screen_registry.h"
#include "shared/views/async_state.h"
#include "shared/views/track_list_model.h"

namespace vorelune {

// A forward declaration is enough, as the class holds only a shared_ptr to it; the source file
// includes the full type.
class AppRouter;

// "0 piste", "1 piste", "2 pistes".
QString trackCountText(qint64 count);

// The page of "/library" ("Bibliothèque"): the favourites tab and the
// playlists tab. Only the tab on screen follows its provider, so that a tab
// that is not shown keeps nothing loaded. Its view is LibraryScreen.qml.
class LibraryScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(vorelune::AsyncState* favorites READ favorites CONSTANT)
    Q_PROPERTY(vorelune::TrackListModel* favoriteTracks READ favoriteTracks CONSTANT)
    Q_PROPERTY(bool favoritesEmpty READ favoritesEmpty NOTIFY favoritesChanged)
    Q_PROPERTY(bool favoritesReloading READ favoritesReloading NOTIFY favoritesChanged)
    Q_PROPERTY(vorelune::AsyncState* playlists READ playlists CONSTANT)
    // {id, name, subtitle, coverFile} per playlist, in the server's order.
    Q_PROPERTY(QVariantList playlistRows READ playlistRows NOTIFY playlistsChanged)
    Q_PROPERTY(bool playlistsReloading READ playlistsReloading NOTIFY playlistsChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString favoritesTabLabel READ favoritesTabLabel CONSTANT)
    Q_PROPERTY(QString playlistsTabLabel READ playlistsTabLabel CONSTANT)
    Q_PROPERTY(QString noFavoritesText READ noFavoritesText CONSTANT)
    Q_PROPERTY(QString noPlaylistsText READ noPlaylistsText CONSTANT)
    Q_PROPERTY(QString createLabel READ createLabel CONSTANT)

public:
    static constexpr int kFailureMs = 4000;

    explicit LibraryScreenModel(const PageContext& context, QObject* parent = nullptr);
    ~LibraryScreenModel() override;

    int currentTab() const { return currentTab_; }
    // Takes 0 for favourites or 1 for playlists and ignores other values.
    void setCurrentTab(int tab);

    AsyncState* favorites() { return &favorites_; }
    TrackListModel* favoriteTracks() { return &favoriteTracks_; }
    // False until data has arrived: zero rows during the first load don't yet mean that there are
    // no favourites.
    bool favoritesEmpty() const { return favorites_.hasData() && favoriteTracks_.count() == 0; }
    bool favoritesReloading() const { return favoritesReloading_; }
    AsyncState* playlists() { return &playlists_; }
    QVariantList playlistRows() const { return playlistRows_; }
    bool playlistsReloading() const { return playlistsReloading_; }

    static QString title() { return QStringLiteral("Bibliothèque"); }
    static QString favoritesTabLabel() { return QStringLiteral("Favoris"); }
    static QString playlistsTabLabel() { return QStringLiteral("Playlists"); }
    static QString noFavoritesText() { return QStringLiteral("Aucun favori pour l'instant."); }
    static QString noPlaylistsText() { return QStringLiteral("Aucune playlist pour l'instant."); }
    static QString createLabel() { return QStringLiteral("Créer une playlist"); }
    static QString createFailedMessage() {
        return QStringLiteral("Impossible de créer la playlist.");
    }

    // "Réessayer" and pull-to-refresh of each tab.
    Q_INVOKABLE void retryFavorites();
    // Unlike the retry, this raises favoritesReloading until the fetch ends, well or not, and
    // ignores calls made meanwhile.
    Q_INVOKABLE void reloadFavorites();
    Q_INVOKABLE void retryPlaylists();
    Q_INVOKABLE void reloadPlaylists();
    // `index` is a row of favoriteTracks; one out of range does nothing. The whole list is handed
    // to the player, starting from that row.
    Q_INVOKABLE void playFavorite(int index);
    Q_INVOKABLE void openFavoriteMenu(int index, double x, double y);
    Q_INVOKABLE void openPlaylist(const QString& id);
    // "Créer une playlist": asks for a name, creates it and opens it.
    Q_INVOKABLE void requestCreatePlaylist();
    // Failures are caught and logged inside, so a caller awaiting the task learns that it ended,
    // not whether a playlist was made.
    QCoro::Task<> createPlaylist();

Q_SIGNALS:
    void currentTabChanged();
    // Sent when the AsyncState changes and also when the reload flag flips.
    void favoritesChanged();
    void playlistsChanged();

private:
    // Must run after each change of currentTab_, or the watch stays on the tab that was left.
    void followTab();

    // Not owned: the container has to outlive the page.
    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    di::ProviderWatcher favoritesWatcher_;
    di::ProviderWatcher playlistsWatcher_;
    int currentTab_ = 0;
    AsyncState favorites_;
    TrackListModel favoriteTracks_;
    bool favoritesReloading_ = false;
    AsyncState playlists_;
    // Replaced as a whole by each good value, never edited row by row.
    QVariantList playlistRows_;
    bool playlistsReloading_ = false;
};

}  // namespace vorelune
