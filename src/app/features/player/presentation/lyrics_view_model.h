#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>

#include "core/di/provider_watcher.h"
#include "core/models/lyrics.h"
#include "shared/views/async_state.h"

namespace vorelune {

namespace di {
class Container;
}

// The rows of a lyrics list: each line's text and whether it is the one being
// sung. Only the rows whose flag changes are announced, so a new active line
// restyles two rows and nothing else.
class LyricsLineModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by LyricsViewModel")

public:
    enum Role { TextRole = Qt::UserRole + 1, ActiveRole };

    explicit LyricsLineModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setLines(QList<LyricLine> lines);
    const QList<LyricLine>& lines() const { return lines_; }
    void setActive(qsizetype index);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void announce(qsizetype row);

    QList<LyricLine> lines_;
    qsizetype active_ = -1;
};

// The lyrics of one track as LyricsView.qml shows them: loading, the error
// view with its retry, "Paroles indisponibles pour ce titre.", or the lines
// (synchronised with the playback position, or plain).
class LyricsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player's view models")
    Q_PROPERTY(QString trackId READ trackId NOTIFY trackIdChanged)
    Q_PROPERTY(vorelune::AsyncState* state READ state CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(vorelune::LyricsLineModel* lines READ lines CONSTANT)
    // The line being sung, -1 before the first one or when nothing is synchronised.
    // Announced only when it changes.
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY activeIndexChanged)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)
    // Whether a view shows the lyrics now. Nothing is fetched before they are
    // first shown (the side panel's "Paroles" tab may never be opened), and
    // the position is followed only while they are.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    // What the data state shows.
    enum Content { Unavailable, Synced, Plain };
    Q_ENUM(Content)

    // Each line is taken as this tall when scrolling to it, and the active
    // line is placed this far below the top.
    static constexpr double kLineExtent = 60;
    static constexpr double kActiveLineInset = 80;

    enum class Visibility { shown, hidden };

    LyricsViewModel(di::Container& container, QString trackId,
                    Visibility visibility = Visibility::shown, QObject* parent = nullptr);
    ~LyricsViewModel() override;

    QString trackId() const { return trackId_; }
    // Shows the lyrics of another track: loading first, then its lines, with
    // no line active.
    void setTrackId(const QString& trackId);

    AsyncState* state() { return &state_; }
    Content content() const { return content_; }
    LyricsLineModel* lines() { return &lines_; }
    int activeIndex() const { return static_cast<int>(activeIndex_); }
    static QString unavailableText() {
        return QStringLiteral("Paroles indisponibles pour ce titre.");
    }
    bool shown() const { return shown_; }
    void setShown(bool shown);
    // True while the position is followed (a synchronised list is shown).
    bool followsPosition() const { return following_; }

    // The error view's retry: fetches the lyrics of this track again.
    Q_INVOKABLE void retry();
    // The scroll offset that brings line `index` into view in a list that
    // scrolls up to `maxOffset`, or -1 when there is nothing to scroll to.
    Q_INVOKABLE static double scrollOffsetFor(int index, double maxOffset);

Q_SIGNALS:
    void trackIdChanged();
    void contentChanged();
    void activeIndexChanged();
    void shownChanged();

private:
    void watchLyrics();
    void showLyrics(const di::AsyncValue<TrackLyrics>& value);
    void setContent(Content content);
    void followPosition(bool follow);
    void showPosition(std::chrono::milliseconds position);
    void setActiveIndex(qsizetype index);

    di::Container& container_;
    QString trackId_;
    AsyncState state_;
    LyricsLineModel lines_;
    Content content_ = Unavailable;
    qsizetype activeIndex_ = -1;
    bool following_ = false;
    bool shown_ = true;
    // The current track's lyrics are watched (from the first time they are shown).
    bool watchingLyrics_ = false;
    // The lyrics entry and the position are followed apart, so that the
    // position can be dropped when no synchronised list is shown.
    di::ProviderWatcher lyricsWatcher_;
    di::ProviderWatcher positionWatcher_;
};

}  // namespace vorelune
