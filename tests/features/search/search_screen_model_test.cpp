/*
 * Tests the search screen's model: how typed text becomes a query after a pause, what it shows for
 * results, blanks and failures, and how the focus shortcut reaches it. Overrides replace the
 * search provider for each text used, so no network is involved and `searches` counts how often
 * each text was looked up. The delay runs on the virtual clock, which type() advances after
 * setting the field. The container outlives the model, so a test can close the screen, open it
 * again and see what was kept.
 */
#include "features/search/presentation/search_screen_model.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <QSignalSpy>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/api/api_exception.h"
#include "core/di/container.h"
#include "core/navigation/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "features/search/providers/search_focus.h"
#include "features/search/providers/search_tracks_provider.h"
#include "support/async.h"

namespace vorelune::test {
namespace {

using namespace std::chrono_literals;

Track track(const QString& id) {
    return Track(Track::Fields{.id = id, .title = QStringLiteral("Titre ") + id});
}

// Completes without suspending, so results are there as soon as the clock step that started the
// search returns. The list is taken by value because a coroutine keeps its parameters in its own
// frame.
QCoro::Task<QList<Track>> answer(QList<Track> tracks) {
    co_return tracks;
}

// The co_return is never reached, but it makes this a coroutine. The exception is therefore held
// in the task and met when it is awaited, instead of being thrown at the caller.
QCoro::Task<QList<Track>> failure() {
    throw NetworkException(QStringLiteral("down"));
    co_return QList<Track>{};
}

// The search screen over a virtual clock; every query a test types has its
// own scripted result, and each search made is counted.
class SearchScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        std::vector<di::Override> overrides{
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))};
        // "ab" answers with the tracks ab1 and ab2, and the blank text with none. A text that a
        // new test leaves in the field long enough to be searched needs an entry here, or the real
        // provider would run.
        for (const QString& query :
             {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"),
              QStringLiteral("ac"), QStringLiteral("   ")}) {
            overrides.push_back(
                scripted(query, query.trimmed().isEmpty()
                                    ? QList<Track>{}
                                    : QList<Track>{track(query + "1"), track(query + "2")}));
        }
        // "x" is the one text whose search fails.
        overrides.push_back(
            di::overrideWith(searchTracksProvider(QStringLiteral("x")), [this](di::Ref&) {
                ++searches[QStringLiteral("x")];
                return failure();
            }));
        container = std::make_unique<di::Container>(std::move(overrides));
        router = buildAppRouter(false);
        router->go(QStringLiteral("/search"));
    }
    void TearDown() override {
        // The model refers to the container through its PageContext, so it goes first.
        model.reset();
        container.reset();
    }

    di::Override scripted(const QString& query, QList<Track> result) {
        // The count rises when the provider's body runs, not when its value is read, so reading a
        // value already held is not counted. Query and result are captured by copy because they
        // must outlast the loop in SetUp.
        return di::overrideWith(searchTracksProvider(query), [this, query, result](di::Ref&) {
            ++searches[query];
            return answer(result);
        });
    }

    // The returned reference is good until the model is reset or open() is called again.
    SearchScreenModel& open() {
        model = std::make_unique<SearchScreenModel>(
            PageContext{*container, router, {}, QStringLiteral("/search")});
        return *model;
    }

    // The wait comes after the text: type("ab", 299ms) leaves "ab" in the field for 299 ms before
    // the next step.
    void type(const QString& text, std::chrono::milliseconds thenWait) {
        model->setFieldText(text);
        clock->advance(thenWait);
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<SearchScreenModel> model;
    // Comparing the whole map also catches a search for a text that was not expected.
    QMap<QString, int> searches;
};

TEST_F(SearchScreenTest, OpensOnThePromptWithoutSearching) {
    SearchScreenModel& screen = open();
    EXPECT_FALSE(screen.hasQuery());
    EXPECT_EQ(screen.promptText(), QStringLiteral("Entrez un terme pour rechercher"));
    EXPECT_EQ(screen.hint(), QStringLiteral("Rechercher une piste…"));
    EXPECT_TRUE(searches.isEmpty());
}

TEST_F(SearchScreenTest, TypingQuicklySearchesOnceForTheLastText) {
    open();
    // The texts are set at 0, 200 and 499 ms, and the clock stops at 798 ms. The checks due at 300
    // and 500 ms each find a newer text in the field and do nothing.
    type(QStringLiteral("a"), 200ms);
    type(QStringLiteral("ab"), 299ms);
    type(QStringLiteral("abc"), 299ms);
    EXPECT_EQ(model->query(), QString());
    EXPECT_TRUE(searches.isEmpty());

    // At 799 ms "abc" has stood for the full 300 ms.
    clock->advance(1ms);
    EXPECT_EQ(model->query(), QStringLiteral("abc"));
    // One more second shows that no late check searches again.
    clock->advance(1s);
    EXPECT_EQ(searches, (QMap<QString, int>{{QStringLiteral("abc"), 1}}));
    ASSERT_TRUE(model->results()->hasData());
    EXPECT_EQ(model->tracks()->count(), 2);
    EXPECT_TRUE(model->hasQuery());
}

TEST_F(SearchScreenTest, ATextChangedAndBackWithinTheDelayIsSearchedOnce) {
    open();
    type(QStringLiteral("ab"), 100ms);
    type(QStringLiteral("ac"), 100ms);
    // Set at 200 ms, with the clock then moving to 300 ms, when the check of the first "ab" falls
    // due.
    type(QStringLiteral("ab"), 100ms);
    // The check of the first "ab" finds the field holding "ab" again.
    EXPECT_EQ(model->query(), QStringLiteral("ab"));
    // The checks from 100 and 200 ms are still to come. The first finds "ac" gone from the field;
    // the second finds "ab", which is already the query, so no second search is made.
    clock->advance(1s);
    EXPECT_EQ(model->query(), QStringLiteral("ab"));
    EXPECT_EQ(searches, (QMap<QString, int>{{QStringLiteral("ab"), 1}}));
}

// Three spaces are not an empty query: the prompt gives way to the text for no result.
TEST_F(SearchScreenTest, BlanksAreAQueryWithNoResult) {
    open();
    type(QStringLiteral("   "), 300ms);
    EXPECT_TRUE(model->hasQuery());
    EXPECT_TRUE(model->emptyResult());
    EXPECT_EQ(model->noResultText(), QStringLiteral("Aucun résultat"));
}

TEST_F(SearchScreenTest, AFailureIsShownWithItsMessageAndTheNextTextSearchesAgain) {
    open();
    type(QStringLiteral("x"), 300ms);
    ASSERT_TRUE(model->results()->hasError());
    EXPECT_FALSE(model->results()->errorMessage().isEmpty());
    // A failure must not also read as a search that found nothing.
    EXPECT_FALSE(model->emptyResult());

    type(QStringLiteral("a"), 300ms);
    EXPECT_TRUE(model->results()->hasData());
    EXPECT_EQ(model->tracks()->count(), 2);
}

TEST_F(SearchScreenTest, ClearEmptiesTheFieldAndTheQueryAtOnce) {
    open();
    type(QStringLiteral("abc"), 300ms);
    ASSERT_TRUE(model->hasQuery());

    // The clock is not advanced after this, so the query has to empty without the typing delay.
    model->clear();
    EXPECT_EQ(model->fieldText(), QString());
    EXPECT_FALSE(model->hasQuery());
    EXPECT_EQ(model->tracks()->count(), 0);
    // A check still pending finds the field changed.
    type(QStringLiteral("a"), 100ms);
    // The check for "a" is due 200 ms later; by then the field is empty, and the query must stay
    // empty as well.
    model->clear();
    clock->advance(1s);
    EXPECT_FALSE(model->hasQuery());
}

TEST_F(SearchScreenTest, TheQueryOutlivesTheScreenWhileTheFieldStartsEmpty) {
    open();
    type(QStringLiteral("abc"), 300ms);
    // A text typed just before leaving is never searched.
    model->setFieldText(QStringLiteral("ab"));
    // Destroyed before the check of "ab" is due, so the second that follows must start no search
    // for it.
    model.reset();
    clock->advance(1s);

    SearchScreenModel& again = open();
    EXPECT_EQ(again.fieldText(), QString());
    // The query is kept in the container and the typed text in the model, so a new model shows the
    // old results beneath an empty field.
    EXPECT_EQ(again.query(), QStringLiteral("abc"));
    EXPECT_TRUE(again.hasQuery());
    EXPECT_EQ(again.tracks()->count(), 2);
    // value() is used because operator[] would add an entry to the map.
    EXPECT_EQ(searches.value(QStringLiteral("ab")), 0);
}

TEST_F(SearchScreenTest, TheSearchShortcutFocusesTheFieldOnceWhetherShownOrNot) {
    auto requests = container->read(searchFocusProvider);
    // Asked before the screen exists: the new screen's field takes it, once.
    requests->request();
    SearchScreenModel& screen = open();
    EXPECT_TRUE(screen.takeFocusRequest());
    EXPECT_FALSE(screen.takeFocusRequest());

    // Asked while it is shown: it is told at once.
    QSignalSpy asked(&screen, &SearchScreenModel::focusFieldRequested);
    requests->request();
    EXPECT_EQ(asked.count(), 1);
    // The signal does not use the request up; it still waits to be taken, and can be taken once.
    EXPECT_TRUE(screen.takeFocusRequest());
    EXPECT_FALSE(screen.takeFocusRequest());
}

}  // namespace
}  // namespace vorelune::test
