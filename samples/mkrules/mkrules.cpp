// mkrules: writes the sample logic file and rules file into a folder.
//   mkrules samples/rules
#include "rulesample.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mkrules <folder>\n";
        return 2;
    }
    std::string problem = rulesample::WriteSampleRules(argv[1]);
    if (!problem.empty()) {
        std::cerr << "mkrules: " << problem << "\n";
        return 1;
    }
    return 0;
}
