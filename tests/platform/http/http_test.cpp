/*
 * Drives fetch_text, download and download_verified against one ReleaseServer shared by the whole
 * suite. The mode given to base() becomes part of the address and picks how the server answers,
 * for example with a redirect, an error status, an endless body or a cut one. Tests start from
 * options(), which trusts the server's own authority, and tighten a copy where they need a limit.
 * Failed downloads are typically judged by their error detail and by no file being left at the
 * target.
 */
#include "platform/http/http.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"
#include "tests/tollan/release_server.h"

namespace quill::http {
namespace {

namespace fs = std::filesystem;
using testing::ReleaseServer;
using testing::TempFolder;

// One server for the whole suite: starting it makes a test authority.
class Http : public ::testing::Test {
protected:
    // Created here and not as a plain static object, so the server starts when the suite does and
    // not while the program loads. Tests may use server_ only between this call and
    // TearDownTestSuite.
    static void SetUpTestSuite() { server_ = new ReleaseServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static Options options() {
        Options options;
        options.user_agent = "QuillmereVale/test";
        options.ca_file = server_->ca();
        return options;
    }
    // The served Claude Code executable and its published digest.
    static std::pair<std::string, std::string> claude_package(const std::string& mode = "ok") {
        // The manifest is fetched in the same mode as the executable, so a mode used here must
        // still serve a readable manifest; otherwise value() throws and the test fails before its
        // real check.
        const auto manifest = fetch_text(server_->base(mode) + "/claude-code-releases/2.1.3/manifest.json", options());
        const auto digest =
            nlohmann::json::parse(manifest.value())["platforms"]["linux-x64"]["checksum"].get<std::string>();
        return {server_->base(mode) + "/claude-code-releases/2.1.3/linux-x64/claude", digest};
    }

    static ReleaseServer* server_;
    // GoogleTest builds a new fixture object for each test, so every test gets its own folder
    // while the server is shared.
    TempFolder folder_;
};
ReleaseServer* Http::server_ = nullptr;

TEST_F(Http, ATextIsTrimmedAndARefusedStatusNamesItsReason) {
    EXPECT_EQ(fetch_text(server_->base() + "/claude-code-releases/latest", options()).value(), "2.1.3");
    const std::string missing = server_->base("404") + "/claude-code-releases/latest";
    EXPECT_EQ(fetch_text(missing, options()).error().detail, missing + ": HTTP 404 Not Found");
    const std::string unavailable = server_->base("503") + "/claude-code-releases/latest";
    EXPECT_EQ(fetch_text(unavailable, options()).error().detail, unavailable + ": HTTP 503 Service Unavailable");
}

TEST_F(Http, OnlyHttpsIsSpokenRedirectsIncluded) {
    const auto [url, digest] = claude_package("redirect");
    EXPECT_TRUE(download_verified(url, folder_ / "followed", digest, options())) << "an https redirect is followed";

    const auto [plain_url, plain_digest] = claude_package("redirect-http");
    // The error must begin with the address that was asked for, not with the one the redirect
    // leads to.
    const auto refused = download_verified(plain_url, folder_ / "claude", plain_digest, options());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().detail.starts_with(plain_url + ": ")) << refused.error().detail;
    EXPECT_FALSE(fs::exists(folder_ / "claude"));

    const std::string http_url = server_->http_origin() + "/s/ok/claude-code-releases/latest";
    const auto plain = fetch_text(http_url, options());
    ASSERT_FALSE(plain);
    EXPECT_TRUE(plain.error().detail.starts_with(http_url + ": ")) << plain.error().detail;
}

TEST_F(Http, AServerOutsideTheTrustedAuthoritiesIsRefused) {
    Options untrusted = options();
    // Without this file the client no longer knows the authority behind the server's certificate,
    // so the same address that works elsewhere must fail.
    untrusted.ca_file.reset();
    EXPECT_FALSE(fetch_text(server_->base() + "/claude-code-releases/latest", untrusted));
}

// The test sets no limit of its own: 1048576 bytes is what the client applies to a text anyway.
// With no length announced, it has to count the bytes as they arrive.
TEST_F(Http, ATextLongerThanTheLimitFailsEvenWithoutALength) {
    const std::string url = server_->base("huge-latest") + "/claude-code-releases/latest";
    EXPECT_EQ(fetch_text(url, options()).error().detail, url + ": the answer is longer than 1048576 bytes");
}

TEST_F(Http, ADownloadPastItsBoundStopsAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::string mode;
        std::uint64_t bound;
    };
    // The bound has to hold in three situations: no length is announced, a huge one is announced,
    // or a true one is announced that already exceeds 16 bytes.
    const Case cases[] = {
        {"endless body without a length", "endless", 1 << 20},
        {"1 TiB announced, then bytes without end", "oversized", 1 << 20},
        {"an honest length past the bound", "ok", 16},
    };
    for (const auto& [name, mode, bound] : cases) {
        SCOPED_TRACE(name);
        const std::string url = server_->base(mode) + "/claude-code-releases/2.1.3/linux-x64/claude";
        Options bounded = options();
        bounded.max_download_bytes = bound;
        const std::string refusal = url + ": the answer is longer than " + std::to_string(bound) + " bytes";
        std::uint64_t received = 0;
        const auto plain = download(url, folder_ / "plain", bounded,
                                    [&](std::uint64_t so_far, std::optional<std::uint64_t>) { received = so_far; });
        ASSERT_FALSE(plain);
        EXPECT_EQ(plain.error().detail, refusal);
        // Data arrives in blocks, so the last report may overshoot by up to 1 MiB: with a bound of
        // 16, anything up to 1048592 passes.
        EXPECT_LE(received, bound + (1 << 20)) << "the transfer went on past the bound";
        // The digest plays no part here. The bound ends the transfer first, so the error must be
        // the length refusal and checksum_mismatch must stay false.
        const auto verified = download_verified(url, folder_ / "verified", std::string(64, '0'), bounded);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().detail, refusal);
        EXPECT_FALSE(verified.error().checksum_mismatch);
        EXPECT_FALSE(fs::exists(folder_ / "plain"));
        EXPECT_FALSE(fs::exists(folder_ / "verified"));
    }
}

TEST_F(Http, ADownloadIsKeptOnlyWhenItsDigestMatches) {
    const auto [url, digest] = claude_package();
    // A digest in capitals must match as well, so the comparison cannot depend on letter case. The
    // cast to unsigned char matters because toupper is undefined for negative values.
    std::string upper = digest;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uint64_t last_progress = 0;
    const auto done =
        download_verified(url, folder_ / "a" / "b" / "claude", upper, options(),
                          [&](std::uint64_t received, std::optional<std::uint64_t>) { last_progress = received; });
    ASSERT_TRUE(done) << done.error().detail;
    const auto body = testing::read_file(folder_ / "a" / "b" / "claude");
    EXPECT_EQ(last_progress, body.size());

    // Computes the digest a second time directly with OpenSSL, so hex and the published value are
    // checked without relying on the downloader.
    std::array<unsigned char, SHA256_DIGEST_LENGTH> computed{};
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), computed.data());
    EXPECT_EQ(hex(computed), digest);

    // A prefix of the right digest is still a mismatch.
    const auto short_digest = download_verified(url, folder_ / "short", digest.substr(0, 63), options());
    // A full digest has 64 hex characters. With 63 given, a comparison over the shorter length
    // alone would wrongly accept the body.
    ASSERT_FALSE(short_digest);
    EXPECT_TRUE(short_digest.error().checksum_mismatch);
    EXPECT_EQ(short_digest.error().detail, url + ": expected " + digest.substr(0, 63) + ", got " + digest);
    EXPECT_FALSE(fs::exists(folder_ / "short"));
}

TEST_F(Http, ATruncatedOrWrongBodyLeavesNoFile) {
    const auto [wrong_url, published] = claude_package("wrong-digest");
    const auto wrong = download_verified(wrong_url, folder_ / "wrong", published, options());
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(wrong.error().checksum_mismatch);
    EXPECT_TRUE(wrong.error().detail.starts_with(wrong_url + ": expected " + published + ", got "))
        << wrong.error().detail;
    EXPECT_FALSE(fs::exists(folder_ / "wrong"));

    const auto [cut_url, digest] = claude_package("truncated");
    const auto cut = download_verified(cut_url, folder_ / "cut", digest, options());
    ASSERT_FALSE(cut);
    // A body that breaks off counts as a failed transfer and not as a mismatch, so a caller can
    // tell a broken connection from wrong contents.
    EXPECT_FALSE(cut.error().checksum_mismatch);
    EXPECT_TRUE(cut.error().detail.starts_with(cut_url + ": ")) << cut.error().detail;
    EXPECT_FALSE(fs::exists(folder_ / "cut"));
}

TEST_F(Http, ADownloadThatStallsIsEndedByTheIdleLimit) {
    const auto [url, digest] = claude_package("slow");
    Options impatient = options();
    // This limits the time without progress, so a server that stops sending ends the download
    // after about a second.
    impatient.idle_timeout = std::chrono::seconds(1);
    const auto stalled = download_verified(url, folder_ / "slow", digest, impatient);
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(stalled.error().detail.starts_with(url + ": ")) << stalled.error().detail;
    EXPECT_FALSE(fs::exists(folder_ / "slow"));
}

TEST_F(Http, LocalFailuresNameThePathAndAControlCharacterInTheAgentIsRefused) {
    const auto [url, digest] = claude_package();
    // A regular file stands where the download needs a folder, so the failure is local and its
    // text names that path instead of the address.
    testing::write_file(folder_ / "file", "in the way");
    const auto blocked = download_verified(url, folder_ / "file" / "claude", digest, options());
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().detail.starts_with((folder_ / "file").string() + ": ")) << blocked.error().detail;

    Options bad_agent = options();
    // A line break in a header value would start a header of its own, here "Injected: yes". The
    // refusal names the client and no address.
    bad_agent.user_agent = "Quill\nInjected: yes";
    EXPECT_EQ(fetch_text(url, bad_agent).error().detail, "http client: the user agent holds a control character");
}

}  // namespace
}  // namespace quill::http
