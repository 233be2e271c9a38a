/*
 * Checks how a BootstrapConfig is read from JSON, written back, compared, hashed and copied. A
 * missing or null member takes its default, while a member of another type is an error that names
 * its key. Equality looks at the content of the two maps in depth, and the hash has to follow it,
 * because configs are also kept in an unordered set.
 */
#include "core/models/bootstrap_config.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "core/models/record_format_error.h"

namespace vorelune {
namespace {

TEST(BootstrapConfigTest, ReadsTheDocumentWithDefaults) {
    const Json capabilities = {{"rift", true}, {"limits", {{"upload_mb", 20}}}};
    const Json endpoints = {{"stream", "/api/stream"}};
    const struct {
        const char* name;
        Json document;
        // Null members give the same result as missing ones, and the unknown "theme" is ignored.
        // An empty version text counts as given and is not replaced by "1".
        BootstrapConfig expected;
    } cases[] = {
        {"empty document", Json::object(), BootstrapConfig::defaults()},
        {"null members",
         {{"capabilities", nullptr}, {"endpoints", nullptr}, {"api_version", nullptr}},
         BootstrapConfig::defaults()},
        {"every member",
         {{"capabilities", capabilities},
          {"endpoints", endpoints},
          {"api_version", "2"},
          {"theme", {{"gold", "#67D7F0"}}}},
         BootstrapConfig(capabilities, endpoints, "2")},
        {"empty version text is kept",
         {{"api_version", ""}},
         BootstrapConfig(Json::object(), Json::object(), "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BootstrapConfig::fromJson(c.document), c.expected);
    }
    // The maps of a default config are empty objects and not null, so they can be searched without
    // a check first.
    const BootstrapConfig defaults;
    EXPECT_EQ(defaults.apiVersion(), "1");
    EXPECT_TRUE(defaults.capabilities().is_object() && defaults.capabilities().empty());
    EXPECT_TRUE(defaults.endpoints().is_object() && defaults.endpoints().empty());
}

TEST(BootstrapConfigTest, MembersOfAnotherTypeAreTypeErrors) {
    const struct {
        // False, 0 and an empty array are errors as well: null alone counts as not given. The
        // number 2 is not converted to the text "2" either.
        Json document;
        const char* field;
    } cases[] = {
        {{{"api_version", 2}}, "api_version"},
        {{{"api_version", 2.5}}, "api_version"},
        {{{"api_version", Json::array({"2"})}}, "api_version"},
        {{{"capabilities", Json::array()}}, "capabilities"},
        {{{"capabilities", "all"}}, "capabilities"},
        {{{"endpoints", false}}, "endpoints"},
        {{{"endpoints", 0}}, "endpoints"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.dump());
        try {
            BootstrapConfig::fromJson(c.document);
            ADD_FAILURE() << "read without error";
        } catch (const RecordFormatError& error) {
            EXPECT_EQ(error.field(), c.field);
        }
    }
    // A document that is no object at all is a format error too.
    EXPECT_THROW(BootstrapConfig::fromJson(Json::array()), RecordFormatError);
    // Wrong arguments from code raise std::invalid_argument, while wrong data read from a document
    // raises RecordFormatError.
    EXPECT_THROW(BootstrapConfig(Json::array(), Json::object(), "1"), std::invalid_argument);
    // A JSON null passed to copyWith is a given value of the wrong type, not the same as nullopt,
    // which keeps the old map.
    EXPECT_THROW(BootstrapConfig::defaults().copyWith(std::nullopt, Json(nullptr)),
                 std::invalid_argument);
}

// The three members in their order; the maps as held, which (read into maps)
// is the order of their keys, not the server's.
TEST(BootstrapConfigTest, WritesTheDocumentInOrder) {
    // "b" is given before "a" but written after it, as the map sorts its keys. The three outer
    // members are not sorted, since api_version would then come first.
    const BootstrapConfig config({{"b", 1}, {"a", {{"z", nullptr}}}}, {{"home", "/h"}}, "3");
    EXPECT_EQ(config.toJson().dump(),
              R"({"capabilities":{"a":{"z":null},"b":1},"endpoints":{"home":"/h"},)"
              R"("api_version":"3"})");
    // What is written can be read back to an equal config, including the null nested inside
    // capabilities.
    EXPECT_EQ(BootstrapConfig::fromJson(config.toJson()), config);
    EXPECT_EQ(config.toString(),
              R"(BootstrapConfig(capabilities: {"a":{"z":null},"b":1}, endpoints: {"home":"/h"}, )"
              R"(apiVersion: 3))");
}

TEST(BootstrapConfigTest, EqualityIsDeepAndHashAgrees) {
    const BootstrapConfig base({{"a", 1}, {"b", {{"x", Json::array({1, 2})}, {"y", "t"}}}},
                               {{"e", true}}, "1");
    // Equal to base: member order, and 1 written as 1.0 or unsigned.
    const BootstrapConfig equal[] = {
        BootstrapConfig({{"b", {{"y", "t"}, {"x", Json::array({1, 2})}}}, {"a", 1}}, {{"e", true}},
                        "1"),
        BootstrapConfig({{"a", 1.0}, {"b", {{"x", Json::array({1u, 2.0})}, {"y", "t"}}}},
                        {{"e", true}}, "1"),
    };
    // Each entry changes one thing against base, such as the order inside an array, the case of a
    // letter, or the number 1 turned into the text "1".
    const BootstrapConfig different[] = {
        base.copyWith(Json{{"a", 1}, {"b", {{"x", Json::array({2, 1})}, {"y", "t"}}}}),
        base.copyWith(Json{{"a", 1}, {"b", {{"x", Json::array({1, 2})}, {"y", "T"}}}}),
        base.copyWith(Json{{"a", 1}}),
        base.copyWith(Json{{"a", -1}, {"b", {{"x", Json::array({1, 2})}, {"y", "t"}}}}),
        base.copyWith(Json{{"a", "1"}, {"b", {{"x", Json::array({1, 2})}, {"y", "t"}}}}),
        base.copyWith(std::nullopt, Json{{"e", false}}),
        base.copyWith(std::nullopt, Json::object()),
        base.copyWith(std::nullopt, std::nullopt, "2"),
        // The two maps are not interchangeable.
        BootstrapConfig({{"e", true}}, base.capabilities(), "1"),
    };
    for (const auto& config : equal) {
        EXPECT_EQ(config, base) << config;
        EXPECT_EQ(qHash(config), qHash(base)) << config;
    }
    // Starts with base, so the final size also proves that the nine different configs are distinct
    // from one another: 9 + 1 = 10.
    std::unordered_set<BootstrapConfig> set{base};
    for (const auto& config : different) {
        EXPECT_NE(config, base) << config;
        set.insert(config);
    }
    EXPECT_EQ(set.size(), std::size(different) + 1);
    // Finds base through a config that was built in another member order, which needs hash and
    // equality to agree.
    EXPECT_EQ(set.count(equal[0]), 1u);
}

TEST(BootstrapConfigTest, CopyWithKeepsWhatIsNotGiven) {
    const BootstrapConfig base({{"a", 1}}, {{"e", "/e"}}, "1");
    // nullopt skips a member, so the version can be changed without repeating the maps.
    const BootstrapConfig copy = base.copyWith(std::nullopt, std::nullopt, "2");
    EXPECT_EQ(copy.capabilities(), base.capabilities());
    EXPECT_EQ(copy.endpoints(), base.endpoints());
    EXPECT_EQ(copy.apiVersion(), "2");
    // The copy is a separate value: base keeps its "1".
    EXPECT_EQ(base.apiVersion(), "1");
    EXPECT_EQ(base.copyWith(), base);
}

}  // namespace
}  // namespace vorelune
