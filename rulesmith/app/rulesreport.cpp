/*
 * Writes a rule set as a text report. RulesReportText appends the title, logic file path, rules,
 * initial settings, style mappings and role table to one string in that order. RuleSection prints
 * a rule's context and then passes its begin and end blocks to PacketLines, which also prints the
 * initial settings. For each packet, PacketLines takes the name from the string table and, unless
 * a flag replaces it, the value from PacketValue. Packets are read as raw bytes by offset, so the
 * bounds checks in the small readers matter.
 */
#include "rulesreport.h"

#include "appsettings.h"
#include "ruletext.h"

#include <algorithm>
#include <string>

namespace rulesmith {

namespace {

constexpr const char* kNewline = "\r\n";
constexpr size_t kReportElementText = 81;

uint16_t Word(const uint8_t* p, size_t at) {
    return MemoryWord(p, at);
}

// The low word comes first: words 0x1234 and 0x0001 give 0x00011234.
uint32_t DoubleWord(const uint8_t* p, size_t at) {
    return static_cast<uint32_t>(Word(p, at)) | (static_cast<uint32_t>(Word(p, at + 2)) << 16);
}

std::string CodeName(int code) {
    return RulesString(RuleCodeNameId(code));
}

// Kinds whose name is followed by " = " and a value.
bool HasValue(uint16_t kind) {
    // Kinds refused here have no case in PacketValue either. A kind given a value there must pass
    // this test too, or its value would follow the name without " = ".
    if (kind < 261 || kind > 347) return false;
    switch (kind) {
    case 263:
    case 269:
    case 272:
    case 273:
    case 276:
    case 278:
    case 280:
    case 281:
    case 284:
    case 289:
    case 311:
    case 313:
    case 317:
    case 318:
    case 343:
        return false;
    default:
        break;
    }
    if ((kind >= 291 && kind <= 296) || (kind >= 299 && kind <= 309) || (kind >= 326 && kind <= 332) ||
        (kind >= 335 && kind <= 337))
        return false;
    return true;
}

std::string TextAt(const uint8_t* p, size_t at, uint16_t size) {
    std::string text;
    // The size is an end offset in the packet, not a length, so a start at or past it gives an
    // empty text.
    for (size_t i = at; i < size && p[i]; ++i)
        text += static_cast<char>(p[i]);
    return text;
}

std::string WideTextAt(const uint8_t* p, size_t at, uint16_t size) {
    std::string text;
    // Stops before an odd last byte, which would make Word read past the packet. Characters above
    // 255 have no single-byte form here and become "?".
    for (size_t i = at; i + 1 < size; i += 2) {
        uint16_t c = Word(p, i);
        if (!c) break;
        text += c < 256 ? static_cast<char>(c) : '?';
    }
    return text;
}

std::string PacketValue(const uint8_t* p) {
    uint16_t kind = PacketKindOf(p), size = PacketSizeOf(p);
    // Offsets past the packet's end read as zero, so a short packet prints zeros or empty texts
    // instead of its neighbour's bytes.
    auto byte = [&](size_t at) { return at < size ? p[at] : uint8_t{0}; };
    auto word = [&](size_t at) { return at + 1 < size ? Word(p, at) : uint16_t{0}; };
    switch (kind) {
    case 261: // the 32-byte name after the widened words
        // Offsets 33 to 64 are the 32 bytes of the name; a shorter packet ends the text sooner.
        return TextAt(p, 33, std::min<uint16_t>(size, 65));
    case 262:
        return FormatMeasurement(word(5), 4);
    case 264:
    case 265:
    case 282:
    case 283:
        return FormatMeasurement(word(5), 0);
    case 266:
        // The value 124 says that a 32-bit length follows at offset 6, which takes a packet of at
        // least 10 bytes. Any other value is itself a code with a name.
        if (byte(5) == 124) return FormatMeasurement(static_cast<long>(size >= 10 ? DoubleWord(p, 6) : 0), 0);
        return CodeName(byte(5));
    case 267:
    case 268:
    case 270:
    case 279:
    case 285:
    case 286:
    case 321:
    case 325:
    case 333:
    case 334:
        return CodeName(byte(5));
    case 274:
    case 288: {
        // Names appear in table order, not in bit order: a word of 1025 prints string 505 before
        // string 1162.
        static const std::pair<uint16_t, UINT> kBits[] = {{1024, 505}, {1, 1162},   {2, 1163},  {4, 1164},
                                                          {8, 1165},   {16, 1166},  {32, 1145}, {512, 1170},
                                                          {64, 1167},  {128, 1168}, {256, 1169}};
        std::string text;
        for (auto [bit, id] : kBits)
            if (word(5) & bit) text += RulesString(id) + " ";
        return text;
    }
    case 275:
        return std::to_string(byte(6)) + "," + std::to_string(byte(7)) + "," + std::to_string(byte(8));
    case 277:
        return TextAt(p, 11, size);
    case 287: {
        static const UINT kAlign[] = {1156, 1157, 1158, 0, 1159};
        // The range is tested before the table is indexed; value 3 has no string and gives an
        // empty text, as do values above 4.
        return byte(5) <= 4 && kAlign[byte(5)] ? RulesString(kAlign[byte(5)]) : std::string();
    }
    case 290:
    case 324:
        return std::to_string(word(5));
    case 297:
        return RulesString(1065);
    case 298:
        return RulesString(1064);
    case 271:
    case 310:
    case 323:
        return WideTextAt(p, 5, size);
    case 314:
    case 315:
    case 316:
    case 319:
    case 320: {
        std::string label = RulesString(1160);
        // A label missing from the string table is replaced by English text, so the number is not
        // left unexplained.
        std::string text = label.empty() ? "; level: " : "; " + label + ": ";
        text += std::to_string(byte(5));
        if (kind == 320) text += "; " + CodeName(byte(6));
        if (kind == 319) {
            std::string value = RulesString(1161);
            text += (value.empty() ? "; value: " : "; " + value + ": ") + std::to_string(byte(5));
        }
        return text;
    }
    case 322:
        return CodeName(byte(65));
    case 338:
    case 339:
    case 340:
    case 341:
    case 342:
        return RulesString(1171);
    case 345: {
        std::string text = CodeName(byte(5)) + "; ";
        // The word at offset 213 is named only when the code is 17 and bit 2 of the next byte is
        // set.
        if (byte(5) == 17 && (byte(6) & 2))
            text += CodeName(word(213)) + ": ";
        else
            text += ": ";
        return text;
    }
    case 346:
    case 347:
        return TextAt(p, 8, size);
    default:
        return {};
    }
}

// The packet lines of a block. Most kinds have no name in the string table; they are listed by
// number rather than ending the report at the first of them.
int PacketLines(const BlockDesc& block, std::string& out) {
    for (int i = 0; i < block.count; ++i) {
        const uint8_t* p = PacketAt(block, i);
        // Ends the block at the first packet that cannot be located, even if the count promises
        // more.
        if (!p) break;
        uint16_t kind = PacketKindOf(p);
        UINT nameId = RuleCodeNameId(kind);
        out += nameId ? RulesString(nameId) : "#" + std::to_string(kind);
        if (HasValue(kind)) out += " = ";
        uint8_t flags = p[4];
        // Either flag replaces the value with a fixed text, and 0x08 wins when both are set.
        if (flags & (0x08 | 0x40)) {
            // HasValue refuses these three kinds, so the " = " is added here. Kinds 338 to 342
            // already have theirs and add only their text.
            if (kind == 280 || kind == 281 || kind == 336) out += " = " + RulesString(1154);
            if (kind >= 338 && kind <= 342) out += RulesString(1155);
            out += " " + RulesString((flags & 0x08) ? 1091 : 1092);
        } else {
            out += PacketValue(p);
        }
        // Independent of the flags above: the mark follows a value as well as a replacement text.
        if (flags & 0x20) {
            std::string mark = RulesString(1065);
            out += " ";
            if (!mark.empty()) out += "[" + mark + "]";
        }
        out += kNewline;
    }
    return 0;
}

int RuleSection(const LogicModel& model, const RuleSet& rules, const RuleRecord& rule, std::string& out) {
    // A rule without context entries leaves no trace in the report, not even its blocks.
    if (rule.contextCount == 0) return 0;
    for (int k = 0; k < rule.contextCount; ++k) {
        // Entries are printed from last to first, each three spaces deeper: of three entries,
        // number 2 starts at the margin and number 0 is indented by six.
        const ContextEntry& entry = rule.context[rule.contextCount - 1 - k];
        std::string indent(static_cast<size_t>(3 * k), ' ');
        std::string element;
        GetElementText(model, rules, entry.element, 0, kReportElementText, rule.flags, element);
        out += indent + "<" + element + ">";
        if (k + 1 < rule.contextCount) out += RulesString(1102);
        out += kNewline;
        // Role and path belong to the whole rule, so they are printed once, under the first
        // context line.
        if (k == 0) {
            if (rule.role != kRoleOrdinary)
                out += indent + RulesString(1098) + "   " + RoleText(rule.role) + kNewline;
            if (rule.path) out += indent + RulesString(1106) + "   " + rule.path + kNewline;
        }
        if (entry.conditionCount) {
            out += indent + RulesString(1099) + kNewline;
            for (int c = 0; c < entry.conditionCount; ++c) {
                std::string attribute, value;
                GetAttributeText(model, rules, entry.conditions[c].attribute, attribute);
                // A value is looked up together with its attribute, so both ids are passed.
                GetValueText(model, rules, entry.conditions[c].attribute, entry.conditions[c].value, true,
                             value);
                out += indent + attribute + " = " + value + kNewline;
            }
        }
    }
    out += kNewline + RulesString(1094) + kNewline;
    if (rule.begin.block) {
        if (int code = PacketLines(rule.begin, out)) return code;
    } else {
        out += RulesString(1095) + kNewline;
    }
    out += kNewline + RulesString(1096) + kNewline;
    if (rule.end.block) {
        if (int code = PacketLines(rule.end, out)) return code;
    } else {
        out += RulesString(1095) + kNewline + kNewline;
    }
    std::string own;
    // The closing tag takes the rule's own element rather than a context entry, and stands at the
    // margin.
    GetElementText(model, rules, rule.element, 0, kReportElementText, rule.flags, own);
    out += std::string(kNewline) + "</" + own + ">" + kNewline + kNewline;
    return 0;
}

std::string WideName(const uint16_t* text, size_t count) {
    std::string name;
    // Names that fill all their places have no terminator, so the count ends the loop too.
    for (size_t i = 0; i < count && text[i]; ++i)
        name += text[i] < 256 ? static_cast<char>(text[i]) : '?';
    return name;
}

} // namespace

int RulesReportText(const LogicModel& model, const RuleSet& rules, const std::vector<RuleRecord*>& list,
                    const std::string& title, std::string& out) {
    // Assigns rather than appends, so earlier contents of the string are dropped.
    out = (title.empty() ? std::string("untitled") : title) + kNewline + kNewline;
    if (model.IsLogicLoaded()) out += model.Path() + kNewline + kNewline;
    // Null entries in the list are skipped.
    for (const RuleRecord* rule : list)
        if (rule)
            if (int code = RuleSection(model, rules, *rule, out)) return code;
    out += kNewline;
    if (rules.settings.block.count) {
        out += RulesString(1100) + kNewline;
        if (int code = PacketLines(rules.settings.block, out)) return code;
    }
    out += kNewline;
    if (!rules.styleMappings.empty()) {
        out += RulesString(1097) + kNewline + kNewline;
        for (const StyleMapping& m : rules.styleMappings) {
            std::string name = WideName(m.name, 16);
            // With two or more slots each gets its own line, five at most, so a count of 7 prints
            // 5. Otherwise the first role stands beside the name.
            if (m.slots >= 2) {
                out += name + kNewline;
                for (int s = 0; s < m.slots && s < 5; ++s)
                    out += "\t" + WideName(m.slotNames[s], 16) + "\t" + RoleText(m.roles[s]) + kNewline;
            } else {
                out += name + "\t" + RoleText(m.roles[0]) + kNewline;
            }
        }
    }
    out += kNewline;
    if (rules.hasRoleTable) {
        out += RulesString(1093) + kNewline + kNewline;
        for (const RoleEntry& e : rules.roles) {
            // Elements without a role are left out of the table.
            if (e.role == kRoleNone) continue;
            std::string element;
            // Role entries carry no rule flags, so kTextUnknown is passed in their place.
            GetElementText(model, rules, e.element, 0, kReportElementText, kTextUnknown, element);
            out += element + "\t" + RoleText(e.role);
            // One text is chosen from the low three bits, the lowest set bit winning: flags of 6
            // give string 1105, and only 4 alone gives 1104.
            if (e.flags & 0x07)
                out += "\t   " + RulesString((e.flags & 1) ? 1103 : (e.flags & 2) ? 1105 : 1104);
            out += kNewline;
        }
    }
    return 0;
}

} // namespace rulesmith
