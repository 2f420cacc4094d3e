/*
 * Checks SHA-256 against known digests written as Base64, and Base64 itself in both directions and
 * on malformed text.
 */
#include <gtest/gtest.h>

#include "platform/digest/base64.h"
#include "platform/digest/sha256.h"

namespace quill::digest {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Sha256, MatchesKnownDigests) {
    EXPECT_EQ(base64_encode(sha256("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(base64_encode(sha256("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(Base64, EncodesAndDecodesEveryPaddingLength) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : cases) {
        // Copies by the view's length, so the case with a zero byte keeps all three bytes.
        const std::string bytes(plain);
        EXPECT_EQ(base64_encode(bytes), encoded) << plain;
        const auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(as_text(*decoded), bytes) << encoded;
    }
}

TEST(Base64, RejectsMalformedText) {
    // In order: too little padding, a space inside, padding before the last character, padding
    // alone, text after the padding, and a character of the URL-safe alphabet.
    for (const std::string_view text : {"Zg=", "Zm9v YmFy", "Zm=v", "====", "Zg==Zg==", "Zm9-"}) {
        EXPECT_FALSE(base64_decode(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace quill::digest
