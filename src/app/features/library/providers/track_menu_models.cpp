/*
 * Builds the rows of the track menu and of the playlist sheet as variant maps that QML can read
 * directly. The rows are made once in the constructors, which is what lets their properties be
 * constant. choose() hands the answer to finish(), and the coroutine in track_context_menu.cpp
 * that waits for the dialog acts on it. The "value" and "kind" strings are compared there by text,
 * so both sides must change together.
 */
#include "features/library/providers/track_menu_models.h"

#include <QVariantMap>
#include <utility>

namespace vorelune {

namespace {

// `value` and `icon` are read as Latin-1, which suits plain keys; the label comes as a QString
// because it holds accents and album titles.
QVariantMap entry(const char* value, const char* icon, bool filled, const QString& label) {
    return {{QStringLiteral("value"), QString::fromLatin1(value)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("filled"), filled},
            {QStringLiteral("label"), label}};
}

}  // namespace

TrackMenuModel::TrackMenuModel(const Track& track, bool favourite, QPointF position,
                               QObject* parent)
    : LibraryDialogModel(parent), position_(position) {
    entries_.append(entry("play", "play", false, QStringLiteral("Lire maintenant")));
    // The value is the same in both states since the edit behind it is a toggle; the flag changes
    // just the heart and the label.
    entries_.append(entry(
        "favorite", "heart", favourite,
        favourite ? QStringLiteral("Retirer des favoris") : QStringLiteral("Ajouter aux favoris")));
    entries_.append(
        entry("playlist", "playlist_add", false, QStringLiteral("Ajouter à une playlist")));
    entries_.append(entry("detail", "info", false, QStringLiteral("Voir la piste")));
    const QString album = track.album().value_or(QString());
    // A track with no album, or with one made of spaces, gets four entries instead of five. The
    // test trims, but the label shows the title as it is.
    if (!album.trimmed().isEmpty()) {
        entries_.append(entry("album", "album_outline", false,
                              QStringLiteral("Voir l'album « ") + album + QStringLiteral(" »")));
    }
}

QStringList TrackMenuModel::labels() const {
    QStringList out;
    for (const QVariant& item : entries_) {
        out.append(item.toMap().value(QStringLiteral("label")).toString());
    }
    return out;
}

// The value isn't checked against the entries: one that showTrackContextMenu doesn't know matches
// none of its branches and does nothing.
void TrackMenuModel::choose(const QString& value) {
    finish(value);
}

AddToPlaylistSheetModel::AddToPlaylistSheetModel(const QList<Playlist>& playlists, QObject* parent)
    : LibraryDialogModel(parent) {
    // Carries the same keys as the playlist rows, with empty texts, so the view can read any row
    // in the same way.
    rows_.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("new")},
                             {QStringLiteral("id"), QString()},
                             {QStringLiteral("icon"), QStringLiteral("add")},
                             {QStringLiteral("title"), QStringLiteral("Nouvelle playlist")},
                             {QStringLiteral("subtitle"), QString()}});
    for (const Playlist& playlist : playlists) {
        // Always the plural here, one track included.
        rows_.append(
            QVariantMap{{QStringLiteral("kind"), QStringLiteral("playlist")},
                        {QStringLiteral("id"), playlist.id()},
                        {QStringLiteral("icon"), QStringLiteral("queue_music")},
                        {QStringLiteral("title"), playlist.name()},
                        {QStringLiteral("subtitle"),
                         QString::number(playlist.trackCount()) + QStringLiteral(" pistes")}});
    }
}

void AddToPlaylistSheetModel::choose(int row) {
    // An index outside the list gives no answer, so finish() isn't called and the wait goes on.
    if (row < 0 || row >= rows_.size()) {
        return;
    }
    // Row 0 is the "new" row, so playlists are shifted by one: with three playlists the valid rows
    // are 0 to 3, and row 2 is the second playlist.
    const QVariantMap chosen = rows_.at(row).toMap();
    finish(QVariantMap{{QStringLiteral("kind"), chosen.value(QStringLiteral("kind"))},
                       {QStringLiteral("id"), chosen.value(QStringLiteral("id"))}});
}

}  // namespace vorelune
