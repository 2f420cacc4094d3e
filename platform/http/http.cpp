/*
 * Fetches https bodies with libcurl, either into memory as trimmed text or into a file. Both paths
 * fill a Transfer and hand it to get, which makes one blocking request while curl calls on_header,
 * on_body and on_progress with that same Transfer. on_body checks status and size before it passes
 * bytes on, so a sink sees only bytes of 2xx answers within the bound. A callback that stops the
 * transfer leaves its reason in the Transfer, and get prefers that reason to curl's own error.
 * download_verified adds a SHA-256 over the chunks and compares it once the file is closed.
 */
#include "http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

namespace quill::http {
namespace fs = std::filesystem;

namespace {

// The flag makes concurrent first requests wait for one global initialisation, which libcurl wants
// before a handle is made.
void init_once() {
    static std::once_flag done;
    std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct DigestCloser {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The false marks an ordinary failure; download_verified alone builds one with checksum_mismatch
// set.
Failure failure(std::string detail) { return Failure{false, std::move(detail)}; }

// Tab passes, while CR, LF, NUL and DEL are caught. The loop variable is unsigned so that bytes
// from 0x80 up pass; as negative chars they would count as smaller than 32.
bool has_control_character(std::string_view text) {
    for (const unsigned char c : text) {
        if ((c < 32 && c != '\t') || c == 127) return true;
    }
    return false;
}

// The state one transfer's callbacks share.
struct Transfer {
    // Owned by get and valid only while it runs; the callbacks ask it for the status and the
    // announced length.
    CURL* handle = nullptr;
    // Holds the latest answer's line, so after a redirect it describes the final one.
    std::string status_line;
    // Set by a sink that stopped the transfer on purpose; replaces curl's own text.
    std::optional<Failure> stopped;
    // Set when on_body turns an answer away, because curl itself then reports no more than a write
    // error.
    bool refused_status = false;
    // Answers false to end the transfer, after putting its reason in `stopped`.
    std::function<bool(const char*, std::size_t)> sink;
    const Progress* progress = nullptr;
    std::string url;
    // The most the accepted answer's body may hold, announced or counted.
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;

    // Stops the transfer when `length` passes the bound.
    bool within_bound(std::uint64_t length) {
        // The bound itself is allowed: with 1048576 a body of that length passes and one of
        // 1048577 stops.
        if (length <= max_bytes) return true;
        stopped = Failure{false, url + ": the answer is longer than " + std::to_string(max_bytes) + " bytes"};
        return false;
    }
};

// curl reports -1 when the server gave no length, which becomes nullopt; a real 0 stays 0.
std::optional<std::uint64_t> announced_length(CURL* handle) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
}

// Stays 0 until an answer has arrived, which the callers' tests for 200 to 299 treat as not
// accepted.
long status_of(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// curl calls this for each header line of each answer in a redirect chain. Returning anything but
// the full size would end the transfer, so lines of no interest are still reported as consumed.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        transfer.status_line = line;
    }
    return size * count;
}

// A return that differs from the piece's length makes curl give up; get then finds the real reason
// in `stopped` or `refused_status`.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const long status = status_of(transfer.handle);
    // The body of a refused answer is never read.
    if (status < 200 || status > 299) {
        transfer.refused_status = true;
        return 0;
    }
    const std::size_t length = size * count;
    // The announced length is tested first, so an oversized body is refused before a byte reaches
    // the sink. A missing length counts as 0 and leaves the running total to catch it: with a
    // bound of 10 and 8 received, a piece of 3 makes 11 and stops.
    if (!transfer.within_bound(announced_length(transfer.handle).value_or(0)) ||
        !transfer.within_bound(transfer.received + length)) {
        return 0;
    }
    transfer.received += length;
    return transfer.sink(data, length) ? length : 0;
}

// curl also calls this before the body starts and while nothing arrives, so the same count may be
// reported repeatedly.
int on_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    // An announced length past the bound ends the transfer before its body comes.
    const long status = status_of(transfer.handle);
    // curl gives `total` as 0 while the length is unknown. The status test keeps the length of a
    // redirect or error page from being reported as a broken bound. A non-zero return aborts the
    // transfer.
    if (status >= 200 && status <= 299 && total > 0 && !transfer.within_bound(static_cast<std::uint64_t>(total))) {
        return 1;
    }
    // The pointer is null for fetch_text, and the function it points to may be empty; calling an
    // empty one would throw.
    if (transfer.progress && *transfer.progress) {
        (*transfer.progress)(
            static_cast<std::uint64_t>(received),
            total > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
    }
    return 0;
}

// "404 Not Found" from "HTTP/1.1 404 Not Found"; the bare number when no phrase came.
std::string status_text(const Transfer& transfer) {
    const auto first_space = transfer.status_line.find(' ');
    if (first_space != std::string::npos) {
        std::string rest = transfer.status_line.substr(first_space + 1);
        // A bare "404" has size 3 and falls through to the number; the size test also keeps
        // rest[3] in range.
        if (rest.size() > 3 && rest[3] == ' ') return rest;
    }
    return std::to_string(status_of(transfer.handle));
}

// One GET whose body goes to `sink`, which answers false to stop with its own failure.
std::expected<void, Failure> get(const std::string& url, const Options& options, Transfer& transfer) {
    init_once();
    // A CR or LF in the user agent would end its header line and start another.
    if (has_control_character(options.user_agent)) {
        return std::unexpected(failure("http client: the user agent holds a control character"));
    }
    std::unique_ptr<CURL, CurlCloser> handle(curl_easy_init());
    if (!handle) return std::unexpected(failure("http client: libcurl could not make a handle"));
    CURL* curl = handle.get();
    // The callbacks reach the handle and the URL through the Transfer, so both are set before curl
    // runs.
    transfer.handle = curl;
    transfer.url = url;
    char error_text[CURL_ERROR_SIZE] = {};

    // curl_easy_setopt is variadic and converts nothing, so numbers must already be long, hence
    // the 1L forms and the casts.
    const auto set = [&](auto option, auto value) { return curl_easy_setopt(curl, option, value) == CURLE_OK; };
    // The first refused option ends the chain, and no request goes out. NOSIGNAL keeps curl's
    // time-outs from using signals, which would disturb a threaded program. The low-speed pair
    // ends a transfer that stays under 1 byte per second for the idle time. NOPROGRESS must be 0,
    // or on_progress is not called. Seconds become milliseconds where the option wants them: 10
    // gives 10000.
    const bool ready = set(CURLOPT_URL, url.c_str()) && set(CURLOPT_ERRORBUFFER, error_text) &&
                       set(CURLOPT_NOSIGNAL, 1L) &&
                       // Code and its digests arrive over https only, redirects included.
                       set(CURLOPT_PROTOCOLS_STR, "https") && set(CURLOPT_REDIR_PROTOCOLS_STR, "https") &&
                       set(CURLOPT_FOLLOWLOCATION, 1L) && set(CURLOPT_MAXREDIRS, 10L) &&
                       set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
                       set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count() * 1000)) &&
                       set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.overall_timeout.count() * 1000)) &&
                       set(CURLOPT_LOW_SPEED_LIMIT, 1L) &&
                       set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.idle_timeout.count())) &&
                       set(CURLOPT_USERAGENT, options.user_agent.c_str()) && set(CURLOPT_SSL_VERIFYPEER, 1L) &&
                       set(CURLOPT_SSL_VERIFYHOST, 2L) && set(CURLOPT_HEADERFUNCTION, on_header) &&
                       set(CURLOPT_HEADERDATA, &transfer) && set(CURLOPT_WRITEFUNCTION, on_body) &&
                       set(CURLOPT_WRITEDATA, &transfer) && set(CURLOPT_NOPROGRESS, 0L) &&
                       set(CURLOPT_XFERINFOFUNCTION, on_progress) && set(CURLOPT_XFERINFODATA, &transfer);
    const std::string ca_file = options.ca_file ? options.ca_file->string() : std::string();
    // CURLOPT_CAINFO is touched only when a file was given, since it replaces the authorities curl
    // trusts by default.
    if (!ready || (options.ca_file && !set(CURLOPT_CAINFO, ca_file.c_str()))) {
        return std::unexpected(
            failure(std::string("http client: ") + (error_text[0] ? error_text : "an option was refused")));
    }

    const CURLcode result = curl_easy_perform(curl);
    // The order of these tests picks the message: a callback's own reason, then the refused
    // status, then curl's error. The status is tested again because an answer without a body, such
    // as a 404 of length 0, never reaches on_body and counts as a success for curl.
    if (transfer.stopped) return std::unexpected(*transfer.stopped);
    const long status = status_of(curl);
    if (transfer.refused_status || (result == CURLE_OK && (status < 200 || status > 299))) {
        return std::unexpected(failure(url + ": HTTP " + status_text(transfer)));
    }
    if (result != CURLE_OK) {
        return std::unexpected(failure(url + ": " + (error_text[0] ? error_text : curl_easy_strerror(result))));
    }
    return {};
}

// Strict UTF-8 with each bad byte replaced by U+FFFD.
std::string decode_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // C0, C1 and F5 to FF cannot begin well-formed UTF-8 and give 0, as do stray continuation
        // bytes.
        std::size_t length = byte < 0x80                    ? 1
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
        // A sequence cut off by the end is not whole: E2 82 alone wants 3 bytes and has 2, so each
        // of them becomes a U+FFFD.
        bool whole = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (whole && length >= 3) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            // Overlong forms, surrogates and values past U+10FFFF.
            if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second > 0x9F) || (byte == 0xF0 && second < 0x90) ||
                (byte == 0xF4 && second > 0x8F)) {
                whole = false;
            }
        }
        if (!whole) {
            text += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good sequence right behind it is still found: C3 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        text.append(bytes.substr(i, length));
        i += length;
    }
    return text;
}

// The set is fixed ASCII, so the locale has no say and no byte of a longer UTF-8 sequence is cut
// away.
std::string trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The error comes in as a value, so building the path text cannot change it first.
std::string system_failure(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

}  // namespace

// The high half comes first: 0xAF gives "a", then "f".
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::expected<std::string, Failure> fetch_text(const std::string& url, const Options& options) {
    std::string body;
    Transfer transfer;
    // The text bound is fixed; options.max_download_bytes has no effect here.
    transfer.max_bytes = max_text_bytes;
    transfer.sink = [&](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    };
    if (auto done = get(url, options, transfer); !done) return std::unexpected(done.error());
    // Decoding waits for the whole body because a character may be split between pieces: C3 ending
    // one and A9 opening the next would otherwise give two U+FFFD instead of one letter.
    return trim(decode_utf8(body));
}

namespace {

// The body into `destination`, each chunk handed to `on_chunk` before it is written. The
// file is gone afterwards unless the transfer succeeded.
std::expected<void, Failure> stream_to_file(const std::string& url, const fs::path& destination, const Options& options,
                                            const Progress& progress, const Chunks& chunks) {
    // -1 means that no file is open; the closures below share this descriptor.
    int fd = -1;
    // Runs even when nothing was opened, so a refused answer also removes a file that stood at
    // `destination` before.
    const auto remove_file = [&] {
        if (fd >= 0) ::close(fd);
        fd = -1;
        std::error_code ignored;
        fs::remove(destination, ignored);
    };
    // The file is made when the first byte of an accepted answer arrives.
    const auto open_file = [&]() -> std::optional<Failure> {
        if (fd >= 0) return std::nullopt;
        std::error_code error;
        if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), error);
        if (error) return failure(destination.parent_path().string() + ": " + error.message());
        // An existing file is emptied, and O_CLOEXEC keeps the descriptor out of programs started
        // meanwhile.
        fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return failure(system_failure(destination, errno));
        return std::nullopt;
    };

    Transfer transfer;
    transfer.progress = &progress;
    transfer.max_bytes = options.max_download_bytes;
    transfer.sink = [&](const char* data, std::size_t size) {
        if (auto opened = open_file()) {
            transfer.stopped = *opened;
            return false;
        }
        // A write that fails after this still fails the transfer, and download_verified then
        // returns without reading its digest.
        if (chunks) chunks(std::span(reinterpret_cast<const std::uint8_t*>(data), size));
        while (size > 0) {
            // write may take less than it was given: with 100 bytes to go and 60 put, the loop
            // comes round for the remaining 40.
            const ssize_t put = ::write(fd, data, size);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                transfer.stopped = failure(system_failure(destination, errno));
                return false;
            }
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    };

    auto done = get(url, options, transfer);
    // An accepted answer with an empty body never calls the sink, so the file is made here.
    if (done) {
        if (auto opened = open_file()) done = std::unexpected(*opened);
    }
    // close can report a write error that was held back, so its result counts. The exchange sets
    // fd to -1 first; otherwise remove_file would close the same number again, which another
    // thread might have been given by then.
    if (done && ::close(std::exchange(fd, -1)) != 0)
        done = std::unexpected(failure(system_failure(destination, errno)));
    if (!done) remove_file();
    return done;
}

}  // namespace

// Chunks may have been handed over before a failure, so what they showed counts only once this
// succeeds.
std::expected<void, Failure> download(const std::string& url, const fs::path& destination, const Options& options,
                                      const Progress& progress, const Chunks& chunks) {
    return stream_to_file(url, destination, options, progress, chunks);
}

std::expected<void, Failure> download_verified(const std::string& url, const fs::path& destination,
                                               const std::string& expected_sha256, const Options& options,
                                               const Progress& progress) {
    std::unique_ptr<EVP_MD_CTX, DigestCloser> digest(EVP_MD_CTX_new());
    // The digest is set up first, so no request is sent when SHA-256 cannot be had.
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        return std::unexpected(failure(url + ": SHA-256 is not available"));
    }
    auto done = stream_to_file(url, destination, options, progress, [&digest](std::span<const std::uint8_t> bytes) {
        EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
    });
    if (!done) return done;
    const auto remove_file = [&] {
        std::error_code ignored;
        fs::remove(destination, ignored);
    };

    std::array<std::uint8_t, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), value.data(), &length);
    // The array has room for the largest digest; SHA-256 sets `length` to 32, which gives 64
    // digits.
    const std::string computed = hex(std::span(value.data(), length));
    // Comparing sizes first refuses a mere prefix of the digest and keeps the index within both
    // strings. Only the expected side is lowered, as hex already gives lower case.
    bool same = computed.size() == expected_sha256.size();
    for (std::size_t i = 0; same && i < computed.size(); ++i) {
        same = computed[i] == static_cast<char>(std::tolower(static_cast<unsigned char>(expected_sha256[i])));
    }
    if (!same) {
        remove_file();
        return std::unexpected(Failure{true, url + ": expected " + expected_sha256 + ", got " + computed});
    }
    return {};
}

}  // namespace quill::http
