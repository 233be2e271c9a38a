/*
 * Carries typed text to a list of matching tracks. setFieldText() schedules a check, a check that
 * still matches the field calls setQuery(), and that writes the run-wide query state.
 * queryWatcher_ hands each new query to showQuery(), which replaces the watched search and refills
 * tracks_ and results_. play() and openMenu() then act on the rows held at that moment.
 */
#include "features/search/presentation/search_screen_model.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/di/state_provider.h"
#include "core/navigation/app_router.h"
#include "core/utils/clock_provider.h"
#include "features/library/providers/track_menu_launch.h"
#include "features/player/providers/play_tracks.h"
#include "features/search/providers/search_focus.h"
#include "features/search/providers/search_tracks_provider.h"

namespace vorelune {

namespace {

// The text being searched. Kept for the whole run: it outlives the screen.
const di::StateProvider<QString> _queryProvider{[](di::Ref&) { return QString(); },
                                                {.name = "_queryProvider"}};

}  // namespace

SearchScreenModel::SearchScreenModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      clock_(context.container.read(clockProvider)),
      queryWatcher_(context.container),
      searchWatcher_(context.container) {
    // emptyResult is computed from results_, so a change there has to be announced as
    // resultsChanged too.
    connect(&results_, &AsyncState::changed, this, &SearchScreenModel::resultsChanged);
    queryWatcher_.watch(_queryProvider, [this](const QString& query) { showQuery(query); });
    // The signal reaches only a screen that already exists; a request made earlier stays pending
    // until takeFocusRequest() collects it.
    focusRequests_ = context.container.read(searchFocusProvider);
    connect(focusRequests_.get(), &SearchFocusRequests::requested, this,
            &SearchScreenModel::focusFieldRequested);
}

bool SearchScreenModel::takeFocusRequest() {
    return focusRequests_->take();
}

SearchScreenModel::~SearchScreenModel() = default;

void SearchScreenModel::setFieldText(const QString& text) {
    if (text == fieldText_) {
        return;
    }
    fieldText_ = text;
    Q_EMIT fieldTextChanged();
    // Checks that have run are dropped here, so the list does not grow with every keystroke.
    std::erase_if(checks_, [](const Timer& timer) { return !timer.isActive(); });
    // The query follows only a text that stayed put for the whole delay.
    checks_.push_back(clock_->singleShot(kDebounce, [this, text] {
        // With "a" typed at 0 ms and "ab" at 100 ms, the check at 300 ms finds "ab" and does
        // nothing; the one at 400 ms sets the query.
        if (fieldText_ == text) {
            setQuery(text);
        }
    }));
}

void SearchScreenModel::clear() {
    if (!fieldText_.isEmpty()) {
        fieldText_.clear();
        Q_EMIT fieldTextChanged();
    }
    // Done even when the field is already empty, since a reopened screen has an empty field over a
    // kept query.
    setQuery(QString());
}

void SearchScreenModel::setQuery(const QString& query) {
    if (container_.read(_queryProvider) == query) {
        return;
    }
    container_.read(_queryProvider.notifier()).setState(query);
}

void SearchScreenModel::showQuery(const QString& query) {
    // Qt treats null and empty strings as equal, so isNull() is what lets a first empty query
    // through. query_ is then stored as non-null "", and a repeated empty query counts as
    // unchanged.
    const bool changed = query != query_ || query_.isNull();
    query_ = query.isNull() ? QStringLiteral("") : query;
    if (!changed) {
        return;
    }
    // The previous text's results are let go (and dropped by the provider).
    searchWatcher_.clear();
    tracks_.setTracks({});
    results_.setLoading();
    if (!query_.isEmpty()) {
        searchWatcher_.watch(
            searchTracksProvider(query_), [this](const di::AsyncValue<QList<Track>>& value) {
                // The rows are set before results_, because emptyResult reads both: the other
                // order would briefly report no result for a search that found tracks.
                if (const QList<Track>* found = value.valueOrNull(); found && !value.hasError()) {
                    tracks_.setTracks(*found);
                }
                results_.set(value, [](const QList<Track>& found) {
                    return static_cast<int>(found.size());
                });
            });
    }
    Q_EMIT queryChanged();
    Q_EMIT resultsChanged();
}

void SearchScreenModel::play(int index) {
    const QList<Track>& shown = tracks_.tracks();
    if (index < 0 || index >= shown.size()) {
        return;
    }
    playTracks(container_, shown, index);
}

void SearchScreenModel::openMenu(int index, double x, double y) {
    const QList<Track>& shown = tracks_.tracks();
    if (index < 0 || index >= shown.size()) {
        return;
    }
    // The row plays the results it was shown with.
    const QList<Track> list = shown;
    // The menu may stay open while a new search replaces the rows; the copied list keeps `index`
    // pointing at the track that was clicked.
    openTrackMenu(
        container_, this, router_, shown.at(index),
        [this, list, index] { playTracks(container_, list, index); }, QPointF(x, y));
}

}  // namespace vorelune
