#include "platform/fs/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::fs {
namespace {

// Every sequence lands on each offset around the eight-byte steps of the ASCII runs, and is
// followed by more ASCII, so a fault of the fast path at either edge of a run shows.
TEST(Utf8, JudgesEverySequenceWhereverTheAsciiAroundItEnds) {
    struct Case {
        std::string sequence;
        bool valid;
        std::string lossy;  // what the sequence becomes in the lossy text
    };
    const std::vector<Case> cases{
        {"é", true, "é"},
        {"質", true, "質"},
        {"😀", true, "😀"},
        {"\xFF", false, "\xEF\xBF\xBD"},
        {"\x80", false, "\xEF\xBF\xBD"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xE8\xB3", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
    };
    for (const auto& c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (const std::size_t after : {0, 1, 7, 8, 9}) {
                const std::string head(before, 'a');
                const std::string tail(after, 'z');
                const std::string text = head + c.sequence + tail;
                EXPECT_EQ(is_valid_utf8(text), c.valid) << before << " + " << c.sequence.size() << " + " << after;
                EXPECT_EQ(to_utf8_lossy(text), head + c.lossy + tail) << before << " + " << after;
            }
        }
    }
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(std::string(1000, 'a')));
}

}  // namespace
}  // namespace quill::fs
