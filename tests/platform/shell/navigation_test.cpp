/*
 * Tables navigation requests against the verdict each must get: load in the window, open outside,
 * or refuse. The verdict depends on the address, on whether a new window is asked for, and on
 * whether a link was clicked.
 */
#include "platform/shell/navigation.h"

#include <gtest/gtest.h>

namespace quill::shell {
namespace {

TEST(Navigation, LoadsOnlyOwnPagesAndSendsClickedOutsideLinksToTheOpener) {
    using enum NavigationVerdict;
    struct Case {
        NavigationRequest request;
        NavigationVerdict verdict;
    };
    // An outside address needs a click to be opened, new window or not, while an own page in a new
    // window is refused even with one. "localhostile" shows that the host must match whole, not as
    // a prefix. Schemes are compared case-sensitively, so "HTTPS:" is refused.
    const std::vector<Case> cases{
        {{.url = "vale://localhost/index.html"}, load},
        {{.url = "about:blank"}, load},
        {{.url = "vale://localhost/index.html", .new_window = true, .link_click = true}, refuse},
        {{.url = "vale://localhostile/index.html"}, refuse},
        {{.url = "https://example.com/"}, refuse},
        {{.url = "https://example.com/", .link_click = true}, open_outside},
        {{.url = "https://example.com/", .new_window = true, .link_click = true}, open_outside},
        {{.url = "https://example.com/", .new_window = true}, refuse},
        {{.url = "http://example.com/", .link_click = true}, open_outside},
        {{.url = "mailto:a@example.com", .link_click = true}, open_outside},
        {{.url = "tel:+81300000000", .link_click = true}, open_outside},
        {{.url = "file:///etc/passwd", .link_click = true}, refuse},
        {{.url = "javascript:alert(1)", .link_click = true}, refuse},
        {{.url = "HTTPS://example.com/", .link_click = true}, refuse},
        {{.url = "quill://study/part5", .link_click = true}, refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_navigation(c.request), c.verdict)
            << c.request.url << " new_window=" << c.request.new_window << " click=" << c.request.link_click;
    }
}

}  // namespace
}  // namespace quill::shell
