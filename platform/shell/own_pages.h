#pragma once
// The address under which the shell serves its embedded files. The scheme is not
// "quill": that one belongs to the in-app links of AI replies.

#include <string>
#include <string_view>

namespace quill::shell {

inline constexpr std::string_view own_scheme = "vale";
inline constexpr std::string_view own_origin = "vale://localhost";

// "vale://localhost/index.html" for "index.html" or "/index.html".
std::string own_page_url(std::string_view path);

// True for addresses on the shell's own content.
bool is_own_page(std::string_view url);

}  // namespace quill::shell
