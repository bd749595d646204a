#pragma once
// The program's compiled-in resources: the string table, menus, accelerators and pictures.
#include <string>
#include <string_view>

namespace resources {

// Bytes of a resource file compiled in from resources/ (empty when there is none).
std::string_view File(std::string_view name);

// Text of a string-table entry, or nullptr when the id has none.
const std::string* String(long id);

// Whether the table's text for id was written for this program rather than quoted.
bool IsWrittenHere(long id);

}  // namespace resources
