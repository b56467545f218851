// The field lists of the rules file's fixed records: one list per record, used by the reader
// to decode and by the writer to encode. Private to the rules-file modules.
#pragma once

#include "fieldcodec.h"
#include "rulesfile.h"

#include <array>

namespace rulesmith {

// Record sizes in the file. The reader checks counts against them and steps by them, and the
// writer grows its tables by them, so each must equal the end of the last field in the matching
// RecordFields list: here seven 2-byte fields make 14.
constexpr uint32_t kIndexRecordSize = 14;
constexpr uint32_t kRuleRecordSize = 24;
constexpr uint32_t kContextRecordSize = 6;
constexpr uint32_t kConditionRecordSize = 8;
constexpr uint32_t kValueReferenceSize = 4;
constexpr uint32_t kSettingsRecordSize = 10;
// The sum of 32 bytes of name, 1 of slots, 5 of roles, 160 of slot names, 10 of slot words and 2
// for the last word.
constexpr uint32_t kStyleMappingSize = 210;
// Also the divisor with which ReadTables turns the size of the role table into a count.
constexpr uint32_t kRoleEntrySize = 4;

// The defaults are what a saved file gets, since the writer encodes a fresh object unchanged; the
// reader overwrites them. They have to pass ReadHeader's own tests, which accept file types 13 and
// 15 and a major version up to 2.
struct RulesFilePrefix {
    uint8_t magic[4] = {0xFF, 'Q', 'D', 'X'};
    // Puts the header straight after the prefix. The writer builds its layout on that, while the
    // reader follows whatever offset it finds.
    uint32_t headerOffset = kRulesPrefixSize;
    uint8_t product = 0x21;
    uint8_t fileType = 15;
    uint8_t major = 2;
    uint8_t minor = 1;
    uint16_t zero = 0;
    uint16_t prefixSize = kRulesPrefixSize;
    uint8_t spare[2] = {0, 0};
};

// Each entry gives the kind, the byte offset in the file, the place in memory and, for arrays, the
// number of elements. The list holds pointers into `p`, so `p` must outlive it. The end entry
// stops the codec and is why the array is one longer than the field count.
inline std::array<FieldDesc, 11> PrefixFields(RulesFilePrefix& p) {
    return {{{kFieldBytes, 0, p.magic, 4},
             {kFieldUint32, 4, &p.headerOffset, 0},
             {kFieldByte, 8, &p.product, 0},
             {kFieldByte, 9, &p.fileType, 0},
             {kFieldByte, 10, &p.major, 0},
             {kFieldByte, 11, &p.minor, 0},
             {kFieldUint16, 12, &p.zero, 0},
             {kFieldUint16, 14, &p.prefixSize, 0},
             {kFieldByte, 16, &p.spare[0], 0},
             {kFieldByte, 17, &p.spare[1], 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

// The header in its two parts, as it has always been coded: 21 fields, then 22.
inline std::array<FieldDesc, 22> HeaderFieldsFirst(RulesFileHeader& h) {
    // Covers bytes 0 to 57. The three name tables have an offset and a size but no count here,
    // because their own first word holds the number of entries; their TableRef count stays 0 on
    // reading.
    return {{{kFieldUint32, 0, &h.index.offset, 0},         {kFieldUint16, 4, &h.index.size, 0},
             {kFieldUint16, 6, &h.index.count, 0},          {kFieldUint32, 8, &h.elementNames.offset, 0},
             {kFieldUint16, 12, &h.elementNames.size, 0},   {kFieldUint32, 14, &h.frameRules.offset, 0},
             {kFieldUint16, 18, &h.frameRules.size, 0},     {kFieldUint16, 20, &h.frameRules.count, 0},
             {kFieldUint32, 22, &h.contexts.offset, 0},     {kFieldUint16, 26, &h.contexts.size, 0},
             {kFieldUint16, 28, &h.contexts.count, 0},      {kFieldUint32, 30, &h.characterRules.offset, 0},
             {kFieldUint16, 34, &h.characterRules.size, 0}, {kFieldUint16, 36, &h.characterRules.count, 0},
             {kFieldUint32, 38, &h.conditions.offset, 0},   {kFieldUint16, 42, &h.conditions.size, 0},
             {kFieldUint16, 44, &h.conditions.count, 0},    {kFieldUint32, 46, &h.attributeNames.offset, 0},
             {kFieldUint16, 50, &h.attributeNames.size, 0}, {kFieldUint32, 52, &h.valueNames.offset, 0},
             {kFieldUint16, 56, &h.valueNames.size, 0},     {kFieldEnd, 0, nullptr, 0}}};
}

inline std::array<FieldDesc, 23> HeaderFieldsSecond(RulesFileHeader& h) {
    // Goes on at byte 58 and ends at 120 + 2 = 122, which is kRulesHeaderSize. The packet area
    // alone has a 32-bit size; the tables are held to 16 bits, which the writer's Enter enforces.
    // The roles have no count, so the reader derives one from the size.
    return {{{kFieldUint32, 58, &h.valueReferences.offset, 0},
             {kFieldUint16, 62, &h.valueReferences.size, 0},
             {kFieldUint16, 64, &h.valueReferences.count, 0},
             {kFieldUint32, 66, &h.paragraphRules.offset, 0},
             {kFieldUint16, 70, &h.paragraphRules.size, 0},
             {kFieldUint16, 72, &h.paragraphRules.count, 0},
             {kFieldUint32, 74, &h.settings.offset, 0},
             {kFieldUint16, 78, &h.settings.size, 0},
             {kFieldUint16, 80, &h.settings.count, 0},
             {kFieldUint32, 82, &h.settingsNames.offset, 0},
             {kFieldUint16, 86, &h.settingsNames.size, 0},
             {kFieldUint32, 88, &h.packetOffset, 0},
             {kFieldUint32, 92, &h.packetSize, 0},
             {kFieldUint32, 96, &h.paths.offset, 0},
             {kFieldUint16, 100, &h.paths.size, 0},
             {kFieldUint32, 102, &h.styleMappings.offset, 0},
             {kFieldUint16, 106, &h.styleMappings.size, 0},
             {kFieldUint16, 108, &h.styleMappings.count, 0},
             {kFieldUint32, 110, &h.rulePaths.offset, 0},
             {kFieldUint16, 114, &h.rulePaths.size, 0},
             {kFieldUint32, 116, &h.roles.offset, 0},
             {kFieldUint16, 120, &h.roles.size, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

// RecordFields is overloaded by record type, so the reader's and writer's templates pick the
// layout from the type alone. A new kind of record needs an overload here and a size constant
// above. In this one, the three first/count pairs select runs in the frame, character and
// paragraph rule tables.
inline std::array<FieldDesc, 8> RecordFields(ElementRuleIndex& r) {
    return {{{kFieldInt16, 0, &r.element, 0},
             {kFieldUint16, 2, &r.firstFrame, 0},
             {kFieldUint16, 4, &r.frameCount, 0},
             {kFieldUint16, 6, &r.firstCharacter, 0},
             {kFieldUint16, 8, &r.characterCount, 0},
             {kFieldUint16, 10, &r.firstParagraph, 0},
             {kFieldUint16, 12, &r.paragraphCount, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

// beginOffset sits at byte 10, which is not a multiple of 4. A compiler would normally pad the
// struct there, so it cannot be copied to or from the file as it lies in memory and has to pass
// through the codec.
inline std::array<FieldDesc, 13> RecordFields(RuleTableRecord& r) {
    return {{{kFieldUint16, 0, &r.contextCount, 0},
             {kFieldUint16, 2, &r.firstContext, 0},
             {kFieldUint16, 4, &r.pathOffset, 0},
             {kFieldUint16, 6, &r.beginCount, 0},
             {kFieldUint16, 8, &r.beginLength, 0},
             {kFieldUint32, 10, &r.beginOffset, 0},
             {kFieldUint16, 14, &r.endCount, 0},
             {kFieldUint16, 16, &r.endLength, 0},
             {kFieldUint32, 18, &r.endOffset, 0},
             {kFieldByte, 22, &r.role, 0},
             {kFieldByte, 23, &r.blockFlags, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

// conditionCount records, starting at firstCondition in the condition table, belong to this
// context.
inline std::array<FieldDesc, 4> RecordFields(ContextRecord& r) {
    return {{{kFieldInt16, 0, &r.element, 0},
             {kFieldUint16, 2, &r.conditionCount, 0},
             {kFieldUint16, 4, &r.firstCondition, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

// valueReference is an index into the value-reference table, whereas nameOffset is a byte offset
// into the attribute-name table.
inline std::array<FieldDesc, 6> RecordFields(ConditionRecord& r) {
    return {{{kFieldInt16, 0, &r.attribute, 0},
             {kFieldUint16, 2, &r.nameOffset, 0},
             {kFieldUint16, 4, &r.valueReference, 0},
             {kFieldByte, 6, &r.freeText, 0},
             {kFieldByte, 7, &r.options, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

inline std::array<FieldDesc, 3> RecordFields(ValueReference& r) {
    return {{{kFieldInt16, 0, &r.value, 0}, {kFieldUint16, 2, &r.nameOffset, 0}, {kFieldEnd, 0, nullptr, 0}}};
}

// The 32-bit offset at byte 6 makes the record 10 bytes long, another layout that plain struct
// alignment would not give.
inline std::array<FieldDesc, 5> RecordFields(SettingsRecord& r) {
    return {{{kFieldUint16, 0, &r.carried, 0},
             {kFieldUint16, 2, &r.packetCount, 0},
             {kFieldUint16, 4, &r.length, 0},
             {kFieldUint32, 6, &r.offset, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

// Also used for the head of the role table, where the writer puts the number of entries that
// follow into `element`.
inline std::array<FieldDesc, 4> RecordFields(RoleEntry& r) {
    return {{{kFieldInt16, 0, &r.element, 0},
             {kFieldByte, 2, &r.role, 0},
             {kFieldByte, 3, &r.flags, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

// The last number is an element count, not a byte count: 16 words fill bytes 0 to 31, and 5 * 16
// words starting at 38 reach 198, where the slot words begin. The three word arrays go through the
// codec as numbers, the roles as plain bytes.
inline std::array<FieldDesc, 7> RecordFields(StyleMapping& r) {
    return {{{kFieldUint16Array, 0, r.name, 16},
             {kFieldByte, 32, &r.slots, 0},
             {kFieldBytes, 33, r.roles, 5},
             {kFieldUint16Array, 38, r.slotNames, 5 * 16},
             {kFieldUint16Array, 198, r.slotWords, 5},
             {kFieldUint16, 208, &r.last, 0},
             {kFieldEnd, 0, nullptr, 0}}};
}

} // namespace rulesmith
