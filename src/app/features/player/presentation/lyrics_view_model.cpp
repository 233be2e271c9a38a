#include "features/player/presentation/lyrics_view_model.h"

#include <algorithm>

#include "core/audio/now_playing_providers.h"
#include "core/di/container.h"
#include "features/player/providers/track_lyrics_provider.h"

namespace vorelune {

using Ms = std::chrono::milliseconds;

void LyricsLineModel::setLines(QList<LyricLine> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    active_ = -1;
    endResetModel();
}

void LyricsLineModel::setActive(qsizetype index) {
    if (index == active_) {
        return;
    }
    const qsizetype previous = active_;
    active_ = index;
    announce(previous);
    announce(active_);
}

void LyricsLineModel::announce(qsizetype row) {
    if (row < 0 || row >= lines_.size()) {
        return;
    }
    const QModelIndex at = index(static_cast<int>(row));
    Q_EMIT dataChanged(at, at, {ActiveRole});
}

int LyricsLineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LyricsLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= lines_.size()) {
        return {};
    }
    switch (role) {
        case TextRole:
            return lines_[index.row()].text;
        case ActiveRole:
            return index.row() == active_;
        default:
            return {};
    }
}

QHash<int, QByteArray> LyricsLineModel::roleNames() const {
    return {{TextRole, "line"}, {ActiveRole, "active"}};
}

LyricsViewModel::LyricsViewModel(di::Container& container, QString trackId, Visibility visibility,
                                 QObject* parent)
    : QObject(parent),
      container_(container),
      trackId_(std::move(trackId)),
      shown_(visibility == Visibility::shown),
      lyricsWatcher_(container),
      positionWatcher_(container) {
    if (shown_) {
        watchLyrics();
    }
}

LyricsViewModel::~LyricsViewModel() = default;

void LyricsViewModel::setTrackId(const QString& trackId) {
    if (trackId == trackId_) {
        return;
    }
    lyricsWatcher_.clear();
    watchingLyrics_ = false;
    followPosition(false);
    trackId_ = trackId;
    lines_.setLines({});
    setContent(Unavailable);
    // A new track always starts from the progress indicator, even when its
    // lyrics are already at hand: the list then starts again from the top.
    state_.setLoading();
    state_.setRefreshing(false);
    Q_EMIT trackIdChanged();
    if (shown_) {
        watchLyrics();
    }
}

void LyricsViewModel::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    if (!shown_) {
        // The lyrics stay watched, so showing them again fetches nothing.
        followPosition(false);
    } else if (!watchingLyrics_) {
        watchLyrics();
    } else {
        followPosition(content_ == Synced && state_.hasData());
    }
    Q_EMIT shownChanged();
}

void LyricsViewModel::watchLyrics() {
    watchingLyrics_ = true;
    lyricsWatcher_.watch(trackLyricsProvider(trackId_),
                         [this](const di::AsyncValue<TrackLyrics>& value) { showLyrics(value); });
}

void LyricsViewModel::showLyrics(const di::AsyncValue<TrackLyrics>& value) {
    using Shown = const TrackLyrics*;
    const Shown shown = value.when([]() -> Shown { return nullptr; },
                                   [](std::exception_ptr) -> Shown { return nullptr; },
                                   [](const TrackLyrics& lyrics) -> Shown { return &lyrics; });
    if (!shown) {
        // Loading or failed: no list, so no position to follow.
        followPosition(false);
    } else {
        QList<LyricLine> lines = shown->hasLyrics() ? shown->lines() : QList<LyricLine>{};
        Content content = Unavailable;
        if (!lines.isEmpty()) {
            content = shown->synced() ? Synced : Plain;
        }
        // The same lyrics again (a refresh) keep their rows and active line.
        if (content != content_ || lines != lines_.lines()) {
            followPosition(false);
            lines_.setLines(std::move(lines));
            setContent(content);
        }
        followPosition(content == Synced && shown_);
    }
    // The content is settled before the state says "data", so the view is
    // built once, with what it shows.
    state_.set(value, [this](const TrackLyrics&) { return static_cast<int>(content_); });
}

void LyricsViewModel::setContent(Content content) {
    if (content == content_) {
        return;
    }
    content_ = content;
    Q_EMIT contentChanged();
}

void LyricsViewModel::followPosition(bool follow) {
    if (!follow) {
        positionWatcher_.clear();
        following_ = false;
        setActiveIndex(-1);
        return;
    }
    if (following_) {
        return;
    }
    following_ = true;
    // The player's position arrives up to every 16 ms while playing; each one
    // costs a scan here, and the view hears of it only when the line changes.
    positionWatcher_.watch(
        playbackPositionProvider,
        [this](const di::AsyncValue<Ms>& value) {
            const Ms* position = value.valueOrNull();
            showPosition(position ? *position : Ms{0});
        },
        [this](std::exception_ptr) { showPosition(Ms{0}); });
}

void LyricsViewModel::showPosition(Ms position) {
    setActiveIndex(activeLyricIndex(lines_.lines(), position));
}

void LyricsViewModel::setActiveIndex(qsizetype index) {
    if (index == activeIndex_) {
        return;
    }
    activeIndex_ = index;
    lines_.setActive(index);
    Q_EMIT activeIndexChanged();
}

void LyricsViewModel::retry() {
    container_.invalidate(trackLyricsProvider(trackId_));
}

double LyricsViewModel::scrollOffsetFor(int index, double maxOffset) {
    if (index < 0) {
        return -1;
    }
    return std::clamp(index * kLineExtent - kActiveLineInset, 0.0, std::max(0.0, maxOffset));
}

}  // namespace vorelune
