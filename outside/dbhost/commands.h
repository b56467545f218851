// dbhost, the database-publishing host's command line: runs one command over a driver.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace dbhost {

// `args` are the command line without the program name. Output goes to `out`, messages to
// `err`; the result is the exit code (0 done, 1 a driver call failed, 2 a usage error).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace dbhost
