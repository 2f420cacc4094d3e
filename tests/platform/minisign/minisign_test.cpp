/*
 * Checks the signature parser and FileVerifier against keys and signatures made by the real
 * minisign program. The fixture gives every test a fresh folder with a small package and a key
 * pair. Tests sign a file, parse the signature text and pass both to verify_file, which streams
 * the file through the verifier. They then alter one part at a time, be it the file, the key, the
 * trusted comment or the text itself, and expect a refusal.
 */
#include "platform/minisign/minisign.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/minisign/minisign_keys.h"

namespace quill::minisign {
namespace {

namespace fs = std::filesystem;
using testing::MinisignKey;

// The file fed to the verifier in pieces of a prime length, as a download hands it over.
std::expected<void, std::string> verify_file(const fs::path& file, const Signature& signature, const PublicKey& key) {
    const std::string bytes = testing::read_text(file);
    FileVerifier verifier(signature, key);
    // substr shortens the last piece: 200000 bytes make 24 pieces of 8191 and one of 3416. An
    // empty file skips the loop and goes straight to finish.
    for (std::size_t at = 0; at < bytes.size(); at += 8191) {
        const auto piece = std::string_view(bytes).substr(at, 8191);
        verifier.update(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    }
    return verifier.finish(file.filename().string());
}

class Minisign : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so it needs a writable string and
        // not a constant.
        std::string pattern = (fs::temp_directory_path() / "quill-minisign-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        file_ = folder_ / "package";
        write(file_, "the new executable\n");
        // Runs the minisign program, which must be installed; if it fails, make throws and the
        // test fails during setup.
        key_ = MinisignKey::make(folder_, "key");
    }
    void TearDown() override { fs::remove_all(folder_); }

    static void write(const fs::path& file, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // minisign or the verifier reads them.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    PublicKey public_key() const { return parse_public_key(key_.public_text()).value(); }

    fs::path folder_;
    fs::path file_;
    MinisignKey key_;
};

TEST_F(Minisign, VerifiesBothFormsAndRefusesAnAlteredFile) {
    // Longer than one read, so both forms are checked across the pieces they stream in.
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
    for (const bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "Ed" : "ED");
        // Needed on each pass, as the previous one left the altered bytes in the file and the
        // signature must cover the original.
        write(file_, bytes);
        const auto signature = parse_signature(key_.sign(file_, "version:0.2.20 file:package", legacy));
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature->algorithm, legacy ? Algorithm::legacy : Algorithm::prehashed);
        EXPECT_EQ(signature->trusted_comment, "version:0.2.20 file:package");
        const auto verified = verify_file(file_, *signature, public_key());
        EXPECT_TRUE(verified) << verified.error();

        std::string altered_bytes = bytes;
        // Flips a single bit in the nineteenth piece, which covers offsets 147438 to 155628, so a
        // verifier that looked only at the first or last piece would miss it.
        altered_bytes[150000] ^= 1;
        write(file_, altered_bytes);
        const auto altered = verify_file(file_, *signature, public_key());
        ASSERT_FALSE(altered);
        EXPECT_NE(altered.error().find("does not match the file"), std::string::npos);
    }
}

TEST_F(Minisign, RefusesAnotherKeyAndAnAlteredTrustedComment) {
    const auto other = MinisignKey::make(folder_, "other");
    const auto by_other = parse_signature(other.sign(file_, "version:0.2.20 file:package", false)).value();
    const auto refused = verify_file(file_, by_other, public_key());
    ASSERT_FALSE(refused);
    // This refusal comes from the key id alone, which the message names.
    EXPECT_NE(refused.error().find("made with key"), std::string::npos);

    // The same key id with another key's bytes: only the signature itself can tell.
    auto impostor = parse_public_key(other.public_text()).value();
    // With the id copied, the check of the id passes and the verifier has to reject the signature
    // by its mathematics, in both forms.
    impostor.key_id = public_key().key_id;
    for (const bool legacy : {true, false}) {
        const auto signed_by_own = parse_signature(key_.sign(file_, "version:0.2.20 file:package", legacy)).value();
        EXPECT_FALSE(verify_file(file_, signed_by_own, impostor)) << (legacy ? "Ed" : "ED");
    }
    const auto own = parse_signature(key_.sign(file_, "version:0.2.20 file:package", false)).value();

    auto altered = own;
    // The file and its own signature still match; only the global signature, which also covers the
    // trusted comment, can reveal the change.
    altered.trusted_comment = "version:0.2.21 file:package";
    const auto comment = verify_file(file_, altered, public_key());
    ASSERT_FALSE(comment);
    EXPECT_NE(comment.error().find("trusted comment"), std::string::npos);
}

TEST_F(Minisign, RefusesMalformedTexts) {
    const std::string good = key_.sign(file_, "c", false);
    // Splits a valid signature into its four lines: untrusted comment, signature, trusted comment
    // and global signature. The cases below drop or replace one line each and keep the others.
    const auto lines = [&] {
        std::vector<std::string> split;
        std::istringstream in(good);
        for (std::string line; std::getline(in, line);) split.push_back(line);
        return split;
    }();
    ASSERT_EQ(lines.size(), 4u);
    struct Case {
        const char* name;
        std::string text;
    };
    // The unknown algorithm case replaces only the first three Base64 characters of the signature
    // line, so its length stays right and the algorithm is the reason for refusal.
    const Case cases[] = {
        {"empty", ""},
        {"no untrusted comment", lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n"},
        {"signature not Base64", lines[0] + "\n!!!!\n" + lines[2] + "\n" + lines[3] + "\n"},
        {"signature too short", lines[0] + "\nRUQA\n" + lines[2] + "\n" + lines[3] + "\n"},
        {"no trusted comment", lines[0] + "\n" + lines[1] + "\n" + lines[3] + "\n"},
        {"no global signature", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"},
        {"unknown algorithm", lines[0] + "\nRVg" + lines[1].substr(3) + "\n" + lines[2] + "\n" + lines[3] + "\n"},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(parse_signature(text)) << name;
    // Windows line ends read the same.
    std::string crlf;
    for (const auto& line : lines) crlf += line + "\r\n";
    EXPECT_TRUE(verify_file(file_, parse_signature(crlf).value(), public_key()));

    EXPECT_FALSE(parse_public_key("untrusted comment: x\nRWQ=\n"));
    EXPECT_FALSE(parse_public_key(""));
}

}  // namespace
}  // namespace quill::minisign
