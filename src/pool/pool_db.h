#pragma once
// The question-pool database, `.quill/content-bank.sqlite` under the data root. Every
// pool command opens its own connection here; nothing is kept between calls.

#include <expected>
#include <string>

#include "src/pool/sqlite.h"

namespace quill::pool {

// An open connection with the schema created and migrated, in write-ahead-log mode.
std::expected<sqlite::Connection, std::string> pool_db();

}  // namespace quill::pool
