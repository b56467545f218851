// dbhost: loads a database driver and drives it as the database-publishing host does.
#include "commands.h"
#include "console.h"

#include <iostream>

int main(int argc, char** argv) {
    // Output goes out in blocks, not a write a value (messages go out at once all the same).
    std::ios::sync_with_stdio(false);
    // The host's text is code page 1252; the console's is the locale's.
    dbhost::ConsoleBuffer out(std::cout.rdbuf()), err(std::cerr.rdbuf());
    std::ostream console(&out), messages(&err);
    std::vector<std::string> args;
    std::string bad;
    if (!dbhost::ArgumentsFromConsole(argc, argv, args, bad)) {
        std::cerr << "dbhost: this argument cannot be given in code page 1252: " << bad << "\n";
        return 2;
    }
    int code = dbhost::Run(args, console, messages);
    console.flush();
    messages.flush();
    return code;
}
