// Helpers for tests: temporary folders and the data root of this test program.
#pragma once

#include <string>

namespace suite_test {

// A new empty folder under the system's temporary folder.
std::string MakeTempFolder(const char* tag);
// The data root this test program runs on (also in $SUITE_DATA_ROOT).
std::string& DataRootFolder();

} // namespace suite_test
