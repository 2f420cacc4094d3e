#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/digest/base64.h"

namespace quill::minisign {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// The next line without its "\n" or "\r\n"; `rest` moves past it.
std::string_view next_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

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
    std::string text;
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text += digits[*byte >> 4];
        text += digits[*byte & 0xF];
    }
    return text;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(file.string() + ": cannot be read");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(file.string() + ": cannot be read");
    return bytes;
}

std::expected<std::array<std::uint8_t, 64>, std::string> blake2b_of_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(file.string() + ": cannot be read");
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 64);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        if (got > 0) {
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
        }
    }
    if (in.bad()) return std::unexpected(file.string() + ": cannot be read");
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    std::string_view rest = text;
    std::string_view line = next_line(rest);
    if (line.starts_with(untrusted_prefix)) line = next_line(rest);
    auto bytes = decode(line, 42, "the public key");
    if (!bytes) return std::unexpected(bytes.error());
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("the public key is not an Ed25519 key");
    PublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    std::string_view rest = text;
    if (!next_line(rest).starts_with(untrusted_prefix))
        return std::unexpected("the signature does not begin with an untrusted comment");
    auto signature_bytes = decode(next_line(rest), 74, "the signature");
    if (!signature_bytes) return std::unexpected(signature_bytes.error());
    const std::string_view trusted = next_line(rest);
    if (!trusted.starts_with(trusted_prefix)) return std::unexpected("the signature has no trusted comment");
    auto global_bytes = decode(next_line(rest), 64, "the global signature");
    if (!global_bytes) return std::unexpected(global_bytes.error());

    Signature signature;
    const auto& bytes = *signature_bytes;
    if (bytes[0] == 'E' && bytes[1] == 'd') {
        signature.algorithm = Algorithm::legacy;
    } else if (bytes[0] == 'E' && bytes[1] == 'D') {
        signature.algorithm = Algorithm::prehashed;
    } else {
        return std::unexpected("the signature's algorithm is unknown");
    }
    std::copy_n(bytes.begin() + 2, 8, signature.key_id.begin());
    std::copy_n(bytes.begin() + 10, 64, signature.signature.begin());
    signature.trusted_comment = trusted.substr(trusted_prefix.size());
    std::copy_n(global_bytes->begin(), 64, signature.global_signature.begin());
    return signature;
}

std::expected<void, std::string> verify_file(const std::filesystem::path& file, const Signature& signature,
                                             const PublicKey& key) {
    if (!sodium_ready()) return std::unexpected("the signature check is not available");
    if (signature.key_id != key.key_id) {
        return std::unexpected("the signature was made with key " + key_id_text(signature.key_id) + ", not with " +
                               key_id_text(key.key_id));
    }
    bool valid = false;
    if (signature.algorithm == Algorithm::prehashed) {
        auto digest = blake2b_of_file(file);
        if (!digest) return std::unexpected(digest.error());
        valid = crypto_sign_verify_detached(signature.signature.data(), digest->data(), digest->size(),
                                            key.key.data()) == 0;
    } else {
        auto bytes = read_file(file);
        if (!bytes) return std::unexpected(bytes.error());
        valid =
            crypto_sign_verify_detached(signature.signature.data(), bytes->data(), bytes->size(), key.key.data()) == 0;
    }
    if (!valid) return std::unexpected(file.filename().string() + ": the signature does not match the file");

    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return std::unexpected(file.filename().string() + ": the trusted comment's signature does not verify");
    }
    return {};
}

}  // namespace quill::minisign
