#pragma once
// What the web view may load: only the shell's own pages. A link the learner clicks to
// an outside http, https, mailto or tel address opens with the system instead; any
// other navigation away, and every new window, is refused.

#include <string_view>

namespace quill::shell {

enum class NavigationVerdict { load, open_outside, refuse };

struct NavigationRequest {
    std::string_view url;
    bool new_window = false;
    bool link_click = false;  // started by the learner clicking a link
};

NavigationVerdict judge_navigation(const NavigationRequest& request);

// http:, https:, mailto: and tel: addresses, exactly as the opener accepts them.
bool is_outside_link(std::string_view url);

}  // namespace quill::shell
