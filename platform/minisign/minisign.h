#pragma once
// Checking a file against a signature in minisign's format with libsodium: Ed25519 over
// the file itself (algorithm "Ed") or over its BLAKE2b-512 digest ("ED"), plus the global
// signature over the file signature and the trusted comment, which is what makes the
// comment trustworthy.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quill::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class Algorithm { legacy, prehashed };

struct Signature {
    Algorithm algorithm = Algorithm::prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    // The text after "trusted comment: ", without the line end.
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The public-key file: an untrusted comment line, then the key line ("Ed", key id, key
// in Base64). A text of only the key line is read as well.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// The signature file: untrusted comment, signature line, trusted comment, global
// signature. Line ends may be "\n" or "\r\n".
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks a file's bytes as they arrive, in either algorithm, without keeping them: the
// prehashed form hashes them with BLAKE2b-512, the legacy form feeds them into Ed25519's
// own SHA-512 of the message, so a package of any size is checked in constant memory.
class FileVerifier {
public:
    FileVerifier(Signature signature, PublicKey key);
    FileVerifier(FileVerifier&&) noexcept;
    FileVerifier& operator=(FileVerifier&&) noexcept;
    ~FileVerifier();

    void update(std::span<const std::uint8_t> bytes);
    // Succeeds only when the key ids agree, the file's signature verifies and the global
    // signature verifies over the file signature and the trusted comment. `name` names
    // the file in the error texts.
    std::expected<void, std::string> finish(std::string_view name);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quill::minisign
