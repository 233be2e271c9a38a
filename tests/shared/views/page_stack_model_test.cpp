/*
 * Follows the phases of pages through pushes, pops and replacements of a page stack. Each test
 * gives sync the wanted list of keyed pages, bottom first, reads back keys and phases, and reports
 * the end of an animation with transitionFinished. Between those two calls the model can hold more
 * pages than the list it was given, because a page that is leaving, or still showing under an
 * entering one, stays until the transition ends. QPointers tell when the view models die.
 */
#include "shared/views/page_stack_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

namespace vorelune {
namespace {

using Phase = PageStackModel::Phase;

// Builds pages whose view models are plain objects named after their key, and
// counts how many were made.
struct Pages {
    int made = 0;

    // Each page carries a factory, and made counts the factories that ran, not the pages
    // described. The factories capture this object, so it has to stay alive as long as the model
    // may call one.
    std::vector<PageStackModel::Page> operator()(std::initializer_list<quint64> keys) {
        std::vector<PageStackModel::Page> out;
        for (quint64 key : keys) {
            out.push_back({key, QStringLiteral("/p%1").arg(key), [this, key] {
                               ++made;
                               auto model = std::make_unique<QObject>();
                               model->setObjectName(QString::number(key));
                               return PageStackModel::PageView{QStringLiteral("PlaceholderPage"),
                                                               std::move(model)};
                           }});
        }
        return out;
    }
};

// Phases in the order of the model's keys, bottom to top, so that one comparison covers the whole
// stack.
std::vector<Phase> phases(const PageStackModel& model) {
    std::vector<Phase> out;
    for (quint64 key : model.keys()) {
        out.push_back(model.phase(key));
    }
    return out;
}

// Carries out pending deleteLater calls, which otherwise wait for an event loop that these tests
// do not run. Without it a QPointer checked afterwards could still be set.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PageStackModelTest, PushEntersOverTheOldTopWhichIsHiddenOnceInPlace) {
    PageStackModel model(nullptr);
    Pages pages;
    model.sync(pages({1}));
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active}));  // the first page just shows

    model.sync(pages({1, 2}));
    EXPECT_EQ(model.keys(), (std::vector<quint64>{1, 2}));
    // Page 1 stays Active while 2 moves in, since it can still be seen; it turns Covered only when
    // the transition of 2 is reported.
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active, Phase::Entering}));
    model.transitionFinished(2);
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Covered, Phase::Active}));
    EXPECT_EQ(pages.made, 2);
    // Rows run in the order of the keys, so row 1 is key 2.
    EXPECT_EQ(model.data(model.index(1), PageStackModel::ViewUrlRole).toUrl(),
              QUrl(QStringLiteral("qrc:/qt/qml/Vorelune/PlaceholderPage.qml")));
}

TEST(PageStackModelTest, PopLeavesOnTopOfTheRevealedPageThenGoesWithItsViewModel) {
    PageStackModel model(nullptr);
    Pages pages;
    model.sync(pages({1}));
    model.sync(pages({1, 2}));
    model.transitionFinished(2);
    QPointer<QObject> second = model.viewModel(2);
    QPointer<QObject> first = model.viewModel(1);

    model.sync(pages({1}));
    // The popped page is still in the model although the list no longer has it: it leaves on top
    // of page 1 until its transition is reported.
    EXPECT_EQ(model.keys(), (std::vector<quint64>{1, 2}));
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active, Phase::Leaving}));
    model.transitionFinished(2);
    EXPECT_EQ(model.keys(), (std::vector<quint64>{1}));
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(model.viewModel(1), first.data());  // the page under it kept its view model
    // Two keys, two factory calls: revealing page 1 again did not build it anew.
    EXPECT_EQ(pages.made, 2);
}

TEST(PageStackModelTest, ReplacingTheStackKeepsTheOldTopVisibleUntilTheNewOneIsIn) {
    PageStackModel model(nullptr);
    Pages pages;
    model.sync(pages({1, 2, 3}));
    // An empty model takes several pages without any transition: the top is Active and those
    // beneath it are Covered at once.
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Covered, Phase::Covered, Phase::Active}));
    QPointer<QObject> bottom = model.viewModel(1);

    model.sync(pages({4}));
    // Pages 1 and 2 go at once; 3 stays visible under the entering page.
    EXPECT_EQ(model.keys(), (std::vector<quint64>{3, 4}));
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active, Phase::Entering}));
    flushDeletes();
    EXPECT_TRUE(bottom.isNull());
    model.transitionFinished(4);
    EXPECT_EQ(model.keys(), (std::vector<quint64>{4}));
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active}));
}

TEST(PageStackModelTest, SameTopLeavesARunningTransitionAlone) {
    PageStackModel model(nullptr);
    Pages pages;
    model.sync(pages({1}));
    model.sync(pages({1, 2}));
    model.sync(pages({1, 2}));  // another navigator changed: nothing here
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active, Phase::Entering}));
    model.sync(pages({1, 5, 2}));  // a page slid in underneath stays covered
    EXPECT_EQ(model.keys(), (std::vector<quint64>{1, 5, 2}));
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active, Phase::Covered, Phase::Entering}));
    // Five distinct mentions of pages 1, 2 and 5 across the calls built only three view models,
    // since a key already present keeps its own.
    EXPECT_EQ(pages.made, 3);
}

TEST(PageStackModelTest, ANewTopMidTransitionCutsTheOldOneShort) {
    PageStackModel model(nullptr);
    Pages pages;
    model.sync(pages({1}));
    model.sync(pages({2}));  // 1 retired, 2 entering
    model.sync(pages({3}));  // 1 goes at once, 2 is the one shown under 3
    EXPECT_EQ(model.keys(), (std::vector<quint64>{2, 3}));
    EXPECT_EQ(phases(model), (std::vector<Phase>{Phase::Active, Phase::Entering}));
    model.transitionFinished(2);  // late report for a page that is leaving: ignored
    EXPECT_EQ(model.keys(), (std::vector<quint64>{2, 3}));
    model.transitionFinished(3);
    EXPECT_EQ(model.keys(), (std::vector<quint64>{3}));
}

TEST(PageStackModelTest, DestroyingTheModelDeletesEveryViewModel) {
    // Declared outside the block so that they can be read once the model is destroyed; a QPointer
    // turns null when its object is deleted.
    QPointer<QObject> kept;
    QPointer<QObject> removed;
    {
        PageStackModel model(nullptr);
        Pages pages;
        model.sync(pages({1, 2}));
        kept = model.viewModel(1);
        removed = model.viewModel(2);
        model.sync(pages({1}));
        model.transitionFinished(2);
    }
    EXPECT_TRUE(kept.isNull());
    EXPECT_TRUE(removed.isNull());  // waiting for the event loop, deleted with the model
}

}  // namespace
}  // namespace vorelune
