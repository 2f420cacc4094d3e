/*
 * Checks how a user's own copy of a tool is found and turned into a command. Known places are
 * tried first, then the answer of the login shell; an npm shim is resolved to the program or
 * script behind it, and the command is given a reduced environment. Since the code reads HOME,
 * SHELL and the credential variables from the process, each test sets them through scoped objects.
 * Files and fake shells live in temporary folders.
 */
#include "tollan/core/launch.h"

#include <gtest/gtest.h>

#include "tests/scoped_env.h"
#include "tests/temp_folder.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::write_file;

TEST(UserCandidates, DefaultPlacesInPriorityOrder) {
    ScopedEnv home("HOME", "/Users/a");
    EXPECT_EQ(user_candidates(Tool::claude),
              (std::vector<fs::path>{"/Users/a/.local/bin/claude", "/opt/homebrew/bin/claude", "/usr/local/bin/claude",
                                     "/Users/a/.volta/bin/claude", "/Users/a/.bun/bin/claude"}));
    const auto codex = user_candidates(Tool::codex);
    // Codex has its own order and one place more than Claude: the Volta folder comes first and the
    // standalone package last.
    ASSERT_EQ(codex.size(), 6u);
    EXPECT_EQ(codex.front(), "/Users/a/.volta/bin/codex");
    EXPECT_EQ(codex.back(), "/Users/a/.codex/packages/standalone/current/bin/codex");
}

TEST(UserCandidates, AnEmptyHomeFallsBackToTheProfileAndNoHomeSkipsTheHomePlaces) {
    {
        // An empty HOME counts as unset. Used as it is, it would give /.local/bin/claude.
        ScopedEnv home("HOME", "");
        ScopedEnv profile("USERPROFILE", "/profiles/b");
        EXPECT_EQ(user_candidates(Tool::claude).front(), "/profiles/b/.local/bin/claude");
    }
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv profile("USERPROFILE", std::nullopt);
    // Never relative to whatever the working folder happens to be.
    EXPECT_EQ(user_candidates(Tool::claude),
              (std::vector<fs::path>{"/opt/homebrew/bin/claude", "/usr/local/bin/claude"}));
    EXPECT_EQ(user_candidates(Tool::codex), (std::vector<fs::path>{"/opt/homebrew/bin/codex", "/usr/local/bin/codex"}));
}

TEST(LookupLine, TheFirstNonBlankLineDecides) {
    struct Case {
        std::string output;
        std::optional<fs::path> found;
    };
    // The alias case has a usable path on its second line, but the first line that is not blank
    // decides and is not an absolute path, so the answer is nullopt. A bare name fails for the
    // same reason. Blanks and a carriage return around a path are trimmed.
    const Case cases[] = {
        {"/usr/bin/claude\n", fs::path("/usr/bin/claude")},
        {"\n   /opt/tools/claude  \r\n", fs::path("/opt/tools/claude")},
        {"claude: aliased to npx claude\n/usr/bin/claude\n", std::nullopt},
        {"claude\n", std::nullopt},
        {"  \n\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, found] : cases) EXPECT_EQ(pick_lookup_line(output), found) << output;
}

TEST(FindUser, ACandidateFileWinsOverTheLoginShell) {
    TempFolder folder;
    write_file(folder / "homebrew" / "claude", "x");
    write_file(folder / "extra" / "claude", "x");
    // A folder that bears the tool's name must be passed over, although it comes before the real
    // file in the list.
    fs::create_directories(folder / "a-folder" / "claude");
    const std::vector<fs::path> candidates = {folder / "missing" / "claude", folder / "a-folder" / "claude",
                                              folder / "homebrew" / "claude", folder / "extra" / "claude"};
    // Both homebrew and extra hold a file; the earlier one in the list wins.
    EXPECT_EQ(find_user("claude", candidates), folder / "homebrew" / "claude");
}

TEST(FindUser, TheLoginShellAnswerMustBeAnExistingAbsoluteFile) {
    TempFolder folder;
    write_file(folder / "bin" / "codex", "x");
    // Writes the script as an executable file and points SHELL at it until the returned object
    // goes out of scope. The blocks below reuse the same file, so only one fake shell can be in
    // force at a time.
    const auto fake_shell = [&](const std::string& script) {
        write_file(folder / "shell", "#!/bin/sh\n" + script);
        fs::permissions(folder / "shell", fs::perms(0755));
        return ScopedEnv("SHELL", (folder / "shell").string());
    };
    {
        // The shell is asked with -lc and "command -v" and the name, as two arguments.
        auto shell = fake_shell("[ \"$1\" = -lc ] && [ \"$2\" = 'command -v codex' ] && printf '\\n  " +
                                (folder / "bin" / "codex").string() + "  \\n'\n");
        // The empty candidate list leaves the shell as the only source. Its answer begins with a
        // blank line and has spaces around the path, which must be removed.
        EXPECT_EQ(find_user("codex", {}), folder / "bin" / "codex");
    }
    {
        auto shell = fake_shell("echo " + (folder / "bin" / "nothing").string() + "\n");
        // The shell gives an absolute path, but no file exists there, so it is not accepted.
        EXPECT_EQ(find_user("codex", {}), std::nullopt);
    }
    {
        ScopedEnv shell("SHELL", (folder / "no-such-shell").string());
        // A shell that cannot be started means not found, not an error.
        EXPECT_EQ(find_user("codex", {}), std::nullopt);
    }
}

TEST(NpmShim, TheTargetIsTheLastPieceBesideTheShim) {
    const std::string shim =
        "@IF EXIST \"%~dp0\\node.exe\" (\r\n  \"%~dp0\\node_modules\\@openai\\codex\\bin\\codex.js\" %*\r\n) ELSE "
        "(\r\n  node \"%dp0%\\node.exe\" %*\r\n)";
    // The last quoted piece is node.exe, which is the interpreter and is skipped, so the answer is
    // the codex.js before it. Both spellings of the shim's folder, %~dp0 and %dp0%, are
    // recognised.
    EXPECT_EQ(npm_shim_target(shim), "node_modules\\@openai\\codex\\bin\\codex.js");
    EXPECT_EQ(npm_shim_target("no quotes here"), std::nullopt);
    // The first piece has nothing after the folder and the second is node.exe in capitals, so no
    // target is left.
    EXPECT_EQ(npm_shim_target("\"%~dp0\\\" \"%dp0%\\NODE.EXE\""), std::nullopt);

    TempFolder folder;
    const auto script = folder / "node_modules" / "@openai" / "codex" / "bin" / "codex.js";
    write_file(script, "//");
    write_file(folder / "codex.cmd", shim);
    // The backslashes of the shim text become a real path below its folder. With no node.exe
    // beside the shim, the script runs through whichever node is found by name.
    EXPECT_EQ(program_for(folder / "codex.cmd"), (LaunchTarget{"node", script}));
    write_file(folder / "node.exe", "");
    EXPECT_EQ(program_for(folder / "codex.cmd"), (LaunchTarget{folder / "node.exe", script}));

    write_file(folder / "tool" / "claude.EXE", "");
    write_file(folder / "claude.CMD", "\"%~dp0\\tool\\claude.EXE\" %*");
    // An .exe target is started directly and needs no script argument; the upper-case extensions
    // make no difference.
    EXPECT_EQ(program_for(folder / "claude.CMD"), (LaunchTarget{folder / "tool" / "claude.EXE", std::nullopt}));
    write_file(folder / "broken.cmd", "\"%~dp0\\gone.js\"");
    // When the target does not exist, the shim itself is what gets started.
    EXPECT_EQ(program_for(folder / "broken.cmd"), (LaunchTarget{folder / "broken.cmd", std::nullopt}));
    EXPECT_EQ(program_for("/usr/bin/claude"), (LaunchTarget{"/usr/bin/claude", std::nullopt}));
}

TEST(ToolCommand, EachToolLosesItsOwnCredentialVariablesAndEveryBacktraceRequest) {
    ScopedEnv openai("OPENAI_API_KEY", "sk-openai");
    ScopedEnv codex_key("CODEX_API_KEY", "sk-codex");
    ScopedEnv anthropic("ANTHROPIC_API_KEY", "sk-anthropic");
    ScopedEnv base("ANTHROPIC_BASE_URL", "https://proxy.test");
    ScopedEnv backtrace("RUST_BACKTRACE", "1");
    // Lets a shell print the variables it received, separated by bars, so a removed one shows as
    // an empty field. A failed run returns its error text, which then fails the comparison
    // visibly.
    const auto seen_by = [](Tool tool) {
        auto command = async_command(tool, "/bin/sh");
        command.args = {
            "-c",
            "echo \"$OPENAI_API_KEY|$CODEX_API_KEY|$ANTHROPIC_API_KEY|$ANTHROPIC_BASE_URL|$RUST_BACKTRACE|$HOME\""};
        const auto finished = runtime::run_to_end(command, {}, std::chrono::seconds(60));
        return finished ? finished->out : finished.error();
    };
    // HOME is the control value: it must pass through unchanged, which shows that variables are
    // removed one by one and the environment is not emptied.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Codex loses fields 1 and 2, its own keys, and field 5, the backtrace request; the Anthropic
    // values stay. Claude below loses fields 3, 4 and 5 and keeps the first two.
    EXPECT_EQ(seen_by(Tool::codex), "||sk-anthropic|https://proxy.test||" + home + "\n");
    EXPECT_EQ(seen_by(Tool::claude), "sk-openai|sk-codex||||" + home + "\n");
    EXPECT_TRUE(blocking_command(Tool::claude, "/bin/true").own_group);
}

}  // namespace
}  // namespace quill::tollan
