#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/navigation/screen_registry.h"
#include "core/utils/clock.h"
#include "shared/views/async_state.h"
#include "shared/views/track_list_model.h"

namespace vorelune {

class AppRouter;
class SearchFocusRequests;

// The page of "/search": a search field in the app bar and the tracks that
// match what it held once typing paused for 300 ms. The searched text is
// kept for the whole run, so coming back shows the last results under an
// empty field. Its view is SearchScreen.qml.
class SearchScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY fieldTextChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY queryChanged)
    Q_PROPERTY(bool emptyResult READ emptyResult NOTIFY resultsChanged)
    Q_PROPERTY(vorelune::AsyncState* results READ results CONSTANT)
    Q_PROPERTY(vorelune::TrackListModel* tracks READ tracks CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString promptText READ promptText CONSTANT)
    Q_PROPERTY(QString noResultText READ noResultText CONSTANT)
    Q_PROPERTY(QString clearLabel READ clearLabel CONSTANT)

public:
    static constexpr Clock::Ms kDebounce{300};

    explicit SearchScreenModel(const PageContext& context, QObject* parent = nullptr);
    ~SearchScreenModel() override;

    QString fieldText() const { return fieldText_; }
    QString query() const { return query_; }
    bool hasQuery() const { return !query_.isEmpty(); }
    // The search ended with no track.
    bool emptyResult() const { return results_.hasData() && tracks_.count() == 0; }
    AsyncState* results() { return &results_; }
    TrackListModel* tracks() { return &tracks_; }

    static QString hint() { return QStringLiteral("Rechercher une piste…"); }
    static QString promptText() { return QStringLiteral("Entrez un terme pour rechercher"); }
    static QString noResultText() { return QStringLiteral("Aucun résultat"); }
    static QString clearLabel() { return QStringLiteral("Effacer la recherche"); }

    // The field's text changed (typing or pasting).
    Q_INVOKABLE void setFieldText(const QString& text);
    // The cross: empties the field and the search at once.
    Q_INVOKABLE void clear();
    // A tap on the result at `index`: plays the results from there.
    Q_INVOKABLE void play(int index);
    // A right click or long press on the result at `index`, at (x, y) in the
    // window.
    Q_INVOKABLE void openMenu(int index, double x, double y);
    // Whether the field should take the keyboard now (the search shortcut);
    // answering clears the request.
    Q_INVOKABLE bool takeFocusRequest();

Q_SIGNALS:
    void fieldTextChanged();
    void queryChanged();
    void resultsChanged();
    // The search shortcut while the screen is shown: see takeFocusRequest().
    void focusFieldRequested();

private:
    void setQuery(const QString& query);
    void showQuery(const QString& query);

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    std::shared_ptr<SearchFocusRequests> focusRequests_;
    std::shared_ptr<Clock> clock_;
    di::ProviderWatcher queryWatcher_;
    di::ProviderWatcher searchWatcher_;
    QString fieldText_;
    QString query_;
    AsyncState results_;
    TrackListModel tracks_;
    // Every check scheduled while the screen is shown; none is cancelled
    // before the screen goes.
    std::vector<Timer> checks_;
};

}  // namespace vorelune
