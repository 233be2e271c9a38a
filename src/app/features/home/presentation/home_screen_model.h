#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

#include "core/di/provider_watcher.h"
#include "core/models/album.h"
#include "core/models/track.h"
#include "core/navigation/screen_registry.h"
#include "shared/views/track_list_model.h"

namespace vorelune {

class AppRouter;

// The page of "/home": the greeting, the featured track and the recent ones,
// the quick actions, and a strip of albums. Everything comes from the
// catalogue's track and album lists in the server's order; playing from here
// always plays the whole track list. Its view is HomeScreen.qml.
class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")

    Q_PROPERTY(QString greeting READ greeting CONSTANT)
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(QString searchLabel READ searchLabel CONSTANT)
    Q_PROPERTY(QString profileLabel READ profileLabel CONSTANT)
    Q_PROPERTY(QString listenNowLabel READ listenNowLabel CONSTANT)
    Q_PROPERTY(QString recentTitle READ recentTitle CONSTANT)
    Q_PROPERTY(QString quickActionsTitle READ quickActionsTitle CONSTANT)
    Q_PROPERTY(QString albumsTitle READ albumsTitle CONSTANT)
    Q_PROPERTY(QString seeAllLabel READ seeAllLabel CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QVariantList quickActions READ quickActions CONSTANT)

    Q_PROPERTY(Body body READ body NOTIFY tracksChanged)
    Q_PROPERTY(QString featuredTitle READ featuredTitle NOTIFY tracksChanged)
    Q_PROPERTY(QString featuredArtist READ featuredArtist NOTIFY tracksChanged)
    Q_PROPERTY(QString featuredCoverFile READ featuredCoverFile NOTIFY tracksChanged)
    Q_PROPERTY(QString featuredCoverUrl READ featuredCoverUrl NOTIFY tracksChanged)
    Q_PROPERTY(vorelune::TrackListModel* recent READ recent CONSTANT)
    Q_PROPERTY(QVariantList albums READ albums NOTIFY albumsChanged)
    Q_PROPERTY(bool hasAlbums READ hasAlbums NOTIFY albumsChanged)
    // A pull to refresh waits for both lists; true until both have settled.
    Q_PROPERTY(bool pulling READ pulling NOTIFY pullingChanged)

public:
    // What the body shows, from the state of the track list.
    enum Body { Loading, Failed, Empty, Content };
    Q_ENUM(Body)

    static constexpr int kRecentCount = 5;
    static constexpr int kAlbumCount = 8;
    static constexpr double kSideBySideWidth = 900;
    static constexpr double kFourActionsWidth = 720;
    static constexpr double kActionGap = 10;

    explicit HomeScreenModel(const PageContext& context, QObject* parent = nullptr);
    ~HomeScreenModel() override;

    static QString greeting() { return QStringLiteral("Bonjour"); }
    static QString prompt() { return QStringLiteral("Qu’est-ce qu’on écoute aujourd’hui ?"); }
    static QString searchLabel() { return QStringLiteral("Rechercher"); }
    static QString profileLabel() { return QStringLiteral("Ouvrir le profil"); }
    static QString listenNowLabel() { return QStringLiteral("Écouter maintenant"); }
    static QString recentTitle() { return QStringLiteral("Ajouts récents"); }
    static QString quickActionsTitle() { return QStringLiteral("Explorer par envie"); }
    static QString albumsTitle() { return QStringLiteral("Albums à découvrir"); }
    static QString seeAllLabel() { return QStringLiteral("Voir tout"); }
    static QString errorText() {
        return QStringLiteral("Le catalogue est momentanément indisponible.");
    }
    static QString retryLabel() { return QStringLiteral("Réessayer"); }
    static QString emptyText() { return QStringLiteral("Aucune musique publique pour le moment."); }
    // Each: label, icon, route, accent.
    static QVariantList quickActions();

    Body body() const { return body_; }
    const QList<Track>& allTracks() const { return tracks_; }
    QString featuredTitle() const;
    QString featuredArtist() const;
    QString featuredCoverFile() const;
    QString featuredCoverUrl() const;
    TrackListModel* recent() { return &recent_; }
    // Each: albumId, title, artist, coverFile, coverUrl.
    QVariantList albums() const;
    bool hasAlbums() const { return !albums_.isEmpty(); }
    bool pulling() const { return pulling_; }

    // Featured and recent tracks side by side from a window 900 wide.
    Q_INVOKABLE static bool sideBySide(double windowWidth);
    // Quick actions per row: 4 when they have at least 720, else 2.
    Q_INVOKABLE static int quickActionsPerRow(double availableWidth);
    Q_INVOKABLE static double quickActionWidth(double availableWidth);
    // 280, plus 160 for each step of text scale above 1, at most 160 more.
    Q_INVOKABLE static double featuredCardHeight(double textScale);
    // The tooltip of a recent row's play button.
    Q_INVOKABLE static QString playRowLabel(const QString& title);

    // Plays the whole track list from `index` ("Écouter maintenant" plays 0).
    Q_INVOKABLE void playAt(int index);
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openQuickAction(int index);
    Q_INVOKABLE void openCatalog();
    // Pushes the album's page over the home screen.
    Q_INVOKABLE void openAlbumAt(int index);
    // "Réessayer": fetches the track list again (only it).
    Q_INVOKABLE void retry();
    // Pull to refresh: fetches both lists again and waits for both.
    Q_INVOKABLE void pull();
    QCoro::Task<> pullAndWait();

Q_SIGNALS:
    void tracksChanged();
    void albumsChanged();
    void pullingChanged();

private:
    void setBody(Body body, QList<Track> tracks);
    void setAlbums(QList<Album> albums);

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    Body body_ = Loading;
    QList<Track> tracks_;
    TrackListModel recent_;
    QList<Album> albums_;
    bool pulling_ = false;
    di::ProviderWatcher watcher_;
};

}  // namespace vorelune
