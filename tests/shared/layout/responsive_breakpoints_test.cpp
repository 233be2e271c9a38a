/*
 * Pins the width and orientation rules that pick the navigation layout, using one table of window
 * sizes. The rail shows at desktop width (from 1100), or in landscape from 720 wide; elsewhere it
 * does not. Rows sit in pairs on both sides of a threshold, such as 719 and 720, to catch an
 * off-by-one.
 */
#include "shared/layout/responsive_breakpoints.h"

#include <gtest/gtest.h>

namespace vorelune {
namespace {

TEST(ResponsiveBreakpointsTest, NavigationFollowsWidthAndOrientation) {
    struct Case {
        double width;
        double height;
        bool desktop;
        bool landscape;
        bool rail;
        bool extended;
    };
    const Case cases[] = {
        {1000, 700, false, true, true, false},  // compact rail
        {1080, 800, false, true, true, true},   // extended rail from 1080
        {1079, 800, false, true, true, false},
        {700, 500, false, true, false, false},  // landscape but too narrow
        {720, 500, false, true, true, false},
        {719, 500, false, true, false, false},
        {800, 1000, false, false, false, false},  // portrait: bottom bar
        {900, 900, false, false, false, false},   // square is not landscape
        {1100, 1400, true, false, true, true},    // desktop width, whatever the height
        {1099, 1400, false, false, false, true},
        {1300, 900, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(ResponsiveBreakpoints::isDesktopWidth(c.width), c.desktop);
        EXPECT_EQ(ResponsiveBreakpoints::isLandscapeSize(c.width, c.height), c.landscape);
        EXPECT_EQ(ResponsiveBreakpoints::useRailNavigationFor(c.width, c.height), c.rail);
        // The extended flag looks at width alone: 1099x1400 is extended although no rail is shown
        // there, so it has meaning just where the rail is used.
        EXPECT_EQ(ResponsiveBreakpoints::isRailExtendedWidth(c.width), c.extended);
    }
}

}  // namespace
}  // namespace vorelune
