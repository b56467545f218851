// The sample indexed database: term dictionaries for isambridge and key tables for keybridge.
#pragma once

#include <string>

namespace sampledb {

// Writes every sample table into `hostFolder` (which must exist and hold none of them); the
// files are the same on every run. Returns an empty string, or what went wrong.
std::string WriteSampleDatabase(const std::string& hostFolder);

} // namespace sampledb
