/*
 * Tests saving and loading of rules files, from the 18-byte prefix to single packet blocks. Sample
 * rules are built in memory, saved with SaveRulesFile, and read through RulesFileReader: its
 * constructor checks prefix and header, ReadTables loads the tables, and only then do record and
 * name calls have data. Damage tests patch one spot of a valid file or build a tiny file by hand,
 * and expect an error code with nothing half read. Offsets in the header count from the end of the
 * prefix, which is why 18 is added to reach a byte in the file.
 */
#include "fixture.h"

#include "rulesample.h"

#include "ruleload.h"
#include "rulesfile.h"
#include "ruleset.h"

#include "support/bytes.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace rulesmith;
using namespace rulesmith_test;

namespace {

constexpr const char* kRulesPath = "C:\\rules\\book.tgm";
constexpr const char* kPublication = "C:\\Pavonex\\book.pub";

// The rule set and rule list of a test, freed at the end.
struct Rules {
    RuleSet set;
    std::vector<RuleRecord*> list;
    // The body runs before the members are destroyed, so the rules are released while the heap of
    // the set still exists. It also cleans up after a load that stopped halfway.
    ~Rules() { rulesample::FreeSampleRules(set, list); }
};

// What the loader does with a read file, without its windows: element map, roles, every rule
// by index record and kind (frame, character, paragraph), settings and style mappings.
int Reload(const char* path, const LogicModel& model, Rules& out) {
    // The order matters: the element map is built from the name table that ReadTables loads, and
    // roles and rules refer to elements, so the map has to be in place before they are read. The
    // first error ends the load, and rules read up to then stay in the list for the destructor.
    RulesFileReader reader(path);
    if (int code = reader.Status()) return code;
    if (int code = reader.ReadTables()) return code;
    reader.MapElementIds(ModelElementNames(model));
    if (int code = ReadElementRoles(reader, out.set)) return code;
    if (int code = ReadRuleList(reader, model, out.set, out.list)) return code;
    out.set.styleMappings = reader.StyleMappings();
    return ReadInitialSettings(reader, out.set);
}

// A paragraph rule of "para" whose context is the element alone, in the test's list.
RuleRecord* ParaRule(Rules& rules) {
    // Has neither packets, conditions nor a path, which makes it the smallest rule that can be
    // saved. The list takes ownership as soon as it is added.
    RuleRecord* rule = NewRuleRecord(rules.set.Heap());
    rule->element = kPara;
    rule->contextCount = 1;
    rule->context =
        static_cast<ContextEntry*>(HeapAlloc(rules.set.Heap(), HEAP_ZERO_MEMORY, sizeof(ContextEntry)));
    rule->context[0].element = kPara;
    rules.list.push_back(rule);
    return rule;
}

void SaveSample(const LogicModel& model, Rules& rules, const char* path = kRulesPath) {
    // A fatal assertion needs a function returning void, and it leaves only this helper; the
    // calling test goes on and fails at its own checks.
    ASSERT_EQ(rulesample::BuildSampleRules(model, rules.set, rules.list), kRulesOk);
    ASSERT_EQ(SaveRulesFile(model, rules.set, rules.list, path, kPublication), kRulesOk);
}

// Besides returning the bytes, this leaves the file at kRulesPath, and some tests open it there
// afterwards.
std::vector<uint8_t> SampleFile() {
    LogicModel model;
    LoadSampleLogic(model);
    Rules rules;
    SaveSample(model, rules);
    return ReadSystemFile(kRulesPath);
}

// Words in the file have their low byte first, whatever the machine.
void SetWord(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A file of a prefix, a header that names only a packet area, and the area.
std::vector<uint8_t> FileWithPacketArea(const std::vector<uint8_t>& area) {
    // The prefix takes 18 bytes: a 4-byte mark, the offset of the header, product, file type,
    // major and minor version, and three words.
    support::ByteWriter w;
    w.Bytes("\xFFQDX", 4);
    w.U32(18);
    w.U8(0x21);
    w.U8(15);
    w.U8(2);
    w.U8(1);
    w.U16(0);
    w.U16(18);
    w.U16(0);
    size_t header = w.size();
    // All other tables have offset and size 0 and count as absent. The area starts 122 bytes after
    // the header's start, which is byte 140 of the file.
    w.Fill(0, 122);
    w.PatchU32(header + 88, 122);
    w.PatchU32(header + 92, static_cast<uint32_t>(area.size()));
    w.Bytes(area.data(), area.size());
    return w.Take();
}

// File-form packets.
std::vector<uint8_t> Head(uint16_t kind, uint16_t count, uint16_t length) {
    // A block head of 10 bytes. Only the low byte of the count is written, enough for the few
    // packets used here.
    return {static_cast<uint8_t>(kind),
            static_cast<uint8_t>(kind >> 8),
            10,
            0,
            0,
            static_cast<uint8_t>(count),
            0,
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8),
            0};
}

// A packet of `size` bytes (at least its 5-byte head, whatever its size word says).
std::vector<uint8_t> Bare(uint16_t kind, uint16_t size) {
    // Size words below 5 still get 5 real bytes, so a test can claim a size of 0 without the next
    // packet moving into the head. Only the low byte of the size is written, so sizes stay below
    // 256.
    std::vector<uint8_t> p(size < 5 ? 5 : size, 0);
    p[0] = static_cast<uint8_t>(kind);
    p[1] = static_cast<uint8_t>(kind >> 8);
    p[2] = static_cast<uint8_t>(size);
    return p;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(RulesFile, PrefixChecks) {
    std::vector<uint8_t> good = SampleFile();
    // Copies the valid file for each change, so the cases stay independent of each other.
    auto patched = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // An older type and version pair that is still accepted, but only with both bytes changed.
    std::vector<uint8_t> old = patched(9, 13);
    old[10] = 0;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;
    } cases[] = {
        {"as written", good, kRulesOk},
        {"file type 13, version 0", old, kRulesOk},
        {"major version 3", patched(10, 3), kRulesTooNew},
        {"17 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 17), kRulesFormatError},
        {"product 0x20", patched(8, 0x20), kRulesNotRulesFile},
        {"magic", patched(3, 'Y'), kRulesNotRulesFile},
        {"file type 14", patched(9, 14), kRulesNotRulesFile},
        {"header past the end", patched(5, 0x10), kRulesFormatError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSystemFile("C:\\rules\\probe.tgm", c.bytes);
        RulesFileReader reader("C:\\rules\\probe.tgm");
        EXPECT_EQ(reader.Status(), c.status);
        if (c.status == kRulesOk) {
            EXPECT_EQ(reader.ReadTables(), kRulesOk);
        }
    }
    // The constructor has no return value, so an unopened file, an empty name and a null name are
    // reported through Status as well.
    EXPECT_EQ(RulesFileReader("C:\\rules\\missing.tgm").Status(), kRulesFormatError);
    EXPECT_EQ(RulesFileReader("").Status(), kRulesFormatError);
    EXPECT_EQ(RulesFileReader(nullptr).Status(), kRulesFormatError);
}

TEST(RulesFile, SampleReadsBackTableByTable) {
    LogicModel model;
    LoadSampleLogic(model);
    Rules rules;
    SaveSample(model, rules);
    std::vector<uint8_t> bytes = ReadSystemFile(kRulesPath);
    // Spelled out byte by byte, so that a change to the written format fails here even if writer
    // and reader agree with each other.
    const uint8_t prefix[] = {0xFF, 'Q', 'D', 'X', 18, 0, 0, 0, 0x21, 15, 2, 1, 0, 0, 18, 0, 0, 0};
    ASSERT_GT(bytes.size(), sizeof prefix);
    EXPECT_TRUE(std::equal(std::begin(prefix), std::end(prefix), bytes.begin()));

    RulesFileReader reader(kRulesPath);
    ASSERT_EQ(reader.Status(), kRulesOk);
    ASSERT_EQ(reader.ReadTables(), kRulesOk);
    const RulesFileHeader& h = reader.Header();
    EXPECT_EQ(h.paths.offset, 122u);
    // Each of the two paths takes 5 bytes besides its text, which makes the 10.
    EXPECT_EQ(h.paths.size,
              std::string("C:\\rules\\book.lgc").size() + std::string(kPublication).size() + 10);
    EXPECT_EQ(reader.LogicPath(), "C:\\rules\\book.lgc");
    EXPECT_EQ(reader.PublicationPath(), kPublication);
    EXPECT_EQ(h.styleMappings.offset, 122u + h.paths.size);
    EXPECT_EQ(h.packetOffset, h.styleMappings.offset + 210);
    // The tables follow the packet area in the order they have always had.
    const TableRef* order[] = {&h.roles,         &h.frameRules,      &h.contexts,       &h.characterRules,
                               &h.conditions,    &h.valueReferences, &h.paragraphRules, &h.settings,
                               &h.index,         &h.elementNames,    &h.attributeNames, &h.valueNames,
                               &h.settingsNames, &h.rulePaths};
    // Each table must begin exactly where the one before ends, so a gap, an overlap or a changed
    // order is found at the first table concerned.
    uint32_t at = h.packetOffset + h.packetSize;
    for (const TableRef* t : order) {
        EXPECT_EQ(t->offset, at);
        at += t->size;
    }
    // The offsets leave out the prefix; with its 18 bytes the last table ends exactly at the end
    // of the file.
    EXPECT_EQ(at + 18, bytes.size());

    EXPECT_EQ(reader.RuleCount(kRuleFrame), 1u);
    EXPECT_EQ(reader.RuleCount(kRuleCharacter), 1u);
    EXPECT_EQ(reader.RuleCount(kRuleParagraph), 5u);
    EXPECT_EQ(reader.IndexCount(), 6u); // chapter (frame and paragraph) has one record
    ElementRuleIndex chapter;
    ASSERT_EQ(reader.IndexRecord(0, chapter), kRulesOk);
    EXPECT_EQ(chapter.element, 6);
    EXPECT_EQ(chapter.frameCount, 1);
    EXPECT_EQ(chapter.paragraphCount, 1);
    // Six records have the indexes 0 to 5.
    EXPECT_EQ(reader.IndexRecord(6, chapter), kRulesFormatError);
    EXPECT_EQ(h.conditions.count, 4);
    EXPECT_EQ(h.valueReferences.count, 4);

    RuleTableRecord record;
    ASSERT_EQ(reader.RuleRecordOf(kRuleParagraph, 0, record), kRulesOk); // chapter's paragraph rule
    EXPECT_EQ(record.beginCount, 2);                                     // the skipped 260 is not counted
    EXPECT_EQ(record.role, kRoleOrdinary);
    std::string path;
    EXPECT_EQ(reader.RulePathText(record.pathOffset, path), kRulesOk);
    EXPECT_EQ(path, "C:\\Pavonex\\styles\\chapter.sty");
    // Offset 0 stands for "no path" and is a success with empty text, while an offset outside the
    // table is damage.
    EXPECT_EQ(reader.RulePathText(0, path), kRulesOk);
    EXPECT_EQ(path, "");
    EXPECT_EQ(reader.RulePathText(60000, path), kRulesFormatError);
    ASSERT_EQ(reader.RuleRecordOf(kRuleParagraph, 1, record), kRulesOk);
    EXPECT_EQ(record.pathOffset, 0); // no path, no entry

    SettingsRecord settings;
    ASSERT_EQ(reader.Settings(settings), kRulesOk);
    EXPECT_EQ(settings.carried, 3);
    EXPECT_EQ(settings.packetCount, 2);
    ASSERT_TRUE(reader.HasRoleTable());
    ASSERT_EQ(reader.Roles().size(), 2u);
    EXPECT_EQ(reader.Roles()[0].role, 90);
    ASSERT_EQ(reader.StyleMappings().size(), 1u);
    EXPECT_EQ(std::memcmp(&reader.StyleMappings()[0], &rules.set.styleMappings[0], sizeof(StyleMapping)), 0);

    // Each name once, whatever the number of rules that name it.
    std::vector<std::pair<int16_t, std::string>> seen;
    // Ids and texts are compared as pairs, so a repeated entry is caught wherever it stands in the
    // table.
    for (const NameEntry& e : reader.ElementNames()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), std::pair{e.id, e.text}), 0) << e.text;
        seen.push_back({e.id, e.text});
    }
    // Negative ids are pool names; the file has to carry them, as the model does not know them.
    EXPECT_EQ(reader.ElementNameOf(-3), std::string("sidebar"));
    EXPECT_EQ(reader.ElementNameOf(6), std::string("chapter"));
    std::string name;
    // The argument is a place inside the table, not a running number: 2 is where an entry starts
    // and 3 is not.
    ASSERT_EQ(reader.AttributeNameAt(2, name), kRulesOk);
    EXPECT_EQ(name, "number");
    EXPECT_EQ(reader.AttributeNameAt(3, name), kRulesFormatError); // not an entry
}

// Saving what was loaded must give the same bytes. This covers fields that no other check names,
// since whatever the load loses or reorders changes the second file.
TEST(RulesFile, SampleRoundTripsByteForByte) {
    LogicModel model;
    LoadSampleLogic(model);
    std::vector<uint8_t> first;
    {
        Rules rules;
        SaveSample(model, rules);
        first = ReadSystemFile(kRulesPath);
    }
    Rules reloaded;
    ASSERT_EQ(Reload(kRulesPath, model, reloaded), kRulesOk);
    // One frame, one character and five paragraph rules, in the order of the index. The chapter
    // comes first with its frame rule at 0 and its paragraph rule at 1.
    ASSERT_EQ(reloaded.list.size(), 7u);
    const RuleRecord& sidebar = *reloaded.list[5];
    EXPECT_EQ(sidebar.element, -3);
    EXPECT_EQ(sidebar.flags, kRuleParagraph | kRuleUnknownElement | kRuleUnresolved);
    EXPECT_EQ(sidebar.conditionCount, 1); // kept through the pools
    EXPECT_EQ(reloaded.list[6]->flags, kRuleParagraph | kRuleEmptyElement);
    // The sample gives this rule a skipped packet too, and that one was never written.
    EXPECT_EQ(reloaded.list[1]->begin.count, 2);
    ASSERT_EQ(SaveRulesFile(model, reloaded.set, reloaded.list, "C:\\rules\\again.tgm", kPublication),
              kRulesOk);
    EXPECT_EQ(ReadSystemFile("C:\\rules\\again.tgm"), first);
}

// A table without records gets offset 0, not the place where it would have stood, so readers can
// tell an absent table by its offset.
TEST(RulesFile, AbsentTablesKeepOffsetZero) {
    LogicModel model;
    LoadSampleLogic(model);
    Rules rules;
    ParaRule(rules);
    ASSERT_EQ(SaveRulesFile(model, rules.set, rules.list, kRulesPath, ""), kRulesOk);

    RulesFileReader reader(kRulesPath);
    ASSERT_EQ(reader.Status(), kRulesOk);
    ASSERT_EQ(reader.ReadTables(), kRulesOk);
    const RulesFileHeader& h = reader.Header();
    for (const TableRef* t :
         {&h.styleMappings, &h.settings, &h.settingsNames, &h.roles, &h.rulePaths, &h.conditions,
          &h.valueReferences, &h.frameRules, &h.characterRules, &h.attributeNames, &h.valueNames}) {
        EXPECT_EQ(t->offset, 0u);
        EXPECT_EQ(t->size, 0);
    }
    EXPECT_EQ(h.packetOffset, 0u); // no blocks at all
    EXPECT_EQ(h.packetSize, 0u);
    EXPECT_EQ(reader.RuleCount(kRuleParagraph), 1u);
    EXPECT_EQ(reader.IndexCount(), 1u);
    EXPECT_EQ(reader.PublicationPath(), "");
    // An empty publication path has no entry at all, so just the logic path and its 5 extra bytes
    // are left.
    EXPECT_EQ(h.paths.size, std::string("C:\\rules\\book.lgc").size() + 5);
    EXPECT_FALSE(reader.HasRoleTable());
    SettingsRecord settings;
    EXPECT_EQ(reader.Settings(settings), kRulesFormatError);
}

// A rule has at least its own element as context. One without is refused where it appears, on
// reading and on saving, so that it never goes missing with its blocks and path.
TEST(RulesFile, ARuleWithoutContextIsRefusedNeverDropped) {
    LogicModel model;
    LoadSampleLogic(model);
    std::vector<uint8_t> bytes = SampleFile();
    {
        RulesFileReader probe(kRulesPath);
        ASSERT_EQ(probe.ReadTables(), kRulesOk);
        ASSERT_GT(probe.Header().paragraphRules.count, 0);
        // The first word of a rule record is its context count. The 18 turns the table offset into
        // a place in the file.
        SetWord(bytes, 18 + probe.Header().paragraphRules.offset, 0); // the first paragraph rule's
    }
    WriteSystemFile("C:\\rules\\nocontext.tgm", bytes);
    Rules reloaded;
    EXPECT_EQ(Reload("C:\\rules\\nocontext.tgm", model, reloaded), kRulesFormatError);

    Rules rules;
    ParaRule(rules);
    // A new record starts without context. It has a path, so dropping it quietly would lose
    // something the user set.
    RuleRecord* loose = NewRuleRecord(rules.set.Heap());
    loose->element = kTitle;
    ASSERT_EQ(SetRulePath(rules.set.Heap(), *loose, "C:\\docs\\title.txt"), kRulesOk);
    rules.list.push_back(loose);
    const std::vector<uint8_t> old = ReadSystemFile(kRulesPath);
    EXPECT_EQ(SaveRulesFile(model, rules.set, rules.list, kRulesPath, ""), kRulesFormatError);
    // The list also holds a valid rule, but one bad rule refuses the whole save and the old file
    // stays.
    EXPECT_EQ(ReadSystemFile(kRulesPath), old);
}

TEST(RulesFile, RuleBlocksLeaveDroppedKindsOut) {
    std::vector<uint8_t> text = Bare(kPacketText, 9);
    // A text of length 1: 5 head bytes, 1 byte, the 2-byte length at 6 and 1 byte of text make 9.
    text[6] = 1;
    std::vector<uint8_t> block = Join(
        {Head(kPacketBeginHead, 4, 0), Bare(kPacketMarker, 5), Bare(258, 9), Bare(kPacketSkipped, 6), text});
    WriteSystemFile(kRulesPath, FileWithPacketArea(block));
    RulesFileReader reader(kRulesPath);
    ASSERT_EQ(reader.Status(), kRulesOk);
    ASSERT_EQ(reader.ReadTables(), kRulesOk);
    RuleSet set;
    // Goes in as the length in the file, 10 + 5 + 9 + 6 + 9 = 39, and comes back as the length in
    // memory, 24. The head's length word was 0 in the file and must be filled in too.
    uint16_t length = static_cast<uint16_t>(block.size());
    int code = -1;
    uint8_t* memory = reader.ReadRuleBlock(set.Heap(), 0, length, code);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(code, kRulesOk);
    EXPECT_EQ(length, 10 + 5 + 9);
    EXPECT_EQ(MemoryWord(memory, 5), 2); // the head's count lowered
    EXPECT_EQ(MemoryWord(memory, 7), length);
    EXPECT_EQ(MemoryWord(memory, 10), kPacketMarker);
    // The text follows the marker directly: 10 + 5 = 15, with no hole where the two omitted
    // packets were.
    EXPECT_EQ(MemoryWord(memory, 15), kPacketText);
    // The block belongs to the caller once it is returned.
    HeapFree(set.Heap(), 0, memory);

    standin::FailAllocation(1);
    // Has to be set again, because the call before lowered it to 24.
    length = static_cast<uint16_t>(block.size());
    EXPECT_EQ(reader.ReadRuleBlock(set.Heap(), 0, length, code), nullptr);
    EXPECT_EQ(code, kRulesNoMemory);
    standin::ResetFailures();
}

TEST(RulesFile, DamagedBlocksFailWith13) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        uint32_t offset;
        uint16_t length; // 0: the block's own
    } cases[] = {
        {"a packet of size 0", Join({Head(256, 1, 0), Bare(kPacketMarker, 0), Bare(kPacketMarker, 5)}), 0, 0},
        {"a count beyond the packets", Join({Head(256, 3, 0), Bare(kPacketMarker, 5)}), 0, 0},
        {"a packet past the block", Join({Head(256, 1, 0), Bare(kPacketMarker, 9)}), 0, 15},
        {"a packet shorter than its kind", Join({Head(256, 1, 0), Bare(277, 20)}), 0, 0},
        {"a head that is no block head", Join({Bare(kPacketMarker, 10), Bare(kPacketMarker, 5)}), 0, 0},
        {"a block past the area", Join({Head(256, 0, 0)}), 4, 10},
        {"a block shorter than its head", Join({Head(256, 0, 0)}), 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSystemFile(kRulesPath, FileWithPacketArea(c.block));
        RulesFileReader reader(kRulesPath);
        ASSERT_EQ(reader.Status(), kRulesOk);
        RuleSet set;
        uint16_t length = c.length ? c.length : static_cast<uint16_t>(c.block.size());
        // Starts as success, so the error code below must have been stored by the call.
        int code = kRulesOk;
        EXPECT_EQ(reader.ReadRuleBlock(set.Heap(), c.offset, length, code), nullptr);
        EXPECT_EQ(code, kRulesFormatError);
    }
}

TEST(RulesFile, DamagedTablesFailWith13) {
    const std::vector<uint8_t> good = SampleFile();
    RulesFileReader probe(kRulesPath);
    ASSERT_EQ(probe.ReadTables(), kRulesOk);
    const RulesFileHeader h = probe.Header();
    const size_t header = 18;
    auto patched = [&](size_t at, uint16_t value) {
        std::vector<uint8_t> bytes = good;
        SetWord(bytes, at, value);
        return bytes;
    };
    // The table ends with the NUL of its last name. Without it, reading the text would go on into
    // the table behind.
    std::vector<uint8_t> unterminated = good;
    size_t elementNamesEnd = header + h.elementNames.offset + h.elementNames.size;
    unterminated[elementNamesEnd - 1] = 'x'; // the last name runs into the next table
    std::vector<uint8_t> tooManyNames = patched(header + h.elementNames.offset, 500);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a table past the end", patched(header + 8 + 2, 0x0100)}, // element names' offset
        {"more records than its size holds", patched(header + 28, h.contexts.count + 1)},
        {"conditions without value references", patched(header + 62, 0)},
        {"a name without its end", unterminated},
        {"more names than the table holds", tooManyNames},
        {"a role table without its head", patched(header + 120, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSystemFile("C:\\rules\\damaged.tgm", c.bytes);
        RulesFileReader reader("C:\\rules\\damaged.tgm");
        // The prefix and the place of the packet area are still right, so the damage shows only
        // when the tables are read.
        ASSERT_EQ(reader.Status(), kRulesOk);
        EXPECT_EQ(reader.ReadTables(), kRulesFormatError);
        EXPECT_EQ(reader.IndexCount(), 0u); // nothing half read is kept
        EXPECT_TRUE(reader.ElementNames().empty());
    }
    // The packet area past the end of the file is refused at once.
    std::vector<uint8_t> area = good;
    // The size of the packet area is checked when the file is opened, before any table is read.
    SetWord(area, header + 92, 0xFFFF);
    WriteSystemFile("C:\\rules\\damaged.tgm", area);
    EXPECT_EQ(RulesFileReader("C:\\rules\\damaged.tgm").Status(), kRulesFormatError);
}

TEST(RulesFile, AFailedSaveLeavesTheOldFile) {
    LogicModel model;
    LoadSampleLogic(model);
    const std::vector<uint8_t> old = SampleFile();
    Rules rules;
    ASSERT_EQ(rulesample::BuildSampleRules(model, rules.set, rules.list), kRulesOk);
    // Only pointers are copied; the sample list still owns the rules. A shorter list gives other
    // bytes, so a save that went through can be told from the old file.
    std::vector<RuleRecord*> two(rules.list.begin(), rules.list.begin() + 2); // a different file
    int failures = 0;
    for (unsigned nth = 1; nth <= 12; ++nth) {
        SCOPED_TRACE(nth);
        // Each round lets a later file operation fail. Rounds beyond the last operation of a save
        // succeed, and they put the old file back for the rounds that follow.
        standin::FailFileOperation(nth);
        int code = SaveRulesFile(model, rules.set, two, kRulesPath, kPublication);
        // Must come before the checks, which read files themselves and could run into the armed
        // failure.
        standin::ResetFailures();
        if (code == kRulesOk) {
            EXPECT_NE(ReadSystemFile(kRulesPath), old);
            WriteSystemFile(kRulesPath, old);
            continue;
        }
        ++failures;
        EXPECT_EQ(code, kRulesFormatError);
        EXPECT_EQ(ReadSystemFile(kRulesPath), old);
        // New content goes to a temporary file in the same folder, and a failed save has to remove
        // it.
        for (const auto& entry : std::filesystem::directory_iterator(standin::HostPath("C:\\rules")))
            EXPECT_NE(entry.path().extension(), ".TMP") << "left behind: " << entry.path();
    }
    // Guards the test itself: if no operation failed, the loop would pass without having checked
    // anything.
    EXPECT_GE(failures, 3);
    EXPECT_EQ(SaveRulesFile(model, rules.set, two, "C:\\no\\such\\folder\\x.tgm", ""), kRulesFormatError);
}

TEST(RulesFile, SkippedAndRefusedKindsOnWriting) {
    LogicModel model;
    LoadSampleLogic(model);
    Rules rules;
    RuleRecord* rule = ParaRule(rules);
    // A skipped packet between two markers: 10 + 3 * 5 = 25 bytes in memory, 20 in the file.
    // Saving must leave out the middle one without touching the block.
    for (uint16_t kind : {kPacketMarker, kPacketSkipped, kPacketMarker}) {
        std::vector<uint8_t> p = rulesample::MemoryPacket(kind, 5);
        ASSERT_EQ(
            InsertPacket(rules.set.Heap(), rule->begin, p.data(), 5, kPacketBeginHead, kInsertAppend, -1),
            kRulesOk);
    }
    ASSERT_EQ(SaveRulesFile(model, rules.set, rules.list, kRulesPath, ""), kRulesOk);
    EXPECT_EQ(rule->begin.count, 3); // the block in memory is as it was
    EXPECT_EQ(rule->begin.fileLength, 20);
    // The save stores where the block went; this is the only block, so it starts the packet area.
    EXPECT_EQ(rule->begin.fileOffset, 0u);
    RulesFileReader reader(kRulesPath);
    ASSERT_EQ(reader.ReadTables(), kRulesOk);
    RuleTableRecord record;
    ASSERT_EQ(reader.RuleRecordOf(kRuleParagraph, 0, record), kRulesOk);
    EXPECT_EQ(record.beginCount, 2);
    EXPECT_EQ(record.beginLength, 20);
    std::vector<uint8_t> bytes = ReadSystemFile(kRulesPath);
    size_t head = 18 + reader.Header().packetOffset;
    EXPECT_EQ(Word(bytes, head + 5), 2);  // the head counts what was written
    EXPECT_EQ(Word(bytes, head + 7), 25); // and carries the length in memory

    const std::vector<uint8_t> before = bytes;
    // Unlike the skipped kind, this one stops the save. Insertion still accepts it, so the check
    // happens on writing.
    std::vector<uint8_t> refused = rulesample::MemoryPacket(258, 5);
    ASSERT_EQ(
        InsertPacket(rules.set.Heap(), rule->begin, refused.data(), 5, kPacketBeginHead, kInsertAppend, -1),
        kRulesOk);
    EXPECT_EQ(SaveRulesFile(model, rules.set, rules.list, kRulesPath, ""), kRulesFormatError);
    EXPECT_EQ(ReadSystemFile(kRulesPath), before);
}

// A drive letter means something only on the machine that mapped it, so paths on network drives
// are saved with server and share. The lower-case "g:" must be recognized too.
TEST(RulesFile, PathsAreStoredInNetworkForm) {
    std::filesystem::create_directories(standin::DataRoot() + "/unc/Server/Docs/dtd");
    std::filesystem::create_directories(standin::HostPath("C:\\rules")); // where the rules file goes
    ASSERT_EQ(WNetAddConnectionA("\\\\Server\\Docs", nullptr, "G:"), static_cast<DWORD>(NO_ERROR));
    LogicModel model;
    LoadSampleLogic(model, "G:\\dtd\\book.lgc");
    Rules rules;
    RuleRecord* rule = ParaRule(rules);
    SetRulePath(rules.set.Heap(), *rule, "g:\\styles\\para.sty");
    ASSERT_EQ(SaveRulesFile(model, rules.set, rules.list, kRulesPath, "G:\\pubs\\book.pub"), kRulesOk);
    // With the drive gone before reading, the reader cannot translate anything: the network form
    // must be in the file itself.
    WNetCancelConnectionA("G:", TRUE);

    RulesFileReader reader(kRulesPath);
    ASSERT_EQ(reader.ReadTables(), kRulesOk);
    EXPECT_EQ(reader.LogicPath(), "\\\\Server\\Docs\\dtd\\book.lgc");
    EXPECT_EQ(reader.PublicationPath(), "\\\\Server\\Docs\\pubs\\book.pub");
    RuleTableRecord record;
    ASSERT_EQ(reader.RuleRecordOf(kRuleParagraph, 0, record), kRulesOk);
    std::string path;
    ASSERT_EQ(reader.RulePathText(record.pathOffset, path), kRulesOk);
    EXPECT_EQ(path, "\\\\Server\\Docs\\styles\\para.sty");
}

} // namespace
