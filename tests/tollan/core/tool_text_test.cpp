/*
 * Feeds tool output through two filters: one removes terminal escape sequences, the other removes
 * the notice Codex prints about reading its prompt.
 */
#include <gtest/gtest.h>

#include <string>

#include "tollan/core/text.h"

namespace quill::tollan {
namespace {

TEST(ToolText, ColourCodesLeaveThePlainText) {
    struct Case {
        std::string coloured;
        std::string plain;
    };
    // Covers colour codes, with or without parameters, and links, which end in a bell or in escape
    // and backslash. A sequence cut off by the end of the text is dropped too.
    const Case cases[] = {
        {"\x1B[2m2026-03-10T09:00:00Z\x1B[0m \x1B[31mERROR\x1B[0m codex_core: stream disconnected",
         "2026-03-10T09:00:00Z ERROR codex_core: stream disconnected"},
        {"\x1B[1;38;5;196mfailed\x1B[m", "failed"},
        {"\x1B]8;;https://example.com\x07link\x1B]8;;\x1B\\ text", "link text"},
        {"no codes at all", "no codes at all"},
        {"cut at the end \x1B[3", "cut at the end "},
        {"\x1B", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(without_terminal_codes(c.coloured), c.plain) << c.plain;
}

TEST(ToolText, CodexsStdinNoticeIsNoPartOfTheErrors) {
    EXPECT_EQ(without_codex_notices("Reading prompt from stdin...\nError: Not logged in\n"), "Error: Not logged in\n");
    EXPECT_EQ(without_codex_notices("  Reading prompt from stdin...  \r\n"), "");
    // The notice goes only when it has the line to itself; here the rest may be a real error.
    EXPECT_EQ(without_codex_notices("Reading prompt from stdin... and failed\n"),
              "Reading prompt from stdin... and failed\n");
}

}  // namespace
}  // namespace quill::tollan
