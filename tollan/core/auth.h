#pragma once
// Signing in to the tools through their own sign-in flows: asking a tool whether it is
// signed in, and running its interactive sign-in as a child until it ends, is cancelled
// or runs out of time. The application itself never sees a password or a token.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tollan.h"

namespace quill::tollan {

enum class SignIn { logged_in, logged_out, unknown };

struct AuthStatus {
    SignIn state = SignIn::unknown;
    std::optional<std::string> account;  // the e-mail address as the tool reports it

    bool operator==(const AuthStatus&) const = default;
};

// {"state": ..., "account": ...}; the account key is left out when there is none.
void to_json(nlohmann::ordered_json& json, const AuthStatus& status);
// The same fields for sorted JSON.
void to_json(nlohmann::json& json, const AuthStatus& status);

// Claude Code's "auth status --json": unknown unless it is JSON with a boolean loggedIn.
AuthStatus parse_claude_status(std::string_view text);

// Codex's "login status" (standard output and error joined): signed in only with
// ChatGPT; any other kind of sign-in is one the application does not use.
AuthStatus parse_codex_status(std::string_view text);

inline constexpr std::chrono::seconds status_time_limit{20};
inline constexpr std::chrono::seconds login_time_limit{600};

// Fails only when the tool has no usable copy (cli_missing); a status that cannot be
// obtained in time or read is "unknown", and the query's whole tree is gone by then.
asio::awaitable<std::expected<AuthStatus, Error>> auth_status(const Tollan& tollan, runtime::Runtime& runtime,
                                                              Tool tool,
                                                              std::chrono::milliseconds limit = status_time_limit);

// Hears the sign-in page's address once the tool has printed it.
using AddressSink = std::function<void(const std::string& address)>;

// Runs the tool's own sign-in until it ends. A cancel (Tollan::cancel_login) or the time
// limit kills the sign-in's whole process tree and answers `stopped`. The first https
// address the tool prints on either stream goes to `on_address`, so a learner whose browser
// did not open can open it by hand.
asio::awaitable<std::expected<void, Error>> login(const Tollan& tollan, runtime::Runtime& runtime, Tool tool,
                                                  AddressSink on_address = {},
                                                  std::chrono::milliseconds limit = login_time_limit);

// The first https address in one line of the tool's output, up to white space, a quote or
// an angle bracket; none when the line holds none.
std::optional<std::string> sign_in_address(std::string_view line);

}  // namespace quill::tollan
