/*
 * Answers a call by looking its exact name up in a fixed list of rows and running the row found.
 * The handler holds the list through a shared pointer, so its copies use one table; false tells
 * the caller that no row matched and nothing was answered.
 */
#include "registry.h"

#include <algorithm>
#include <memory>

namespace quill::shell {
namespace {

// Rows ordered by name length, so a name is compared only against those of its length.
class CommandTable {
public:
    explicit CommandTable(std::vector<CommandRow> rows) : rows_(std::move(rows)) {
        // The sort is stable, so if two rows share a name, the one listed first answers.
        std::ranges::stable_sort(rows_, {}, [](const CommandRow& row) { return row.name.size(); });
    }

    const CommandRow* find(std::string_view name) const {
        const auto same_length =
            std::ranges::equal_range(rows_, name.size(), {}, [](const CommandRow& row) { return row.name.size(); });
        const auto found = std::ranges::find(same_length, name, &CommandRow::name);
        return found == same_length.end() ? nullptr : &*found;
    }

private:
    std::vector<CommandRow> rows_;
};

}  // namespace

CommandHandler command_handler(std::vector<CommandRow> rows) {
    auto table = std::make_shared<const CommandTable>(std::move(rows));
    return [table](CommandCall& call) {
        const CommandRow* row = table->find(call.name);
        if (!row) return false;
        row->answer(call);
        return true;
    };
}

}  // namespace quill::shell
