#pragma once
// The loopback end of the browser sign-in: a one-shot HTTP listener on 127.0.0.1 that
// waits for the provider's redirect to /auth/callback and hands its request target back
// to the page, and the cancel that stops a wait still listening for a connection.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

namespace quill::oauth {

// The page that tells the learner to return to the application. Its length is sent as
// the fixed number below, so the text must keep exactly that many bytes.
inline constexpr std::string_view success_page =
    "<!doctype html><html lang=\"ja\"><meta charset=\"utf-8\"><title>Quillmere Vale</title>"
    "<body style=\"font-family:system-ui,sans-serif;padding:3rem;text-align:center\">"
    "<h2>サインインが完了しました</h2><p>このタブを閉じて、アプリに戻ってください。</p></body></html>";
inline constexpr std::size_t success_page_length = 289;

inline constexpr std::uint64_t default_timeout_secs = 300;

// The target of a GET request line ("GET /auth/callback?code=abc HTTP/1.1"), or nothing
// for any other method or a line without a target.
std::optional<std::string> http_request_target(std::string_view received);

// Waits for one GET of /auth/callback on 127.0.0.1:`port` and returns its target as the
// browser sent it. `read_limit` bounds the one read of each accepted connection.
asio::awaitable<std::expected<std::string, std::string>> wait_callback(
    std::uint16_t port, std::optional<std::uint64_t> timeout_secs,
    std::chrono::steady_clock::duration read_limit = std::chrono::seconds(5));

// Wakes every wait that is listening for a connection at this instant; nothing is kept
// for waits that start later.
std::expected<void, std::string> cancel_wait();

}  // namespace quill::oauth
