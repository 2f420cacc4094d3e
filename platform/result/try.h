#pragma once
// Forwarding the error of a std::expected up the call chain. QUILL_TRY(expr) evaluates
// expr once; on an error it returns that error unchanged from the enclosing function,
// otherwise it is the value (nothing for std::expected<void, E>):
//   auto resolved = QUILL_TRY(resolve_page_path(path));
//   QUILL_TRY(create_parent_folders(resolved));
// Plain functions only: a coroutine must co_return, which a macro cannot choose for it.

#include <expected>
#include <utility>

// A GNU statement expression (g++ and clang); __extension__ keeps -Wpedantic quiet.
#define QUILL_TRY(...)                                                                        \
    __extension__({                                                                           \
        auto&& quill_try_result_ = (__VA_ARGS__);                                             \
        if (!quill_try_result_) return std::unexpected(std::move(quill_try_result_).error()); \
        *std::move(quill_try_result_);                                                        \
    })
