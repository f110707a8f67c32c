// What is left of a damaged preference file, read page by page from its bytes.
//
// SQLite refuses a file whose integrity check fails, and a damaged inner page hides every page
// below it from SQLite's own reads. The salvage does not walk the tree: it reads each page that
// looks like a page of the preference table and takes the rows whose cells are whole, so one
// damaged page loses only the rows stored on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace mv {

using PrefValue = std::variant<int32_t, std::string>;

// Every (key, value) row of the preference table found on a readable page of `file`, with the
// committed pages of its write-ahead log ("-wal" beside it) taking the place of their older
// copies. Values outside 32 bits are left out, as a normal read leaves them. When the header is
// unreadable the page size is guessed from what the pages hold.
std::map<std::string, PrefValue> salvagePrefRows(const std::filesystem::path& file);

}  // namespace mv
