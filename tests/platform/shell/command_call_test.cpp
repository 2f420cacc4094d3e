/*
 * Checks that a command's answer is settled exactly once and that a channel numbers its messages
 * and ends once. Both types are copyable handles that act when the last copy goes: an unanswered
 * Resolver rejects, an open Channel sends its end. The inner blocks force that moment, so the
 * recorded lists are read after it.
 */
#include "platform/shell/command_call.h"

#include <gtest/gtest.h>

#include <vector>

namespace quill::shell {
namespace {

TEST(Resolver, SettlesOnceAndTheFirstAnswerWins) {
    std::vector<std::pair<bool, Json>> answers;
    {
        Resolver resolver([&](bool ok, Json value) { answers.emplace_back(ok, std::move(value)); });
        // The copy shares its state with the original, so the original's later answers are
        // ignored, and dropping both adds no rejection.
        Resolver copy = resolver;
        copy.resolve("first");
        resolver.reject("late");
        resolver.resolve("later");
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].first);
    EXPECT_EQ(answers[0].second, "first");
}

TEST(Resolver, ACallDroppedUnansweredIsRejected) {
    std::vector<std::pair<bool, Json>> answers;
    {
        Resolver resolver([&](bool ok, Json value) { answers.emplace_back(ok, std::move(value)); });
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].first);
}

TEST(Channel, NumbersMessagesAndEndsWithTheCountOnce) {
    std::vector<Json> posted;
    {
        Channel channel(7, [&](std::uint64_t id, Json envelope) {
            EXPECT_EQ(id, 7u);
            posted.push_back(std::move(envelope));
        });
        channel.send("a");
        channel.send("b");
        // The end envelope takes the next index, so after messages 0 and 1 it carries 2, the
        // number of messages sent. The later send, the second close and the drop at the end of the
        // block add nothing.
        channel.close();
        channel.send("after close");
        channel.close();
    }
    const std::vector<Json> expected{
        {{"index", 0}, {"message", "a"}},
        {{"index", 1}, {"message", "b"}},
        {{"index", 2}, {"end", true}},
    };
    EXPECT_EQ(posted, expected);
}

TEST(Channel, TheLastCopyGoneClosesIt) {
    std::vector<Json> posted;
    {
        Channel channel(3, [&](std::uint64_t, Json envelope) { posted.push_back(std::move(envelope)); });
        channel.send("only");
    }
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1], (Json{{"index", 1}, {"end", true}}));
}

}  // namespace
}  // namespace quill::shell
