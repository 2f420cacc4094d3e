/*
 * Turns an errno value into text: 2 gives "No such file or directory (os error 2)" on Linux.
 */
#include "platform/fs/system_error.h"

#include <system_error>

namespace quill::fs {

std::string system_error_text(int error_number) {
    return std::system_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace quill::fs
