// dbhost: loads a database driver and drives it as the database-publishing host does.
#include "commands.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return dbhost::Run(args, std::cout, std::cerr);
}
