/*
 * Sorts navigations into load, open outside or refuse, testing for the shell's own pages first.
 */
#include "navigation.h"

#include <array>

#include "own_pages.h"

namespace quill::shell {

bool is_outside_link(std::string_view url) {
    constexpr std::array<std::string_view, 4> prefixes{"http://", "https://", "mailto:", "tel:"};
    for (const auto prefix : prefixes) {
        if (url.starts_with(prefix)) return true;
    }
    return false;
}

NavigationVerdict judge_navigation(const NavigationRequest& request) {
    if (!request.new_window && (is_own_page(request.url) || request.url == "about:blank")) {
        return NavigationVerdict::load;
    }
    // New-window requests reach this test too: a clicked https link opens outside, while an own
    // page asked for in a new window is refused.
    if (request.link_click && is_outside_link(request.url)) return NavigationVerdict::open_outside;
    return NavigationVerdict::refuse;
}

}  // namespace quill::shell
