/*
 * Builds addresses under the shell's origin and recognises them.
 */
#include "own_pages.h"

namespace quill::shell {

std::string own_page_url(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    return std::string(own_origin) + "/" + std::string(path);
}

bool is_own_page(std::string_view url) {
    return url.starts_with(own_origin) && (url.size() == own_origin.size() || url[own_origin.size()] == '/');
}

}  // namespace quill::shell
