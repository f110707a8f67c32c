// What is left of a damaged preference file, read page by page from its bytes.
//
// SQLite refuses a file whose integrity check fails, and a damaged inner page hides every page
// below it from SQLite's own reads. The salvage walks the table's tree as far as its pages are
// sound, then reads every other page that looks like a page of the preference table, and takes
// the rows whose cells are whole, so one damaged page loses only the rows stored on it. Pages on
// the file's list of free pages are left out: they keep deleted rows and older values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace mv {

using PrefValue = std::variant<int32_t, std::string>;

// Every (key, value) row of the preference table found on a readable page of `file` that is not
// free, with the committed pages of its write-ahead log ("-wal" beside it) taking the place of
// their older copies. A key found both on a page the tree reaches and on one only the page-by-
// page reading finds takes the tree's copy. Values outside 32 bits are left out, as a normal read leaves them. When the header is
// unreadable the page size is guessed from what the pages hold.
std::map<std::string, PrefValue> salvagePrefRows(const std::filesystem::path& file);

}  // namespace mv
