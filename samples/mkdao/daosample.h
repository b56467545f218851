// The sample DAO database: a small publishing catalogue with one table of every field kind the
// DAO driver delivers, an empty table and a system table.
#pragma once

#include <string>

namespace daosample {

// Writes the sample database to `path` (a system or host path); "" or the error text.
std::string WriteSampleDatabase(const std::string& path);

} // namespace daosample
