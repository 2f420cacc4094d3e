/*
 * Checks how the application's data folder is derived from XDG_DATA_HOME, HOME and the identifier.
 * The environment comes in as a lookup function, so the cases never touch the process's real
 * variables.
 */
#include "platform/shell/data_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace quill::shell {
namespace {

TEST(AppDataDir, FollowsTheXdgRules) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;  // empty: an error
    };
    // An empty or relative XDG_DATA_HOME counts as unset and falls back to .local/share under
    // HOME. With no absolute HOME either, as with "u", there is no folder to give and the result
    // is an error.
    const std::vector<Case> cases{
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/com.quillmere.vale"},
        {{{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.quillmere.vale"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.quillmere.vale"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.quillmere.vale"},
        {{}, ""},
        {{{"HOME", "u"}}, ""},
    };
    for (const auto& c : cases) {
        const auto dir = app_data_dir("com.quillmere.vale", [&](std::string_view name) -> std::optional<std::string> {
            if (auto found = c.env.find(std::string(name)); found != c.env.end()) return found->second;
            return std::nullopt;
        });
        if (c.expected.empty()) {
            EXPECT_FALSE(dir) << c.expected;
        } else {
            ASSERT_TRUE(dir) << dir.error();
            EXPECT_EQ(*dir, c.expected);
        }
    }
}

TEST(AppDataDir, RefusesAnIdentifierThatIsNotOneFolderName) {
    // Answers every name with a valid absolute path, so a refusal can come only from the
    // identifier.
    const auto env = [](std::string_view) -> std::optional<std::string> { return "/home/u"; };
    for (const auto* identifier : {"", "..", "a/b"}) EXPECT_FALSE(app_data_dir(identifier, env)) << identifier;
}

}  // namespace
}  // namespace quill::shell
