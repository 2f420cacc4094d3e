/*
 * Reads minisign public keys and signatures and checks a file against them while its bytes stream
 * past. The two parsers turn text into fixed-size fields; a FileVerifier takes both results,
 * hashes what update is given and answers in finish. The signature's algorithm picks the hash:
 * BLAKE2b for the prehashed form, SHA-512 for the legacy one, whose check is built from curve
 * operations because the message is no longer at hand. finish comes once, after the last update,
 * since it finalises the hash state.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <variant>
#include <vector>

#include "platform/digest/base64.h"

namespace quill::minisign {

namespace {

// The space at the end belongs to both prefixes; a comment line without it is not recognised.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// sodium_init gives 0 at first, 1 when it was already done and -1 on failure, so 0 and up count as
// ready. Later calls answer with the remembered result.
bool sodium_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// The next line without its "\n" or "\r\n"; `rest` moves past it.
std::string_view next_line(std::string_view& rest) {
    // Without a "\n" the whole remainder is the line, and further calls give empty lines, which
    // the parsers' checks then turn away in a truncated text.
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Insisting on the exact size is what lets the parsers copy from fixed offsets without range
// checks of their own.
std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view line, std::size_t size,
                                                             std::string_view what) {
    auto bytes = digest::base64_decode(line);
    if (!bytes) return std::unexpected(std::string(what) + " is not Base64");
    if (bytes->size() != size) {
        return std::unexpected(std::string(what) + " has " + std::to_string(bytes->size()) + " bytes instead of " +
                               std::to_string(size));
    }
    return bytes;
}

std::string key_id_text(const KeyId& id) {
    // Written the way the key file's comment names it: the bytes from last to first.
    static constexpr char digits[] = "0123456789ABCDEF";
    // Bytes 01 02 03 04 05 06 07 08 come out as 0807060504030201.
    std::string text;
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text += digits[*byte >> 4];
        text += digits[*byte & 0xF];
    }
    return text;
}

// The Ed25519 check [S]B = R + [k]A with k = SHA-512(R || A || message) reduced, the
// hash already taken over the streamed message. R and A must be canonical points of the
// prime-order group and S a canonical scalar, as an honest signer always gives.
bool legacy_signature_holds(const std::array<std::uint8_t, 64>& signature, const std::array<std::uint8_t, 32>& key,
                            const std::array<std::uint8_t, 64>& hash) {
    const std::uint8_t* r = signature.data();
    const std::uint8_t* s = signature.data() + 32;
    // The reduction takes 64 little-endian bytes, so zeros behind S leave its value unchanged. An
    // S below the group order comes back as it was; S plus the order would come back different and
    // is refused, as it would be a second signature for the same message.
    std::array<std::uint8_t, 64> wide{};
    std::copy_n(s, 32, wide.begin());
    std::array<std::uint8_t, 32> reduced{};
    crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
    if (sodium_memcmp(reduced.data(), s, 32) != 0) return false;
    if (crypto_core_ed25519_is_valid_point(r) != 1 || crypto_core_ed25519_is_valid_point(key.data()) != 1) {
        return false;
    }
    std::array<std::uint8_t, 32> k{};
    // The same reduction brings the 64-byte hash down to the 32-byte scalar the multiplication
    // takes.
    crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
    std::array<std::uint8_t, 32> sb{};
    std::array<std::uint8_t, 32> ka{};
    std::array<std::uint8_t, 32> expected{};
    // S and k are plain scalars, so the variants without clamping are needed: clamping changes
    // bits, and the two sides would no longer agree. A failing operation counts as a signature
    // that does not hold.
    if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), s) != 0 ||
        crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), key.data()) != 0 ||
        crypto_core_ed25519_add(expected.data(), r, ka.data()) != 0) {
        return false;
    }
    return sodium_memcmp(sb.data(), expected.data(), 32) == 0;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    std::string_view rest = text;
    std::string_view line = next_line(rest);
    // The comment is optional here, so a bare Base64 line is accepted too.
    if (line.starts_with(untrusted_prefix)) line = next_line(rest);
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
    auto bytes = decode(line, 42, "the public key");
    if (!bytes) return std::unexpected(bytes.error());
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("the public key is not an Ed25519 key");
    PublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

// Four lines are read in a fixed order: untrusted comment, signature, trusted comment, global
// signature. Whatever follows them is not looked at.
std::expected<Signature, std::string> parse_signature(std::string_view text) {
    std::string_view rest = text;
    if (!next_line(rest).starts_with(untrusted_prefix))
        return std::unexpected("the signature does not begin with an untrusted comment");
    // Here 2 bytes of algorithm and 8 of key id stand before the 64 of the signature, 74 together.
    auto signature_bytes = decode(next_line(rest), 74, "the signature");
    if (!signature_bytes) return std::unexpected(signature_bytes.error());
    const std::string_view trusted = next_line(rest);
    if (!trusted.starts_with(trusted_prefix)) return std::unexpected("the signature has no trusted comment");
    auto global_bytes = decode(next_line(rest), 64, "the global signature");
    if (!global_bytes) return std::unexpected(global_bytes.error());

    Signature signature;
    const auto& bytes = *signature_bytes;
    // The case of the second letter decides: "Ed" signs the message itself, "ED" its 64-byte hash.
    if (bytes[0] == 'E' && bytes[1] == 'd') {
        signature.algorithm = Algorithm::legacy;
    } else if (bytes[0] == 'E' && bytes[1] == 'D') {
        signature.algorithm = Algorithm::prehashed;
    } else {
        return std::unexpected("the signature's algorithm is unknown");
    }
    std::copy_n(bytes.begin() + 2, 8, signature.key_id.begin());
    std::copy_n(bytes.begin() + 10, 64, signature.signature.begin());
    // The prefix is dropped because the global signature covers only the comment's own text.
    signature.trusted_comment = trusted.substr(trusted_prefix.size());
    std::copy_n(global_bytes->begin(), 64, signature.global_signature.begin());
    return signature;
}

// The constructor settles which alternative `digest` holds, and update and finish go by that, so
// it must agree with signature.algorithm.
struct FileVerifier::State {
    Signature signature;
    PublicKey key;
    std::variant<crypto_generichash_state, crypto_hash_sha512_state> digest;
};

FileVerifier::FileVerifier(Signature signature, PublicKey key)
    : state_(std::make_unique<State>(State{std::move(signature), key, {}})) {
    // libsodium wants to be initialised before its hashes run. A constructor has no result to
    // give, so finish asks again and reports the failure.
    sodium_ready();
    if (state_->signature.algorithm == Algorithm::prehashed) {
        crypto_generichash_state blake{};
        // No key and 64 bytes of output; finish must ask for the same size.
        crypto_generichash_init(&blake, nullptr, 0, 64);
        state_->digest = blake;
    } else {
        // Ed25519 signs SHA-512(R || public key || message); the message part streams.
        crypto_hash_sha512_state sha{};
        crypto_hash_sha512_init(&sha);
        // The first 32 signature bytes are R. R and the key must go in ahead of the file, as
        // update can only append.
        crypto_hash_sha512_update(&sha, state_->signature.signature.data(), 32);
        crypto_hash_sha512_update(&sha, state_->key.key.data(), state_->key.key.size());
        state_->digest = sha;
    }
}

// State is complete here, which destroying it needs. A verifier that was moved from has no state
// left and must not be updated or finished.
FileVerifier::FileVerifier(FileVerifier&&) noexcept = default;
FileVerifier& FileVerifier::operator=(FileVerifier&&) noexcept = default;
FileVerifier::~FileVerifier() = default;

// The pieces may be of any size, but must come in file order, since the hash runs over them as one
// message.
void FileVerifier::update(std::span<const std::uint8_t> bytes) {
    if (auto* blake = std::get_if<crypto_generichash_state>(&state_->digest)) {
        crypto_generichash_update(blake, bytes.data(), bytes.size());
    } else {
        crypto_hash_sha512_update(&std::get<crypto_hash_sha512_state>(state_->digest), bytes.data(), bytes.size());
    }
}

std::expected<void, std::string> FileVerifier::finish(std::string_view name) {
    if (!sodium_ready()) return std::unexpected("the signature check is not available");
    const Signature& signature = state_->signature;
    const PublicKey& key = state_->key;
    // Comparing ids first gives a wrong key its own message; a matching id proves nothing, and the
    // checks below still decide.
    if (signature.key_id != key.key_id) {
        return std::unexpected("the signature was made with key " + key_id_text(signature.key_id) + ", not with " +
                               key_id_text(key.key_id));
    }
    bool valid = false;
    if (auto* blake = std::get_if<crypto_generichash_state>(&state_->digest)) {
        std::array<std::uint8_t, 64> digest{};
        crypto_generichash_final(blake, digest.data(), digest.size());
        // The signed message is the 64-byte digest here, not the file.
        valid =
            crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
    } else {
        std::array<std::uint8_t, 64> hash{};
        crypto_hash_sha512_final(&std::get<crypto_hash_sha512_state>(state_->digest), hash.data());
        valid = legacy_signature_holds(signature.signature, key.key, hash);
    }
    if (!valid) return std::unexpected(std::string(name) + ": the signature does not match the file");

    // The signed bytes are the 64 of the signature and then the comment, so a comment of 20 makes
    // 84. This ties the comment to this one signature: one taken from another file's signature
    // fails. The trusted comment should be relied on only after finish succeeds.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return std::unexpected(std::string(name) + ": the trusted comment's signature does not verify");
    }
    return {};
}

}  // namespace quill::minisign
