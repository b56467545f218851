// Result codes of rulesmith's file layer, rule model and loader, and the logic-file reader's
// own codes. The values are the program's: messages and callers key on them.
#pragma once

namespace rulesmith {

enum RulesCode : int {
    kRulesOk = 0,
    kRulesNoMemory = 5,
    kRulesNotFound = 10,     // a name or record not found, or a choice cancelled
    kRulesNotRulesFile = 11, // magic, product or file type
    kRulesFormatError = 13,  // read, write or format error; also a bad argument
    kRulesTooNew = 14,       // major version above 2
    kRulesListError = 25,    // a list box reported an error
};

enum LogicCode : int {
    kLogicOk = 0,
    kLogicNotLogicFile = 2, // not a logic file, a section out of order, or a damaged index
    kLogicReadError = 3,    // read error or premature end
    kLogicNoMemory = 4,
    kLogicOldFormat = 5, // the older logic-file format (file type 0x0A)
};

} // namespace rulesmith
