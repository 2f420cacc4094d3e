#pragma once
// The page's two pool commands. A pool travels as JSON text: `examId`, `part`,
// `questions` and `usedIds`; the page's pool client is the only caller.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace quill::pool {

// The longest pool text a save takes: far above the largest pool, far below what would hold
// the machine.
inline constexpr std::size_t max_pool_json_bytes = 64 * 1024 * 1024;

// The pool of one exam and part as compact JSON with alphabetical keys: its questions in
// the order they were first stored, and the ids of those marked used.
std::expected<std::string, std::string> pool_load(const std::string& exam_id, std::int64_t part);

// Upserts every question of the pool in one transaction and marks each used or not by
// `usedIds`. Questions the pool leaves out keep their rows; only ids listed in the
// optional `removeIds` are deleted, and only from this exam and part. Any failure leaves
// the stored questions as they were.
std::expected<void, std::string> pool_save(const std::string& pool_json);

}  // namespace quill::pool
