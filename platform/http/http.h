#pragma once
// The one way the application fetches release texts and tool packages: libcurl over https
// only (the first address and every redirect), with connect, idle and overall time-outs.
// A downloaded file is hashed while it streams and never survives a mismatch.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quill::http {

// The most a download brings unless its caller bounds it otherwise: several times the
// largest tool package published today.
inline constexpr std::uint64_t default_download_bound = std::uint64_t{1} << 30;

struct Options {
    std::string user_agent;
    // An authority to trust instead of the system's store. Only the tests set it, for
    // their own server on 127.0.0.1.
    std::optional<std::filesystem::path> ca_file;
    std::chrono::seconds connect_timeout{10};
    // Covers connecting, sending and reading the whole body.
    std::chrono::seconds overall_timeout{20};
    // A transfer that receives nothing for this long is ended.
    std::chrono::seconds idle_timeout{60};
    // The most a download may bring: a larger length announced by the server is refused
    // before the body, and a body without one is stopped as it passes the bound.
    std::uint64_t max_download_bytes = default_download_bound;
};

struct Failure {
    // The file arrived whole but its SHA-256 differs from the published one.
    bool checksum_mismatch = false;
    // Begins with the URL or path concerned, then ": ".
    std::string detail;
};

// The largest release text that is read.
inline constexpr std::size_t max_text_bytes = 1 << 20;

// The body of a 2xx answer, decoded as UTF-8 (invalid bytes become U+FFFD) and trimmed.
// A body longer than max_text_bytes fails, whether or not the server announced its length.
std::expected<std::string, Failure> fetch_text(const std::string& url, const Options& options);

// Bytes received so far, and the whole size when the server announced it.
using Progress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Each piece of a downloaded body, in order, before it is written.
using Chunks = std::function<void(std::span<const std::uint8_t>)>;

// Streams the body into `destination` (missing folders created), hashing each chunk
// before it is written, within options.max_download_bytes. `expected_sha256` matches the computed digest ignoring case
// and only at full length. On any failure the destination file is gone afterwards.
std::expected<void, Failure> download_verified(const std::string& url, const std::filesystem::path& destination,
                                               const std::string& expected_sha256, const Options& options,
                                               const Progress& progress = {});

// Streams the body into `destination` like download_verified, for a file that `chunks`
// checks another way as it arrives (a signature). A body cut short of its announced
// length fails; on any failure the destination file is gone afterwards.
std::expected<void, Failure> download(const std::string& url, const std::filesystem::path& destination,
                                      const Options& options, const Progress& progress = {}, const Chunks& chunks = {});

// Lowercase hexadecimal, two digits per byte.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace quill::http
