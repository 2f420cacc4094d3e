#pragma once
// The load writes its JSON text directly: a pool of thousands of questions would otherwise be
// built as a tree only to be written out again. The output is what the JSON library writes for
// the same values: compact, with the library's escapes.

#include <string>
#include <string_view>

namespace quill::pool {

class JsonWriter {
public:
    std::string text;

    void raw(std::string_view part) { text.append(part); }
    // One pass both escapes and checks the text: what is not UTF-8 is left to the library's
    // writer, which replaces it.
    void string(std::string_view value);
    void key(std::string_view name);

private:
    void escape(char c);
};

}  // namespace quill::pool
