// mkrules: writes the sample logic file and rules file into a folder.
//   mkrules samples/rules
#include "rulesample.h"

#include "support/usage.h"

#include <iostream>

namespace {

const char kUsage[] =
    "usage: mkrules FOLDER\n"
    "\n"
    "Writes the sample rules into FOLDER: book.lgc (the logic file) and book.tgm (the rules, which\n"
    "name their publication C:\\Pavonex\\book.pub), which rulesmith edits.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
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
