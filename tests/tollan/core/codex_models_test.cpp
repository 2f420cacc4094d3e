/*
 * Checks how the Codex model catalogue is read and how a run's model and effort are settled from
 * it. parse_models turns the JSON into an ordered list; fit_effort and pick_model then adjust a
 * request to such a list, and model_args turns the choice into command-line arguments.
 * refused_model works from the other end and takes the model's name out of an error text. An empty
 * list stands for an unknown catalogue.
 */
#include "tollan/core/codex_models.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quill::tollan {
namespace {

using Efforts = std::vector<std::string>;

// Lower priorities come first: -1 puts c before a with 5. A fraction, a missing value or a number
// beyond a signed 64-bit integer, such as 9223372036854775808 for h, sorts last in catalogue
// order. Hidden models and those without a slug are dropped.
TEST(CodexModels, CatalogueIsFilteredAndOrderedByPriority) {
    const auto models = parse_models(R"({"models":[
        {"slug":"a","display_name":"Model A","priority":5,"visibility":"list",
         "supported_reasoning_levels":[{"effort":"high"},{"effort":"turbo"},{"effort":"low"},{"nope":1}]},
        {"slug":"b","visibility":"list","priority":1.5},
        {"slug":"c","display_name":7,"priority":-1,"visibility":"list","supported_reasoning_levels":"high"},
        {"slug":"d","priority":0,"visibility":"hide"},
        {"display_name":"no slug","visibility":"list"},
        {"slug":"e","priority":99999999999999999999,"visibility":"list"},
        {"slug":"f","visibility":"list"},
        {"slug":"g","priority":18446744073709551615,"visibility":"list"},
        {"slug":"h","priority":9223372036854775808,"visibility":"list"}
    ]})");
    // The slug stands in for a missing or non-text name. Known efforts are put in rising order
    // with unknown ones after them, so high, turbo, low becomes low, high, turbo.
    const std::vector<CodexModel> expected{
        {.slug = "c", .name = "c", .efforts = {}},
        {.slug = "a", .name = "Model A", .efforts = {"low", "high", "turbo"}},
        {.slug = "b", .name = "b", .efforts = {}},
        {.slug = "e", .name = "e", .efforts = {}},
        {.slug = "f", .name = "f", .efforts = {}},
        {.slug = "g", .name = "g", .efforts = {}},
        {.slug = "h", .name = "h", .efforts = {}},
    };
    EXPECT_EQ(models, expected);
}

TEST(CodexModels, UnreadableCataloguesGiveNoModels) {
    for (const char* text : {"", "not json", "[]", R"({"models":{}})", R"({"data":[]})"}) {
        EXPECT_TRUE(parse_models(text).empty()) << text;
    }
}

TEST(CodexModels, EffortIsFittedToWhatTheModelSupports) {
    const std::vector<CodexModel> models{
        {.slug = "three", .name = "", .efforts = {"low", "medium", "high"}},
        {.slug = "upper", .name = "", .efforts = {"high", "xhigh"}},
        {.slug = "odd", .name = "", .efforts = {"high", "turbo"}},
        {.slug = "none", .name = "", .efforts = {}},
    };
    struct Case {
        const char* requested;
        std::optional<std::string> model;
        const char* expected;
    };
    // The rows fit one rule: the highest supported level not above the request, else the lowest.
    // With high and turbo on offer, medium gives turbo and max gives high, so turbo ranks below
    // the known levels here. An unknown request, or a model without known efforts, leaves the
    // request as it is.
    const Case cases[] = {
        {"xhigh", "three", "high"},     {"medium", "three", "medium"}, {"minimal", "three", "low"},
        {"low", "upper", "high"},       {"ultra", "upper", "xhigh"},   {"medium", "odd", "turbo"},
        {"max", "odd", "high"},         {"turbo", "three", "turbo"},   {"high", "missing", "high"},
        {"high", std::nullopt, "high"}, {"high", "none", "high"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_effort(c.requested, c.model, models), c.expected)
            << c.requested << " for " << c.model.value_or("(none)");
    }
}

TEST(CodexModels, PickedModelExistsWhenTheListIsKnown) {
    const std::vector<CodexModel> models{{.slug = "first", .name = "", .efforts = {}},
                                         {.slug = "second", .name = "", .efforts = {}}};
    EXPECT_EQ(pick_model("second", models), "second");
    EXPECT_EQ(pick_model("gone", models), "first");
    EXPECT_EQ(pick_model("", models), "first");
    EXPECT_EQ(pick_model(std::nullopt, models), "first");
    // Without a list there is nothing to check against, so a named model is kept and an empty name
    // becomes no model.
    EXPECT_EQ(pick_model("gone", {}), "gone");
    EXPECT_EQ(pick_model("", {}), std::nullopt);
    EXPECT_EQ(pick_model(std::nullopt, {}), std::nullopt);
}

TEST(CodexModels, ModelArgumentsAndRefusedModel) {
    EXPECT_EQ(model_args("gpt-x"), (Efforts{"-m", "gpt-x"}));
    EXPECT_TRUE(model_args("").empty());
    EXPECT_TRUE(model_args(std::nullopt).empty());

    // The name is read after "The '" up to the next quote or the end of the text. If none is
    // quoted, the requested model is used, and a text without the "not supported" phrase gives
    // nothing even when it quotes a name.
    EXPECT_EQ(refused_model("error: The 'gpt-old' model is not supported when using Codex", "asked"), "gpt-old");
    EXPECT_EQ(refused_model("the model is not supported. The 'tail", std::nullopt), "tail");
    EXPECT_EQ(refused_model("400: model is not supported", "asked"), "asked");
    EXPECT_EQ(refused_model("400: model is not supported. The ''", std::nullopt), std::nullopt);
    EXPECT_EQ(refused_model("rate limited. The 'gpt-old' model", "asked"), std::nullopt);
}

}  // namespace
}  // namespace quill::tollan
