/*
 * Checks the list of screens against the rules that tie it to the route tree. Screens are added
 * one at a time, and a clash of route name or tab is refused at once. Whether paths, routes and
 * tabs agree with the tree is reported later by mismatches, as readable text. The helpers build
 * minimal screens and a four-route tree for this.
 */
#include "core/navigation/screen_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorelune {
namespace {

// The page factory returns a bare QObject, as these tests compare just the registration data.
ScreenRegistration screen(const char* name, const char* path, std::optional<ShellTab> tab = {}) {
    return {QString::fromLatin1(name), QString::fromLatin1(path), QStringLiteral("View"),
            [](const PageContext&) { return std::make_unique<QObject>(); }, std::move(tab)};
}

ShellTab tab(int index) {
    return {index, QStringLiteral("T%1").arg(index), QStringLiteral("icon")};
}

// "/" outside the shell, then a shell route with a nested child.
RouteTable smallTree() {
    RouteTable table;
    table.before = {{QStringLiteral("/"), QStringLiteral("start"), {}}};
    table.shell = {{QStringLiteral("/a"),
                    QStringLiteral("a"),
                    {{QStringLiteral("b/:id"), QStringLiteral("b"), {}}}},
                   {QStringLiteral("/c"), QStringLiteral("c"), {}}};
    return table;
}

TEST(ScreenRegistryTest, RefusesATakenRouteNameOrTabAndKeepsTheFirst) {
    ScreenRegistry registry;
    registry.add(screen("a", "/a", tab(0)));
    EXPECT_THROW(registry.add(screen("a", "/other")), std::logic_error);
    EXPECT_THROW(registry.add(screen("c", "/c", tab(0))), std::logic_error);
    // Both refused screens left nothing behind: the second "a" did not overwrite the first path,
    // and "c" failed on its tab although its name was free.
    ASSERT_EQ(registry.screens().size(), 1u);
    EXPECT_EQ(registry.find(QStringLiteral("a"))->path, QStringLiteral("/a"));
    EXPECT_EQ(registry.find(QStringLiteral("c")), nullptr);
}

TEST(ScreenRegistryTest, ShellTabsComeByIndexWhateverTheRegistrationOrder) {
    ScreenRegistry registry;
    registry.add(screen("c", "/c", tab(1)));
    registry.add(screen("b", "/a/b/:id"));
    registry.add(screen("a", "/a", tab(0)));
    QStringList names;
    for (const ScreenRegistration* s : registry.shellTabs()) {
        names.append(s->routeName);
    }
    EXPECT_EQ(names, (QStringList{"a", "c"}));
}

TEST(ScreenRegistryTest, ReportsEveryDisagreementWithTheRouteTree) {
    struct Case {
        const char* what;
        std::vector<ScreenRegistration> screens;
        QStringList problems;
    };
    // The order matters, because the cases below replace a screen by its position: 0 is start, 1
    // is a, 2 is b and 3 is c.
    const std::vector<ScreenRegistration> complete = {
        screen("start", "/"), screen("a", "/a", tab(0)), screen("b", "/a/b/:id"),
        screen("c", "/c", tab(1))};
    // Works on a copy, so each case differs from the complete set in exactly one screen.
    auto with = [&complete](int replaced, ScreenRegistration other) {
        auto out = complete;
        out[static_cast<std::size_t>(replaced)] = std::move(other);
        return out;
    };
    // Renaming b to z yields two messages, the screen without a route first, then the route left
    // without a screen. With tabs 0 and 2, the message names 2, the first index after the gap.
    const Case cases[] = {
        {"all agree", complete, {}},
        {"a child's path is its parent's plus its own",
         with(2, screen("b", "/b/:id")),
         {"screen b: path /b/:id, the route's is /a/b/:id"}},
        {"a screen for no route",
         with(2, screen("z", "/a/b/:id")),
         {"screen z: no such route", "route b (/a/b/:id): no screen"}},
        {"a tab outside the shell",
         with(0, screen("start", "/", tab(2))),
         {"screen start: a tab on a route outside the shell"}},
        {"tabs with a gap",
         with(3, screen("c", "/c", tab(2))),
         {"shell tab 2 of screen c: tabs must be numbered from 0 without gaps"}},
    };
    for (const auto& c : cases) {
        ScreenRegistry registry;
        for (const auto& s : c.screens) {
            registry.add(s);
        }
        EXPECT_EQ(registry.mismatches(smallTree()), c.problems) << c.what;
    }
}

}  // namespace
}  // namespace vorelune
