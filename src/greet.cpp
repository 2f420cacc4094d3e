/*
 * Joins the name as given into one fixed welcome sentence.
 */
#include "greet.h"

namespace quill::app {

std::expected<std::string, std::string> greet(const std::string& name) {
    return "Hello, " + name + "! Welcome to Quillmere Vale.";
}

}  // namespace quill::app
