// The sample rule set over the sample book DTD: rules of every tag kind with contexts,
// conditions on model and unknown attributes, free-text values, a rule of an element the DTD
// does not know, packets of the fixed, wide and variable kinds, a path, element roles, initial
// settings and a style mapping. Written by the generator and reloaded by the tests.
#pragma once

#include "logicmodel.h"
#include "ruleset.h"

#include <string>
#include <vector>

namespace rulesample {

// A packet in memory layout of `size` bytes: kind and size words set, the rest zero.
std::vector<uint8_t> MemoryPacket(uint16_t kind, uint16_t size);
// A tag (346) or text (347) packet: a byte, the text's length with its NUL, the text.
std::vector<uint8_t> TextPacket(uint16_t kind, uint8_t byte, const std::string& text);

// Builds the sample rules into `rules` (pools, roles, settings, style mapping) and `list`
// (records from the rule set's heap, freed by FreeSampleRules). 0 or a rules code.
int BuildSampleRules(const rulesmith::LogicModel& model, rulesmith::RuleSet& rules,
                     std::vector<rulesmith::RuleRecord*>& list);
void FreeSampleRules(rulesmith::RuleSet& rules, std::vector<rulesmith::RuleRecord*>& list);

// Writes "book.lgc" and "book.tgm" into a host folder (made the current folder, so the rules
// file names its logic file without a folder). Empty, or what went wrong.
std::string WriteSampleRules(const std::string& hostFolder);

} // namespace rulesample
