/*
 * Tests the rule set in memory: packet blocks, rule records, name pools, role tables and the texts
 * shown for them. Packets built by the helpers go through InsertPacket into a block, whose
 * descriptor (pointer, count, length) must stay in step with the count and length words in the
 * block's own head. Blocks and records live on the heap of their RuleSet and are freed through it
 * while the set still exists. Armed allocation failures check that a failed call changes nothing,
 * and they have to be reset before the next normal step.
 */
#include "fixture.h"

#include "ruleset.h"
#include "ruletext.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace rulesmith;
using namespace rulesmith_test;

namespace {

// A packet in memory layout: kind, size, flags, then `payload` bytes.
std::vector<uint8_t> Packet(uint16_t kind, std::vector<uint8_t> payload = {}) {
    // The head starts zeroed, which leaves the flags byte at 0. The size word counts the head too,
    // so a payload of 2 bytes gives 7.
    std::vector<uint8_t> p(kPacketHeadSize);
    SetMemoryWord(p.data(), 0, kind);
    SetMemoryWord(p.data(), 2, static_cast<uint16_t>(kPacketHeadSize + payload.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A tag packet (346): tag kind, text length, text with its NUL.
std::vector<uint8_t> TagPacket(uint8_t kind, const std::string& name) {
    // Only the low byte of the length is filled, so a name may have at most 254 characters. The
    // length includes the NUL: "Body" gives 5 and a packet of 5 + 3 + 5 = 13 bytes.
    std::vector<uint8_t> payload = {kind, static_cast<uint8_t>(name.size() + 1), 0};
    payload.insert(payload.end(), name.begin(), name.end());
    payload.push_back(0);
    return Packet(kPacketTag, payload);
}

// Reads the order back by walking the block itself, so a wrong size word in a moved packet would
// show as well as a wrong order.
std::vector<uint16_t> Kinds(const BlockDesc& block) {
    std::vector<uint16_t> kinds;
    for (int i = 0; i < block.count; ++i)
        kinds.push_back(PacketKindOf(PacketAt(block, i)));
    return kinds;
}

int Insert(RuleSet& set, BlockDesc& block, const std::vector<uint8_t>& packet, int mode, int position = -1) {
    // The head kind matters when the block is still empty, because the first insertion creates the
    // head. Position -1 stands for no position.
    return InsertPacket(set.Heap(), block, packet.data(), static_cast<uint16_t>(packet.size()),
                        kPacketBeginHead, mode, position);
}

class RuleSetTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so the heap of the set still exists. FreeBlock must
    // accept an empty descriptor, as several tests never fill this one. Resetting keeps an unused
    // armed failure from hitting the next test.
    void TearDown() override {
        FreeBlock(set.Heap(), block);
        standin::ResetFailures();
    }
    RuleSet set;
    BlockDesc block;
};

TEST_F(RuleSetTest, FirstPacketCreatesTheBlock) {
    std::vector<uint8_t> marker = Packet(kPacketMarker);
    ASSERT_EQ(Insert(set, block, marker, kInsertAppend), kRulesOk);
    ASSERT_NE(block.block, nullptr);
    EXPECT_EQ(block.count, 1);
    EXPECT_EQ(block.length, kBlockHeadSize + marker.size());
    // The block needs only 10 + 5 = 15 bytes but gets 64, which leaves room for later packets
    // without another allocation.
    EXPECT_EQ(HeapSize(set.Heap(), 0, block.block), 64u);
    EXPECT_EQ(MemoryWord(block.block, 0), kPacketBeginHead);
    EXPECT_EQ(MemoryWord(block.block, 2), kBlockHeadSize);
    // The bytes of the head from here on are its flags, the packet count at 5 and the length of
    // the whole block at 7.
    EXPECT_EQ(block.block[4], 0);
    EXPECT_EQ(MemoryWord(block.block, 5), 1); // the head's count
    EXPECT_EQ(MemoryWord(block.block, 7), block.length);
}

// Each row inserts kind 347 into the block 269, 346, 277. A position counts only together with
// append or before-tag, and then it overrides them: before-tag with position 3 puts the packet
// last. The position may equal the count, which means the end.
TEST_F(RuleSetTest, InsertModesPlaceThePacket) {
    struct Case {
        const char* what;
        int mode;
        int position;
        std::vector<uint16_t> kinds;
    } cases[] = {
        {"append", kInsertAppend, -1, {269, 346, 277, 347}},
        {"before the tag", kInsertBeforeTag, -1, {269, 347, 346, 277}},
        {"at a position", kInsertAppend | kInsertAtPosition, 1, {269, 347, 346, 277}},
        {"at the end by position", kInsertBeforeTag | kInsertAtPosition, 3, {269, 346, 277, 347}},
        {"position -1 keeps append", kInsertAppend | kInsertAtPosition, -1, {269, 346, 277, 347}},
        {"neither 1 nor 4: first", kInsertAtPosition, 2, {347, 269, 346, 277}},
        {"no mode: first", 0, -1, {347, 269, 346, 277}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Insertion does not compare a packet with the size its kind has in a file, so bare 5-byte
        // heads are enough here.
        for (uint16_t kind : {kPacketMarker, kPacketTag, kPacketAttributeText})
            ASSERT_EQ(
                Insert(set, block, kind == kPacketTag ? TagPacket(2, "Body") : Packet(kind), kInsertAppend),
                kRulesOk);
        ASSERT_EQ(Insert(set, block, Packet(kPacketText, {'x'}), c.mode, c.position), kRulesOk);
        EXPECT_EQ(Kinds(block), c.kinds);
        EXPECT_EQ(MemoryWord(block.block, 5), 4);
        // Freeing also clears the descriptor, so the next row starts by creating a new block.
        FreeBlock(set.Heap(), block);
    }
    // Before the tag without a tag packet: at the end.
    Insert(set, block, Packet(kPacketMarker), kInsertAppend);
    Insert(set, block, Packet(kPacketText), kInsertBeforeTag);
    EXPECT_EQ(Kinds(block), (std::vector<uint16_t>{269, 347}));
}

TEST_F(RuleSetTest, FailedInsertionsLeaveTheBlockAsItWas) {
    ASSERT_EQ(Insert(set, block, Packet(kPacketMarker), kInsertAppend), kRulesOk);
    // Copies the descriptor, not the bytes; the packets are saved separately in the next line.
    BlockDesc before = block;
    std::vector<uint8_t> bytes(block.block, block.block + block.length);
    // The block holds one packet, so 0 and 1 are the valid positions and 2 is past the end.
    EXPECT_EQ(Insert(set, block, Packet(kPacketText), kInsertAppend | kInsertAtPosition, 2),
              kRulesFormatError);
    EXPECT_EQ(Insert(set, block, std::vector<uint8_t>{1, 2, 3}, kInsertAppend), kRulesFormatError);

    // Growing past the 64 bytes fails: nothing changes.
    std::vector<uint8_t> big = Packet(kPacketText, std::vector<uint8_t>(60, 'a'));
    standin::FailAllocation(1);
    EXPECT_EQ(Insert(set, block, big, kInsertAppend), kRulesNoMemory);
    // The old pointer must survive a failed growth, since the caller's descriptor is the only
    // reference to the block.
    EXPECT_EQ(block.block, before.block);
    EXPECT_EQ(block.count, before.count);
    EXPECT_EQ(std::vector<uint8_t>(block.block, block.block + block.length), bytes);
    standin::ResetFailures();
    // The same insertion succeeds once memory is there, so the failure left nothing that blocks a
    // retry.
    ASSERT_EQ(Insert(set, block, big, kInsertAppend), kRulesOk);
    EXPECT_GE(HeapSize(set.Heap(), 0, block.block), 128u);

    BlockDesc fresh;
    standin::FailAllocation(1);
    EXPECT_EQ(Insert(set, fresh, Packet(kPacketMarker), kInsertAppend), kRulesNoMemory);
    EXPECT_EQ(fresh.block, nullptr);
}

TEST_F(RuleSetTest, RemovingPackets) {
    for (uint16_t kind : {kPacketMarker, kPacketText, kPacketAttributeText, kPacketText})
        Insert(set, block, Packet(kind, {1, 2}), kInsertAppend);
    // Both packets of the kind go in one call, and the return value is the new length: 10 + 4 * 7
    // = 38 before, 10 + 2 * 7 = 24 after.
    EXPECT_EQ(RemovePacketsOfKind(kPacketText, block), kBlockHeadSize + 2 * 7);
    EXPECT_EQ(Kinds(block), (std::vector<uint16_t>{269, 277}));
    EXPECT_EQ(MemoryWord(block.block, 5), 2);
    EXPECT_EQ(MemoryWord(block.block, 7), block.length);

    // Two packets are left, so index 2 is one past the last.
    EXPECT_EQ(RemovePacketAt(set.Heap(), 2, block), kRulesFormatError);
    EXPECT_EQ(RemovePacketAt(set.Heap(), 0, block), kRulesOk);
    EXPECT_EQ(Kinds(block), (std::vector<uint16_t>{277}));
    EXPECT_EQ(RemovePacketAt(set.Heap(), 0, block), kRulesOk); // the last one: the block goes
    // A block without packets is not kept as a bare head. The descriptor returns to its empty
    // state, file fields included, and a later insertion can create a new block.
    EXPECT_EQ(block.block, nullptr);
    EXPECT_EQ(block.count, 0);
    EXPECT_EQ(block.length, 0);
    EXPECT_EQ(block.fileLength, 0);
    EXPECT_EQ(block.fileOffset, 0u);
}

// Builds a rule that owns one of each separately allocated part used here: context array,
// condition array, packet block and path. The copy must share none of them, because both records
// are freed at the end.
TEST_F(RuleSetTest, DeepCopyAndContextTrimming) {
    RuleRecord* rule = NewRuleRecord(set.Heap());
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->flags, kRuleParagraph);
    EXPECT_EQ(rule->role, kRoleOrdinary);
    rule->element = kPara;
    rule->contextCount = 2;
    // This is the total over all context entries, so it has to agree with the counts inside them.
    // Removing an entry must lower it by that entry's conditions.
    rule->conditionCount = 1;
    // The parts come from the heap of the set, because FreeRuleRecord releases them there.
    rule->context =
        static_cast<ContextEntry*>(HeapAlloc(set.Heap(), HEAP_ZERO_MEMORY, 2 * sizeof(ContextEntry)));
    // The context runs from the outermost element inwards, and the last entry is the rule's own
    // element.
    rule->context[0] = {kChapter, 1, nullptr};
    rule->context[0].conditions =
        static_cast<AttributeCondition*>(HeapAlloc(set.Heap(), 0, sizeof(AttributeCondition)));
    rule->context[0].conditions[0] = {3, 1, 0, 2};
    rule->context[1] = {kPara, 0, nullptr};
    ASSERT_EQ(Insert(set, rule->begin, TagPacket(2, "Body"), kInsertAppend), kRulesOk);
    // A path that is too long is cut without an error: 150 characters go in and kRulePathMax
    // remain.
    ASSERT_EQ(SetRulePath(set.Heap(), *rule, std::string(150, 'p').c_str()), kRulesOk);
    EXPECT_EQ(std::strlen(rule->path), kRulePathMax);

    RuleRecord* copy = nullptr;
    ASSERT_EQ(CopyRuleRecord(set.Heap(), *rule, &copy), kRulesOk);
    EXPECT_NE(copy->context, rule->context);
    EXPECT_NE(copy->context[0].conditions, rule->context[0].conditions);
    EXPECT_EQ(copy->context[0].conditions[0].value, 1);
    EXPECT_NE(copy->begin.block, rule->begin.block);
    EXPECT_EQ(std::memcmp(copy->begin.block, rule->begin.block, rule->begin.length), 0);
    EXPECT_STREQ(copy->path, rule->path);
    EXPECT_NE(copy->path, rule->path);

    ASSERT_EQ(RemoveOutermostContext(set.Heap(), *copy), kRulesOk);
    // The chapter entry went and took its one condition along, so both counts drop by one.
    EXPECT_EQ(copy->contextCount, 1);
    EXPECT_EQ(copy->conditionCount, 0);
    EXPECT_EQ(copy->context[0].element, kPara);
    EXPECT_EQ(RemoveOutermostContext(set.Heap(), *copy), kRulesFormatError); // the own element stays
    EXPECT_EQ(rule->contextCount, 2);                                        // the original is apart

    // Every allocation of the copy failing in turn: nothing is half made.
    for (unsigned nth = 1; nth <= 5; ++nth) {
        SCOPED_TRACE(nth);
        // A value that is not null, so the check below proves that the failing call cleared the
        // output itself.
        RuleRecord* partial = reinterpret_cast<RuleRecord*>(1);
        standin::FailAllocation(nth);
        EXPECT_EQ(CopyRuleRecord(set.Heap(), *rule, &partial), kRulesNoMemory);
        EXPECT_EQ(partial, nullptr);
        standin::ResetFailures();
    }
    FreeRuleRecord(set.Heap(), copy);
    FreeRuleRecord(set.Heap(), rule);
}

// Names outside the logic model get negative ids: -3 for the first entry of a pool, then -4 and so
// on. Zero is no id, so it can report "not found" or failure.
TEST_F(RuleSetTest, NamePoolsCountDownFromMinusThree) {
    NamePool& pool = set.elementPool;
    int code = -1;
    EXPECT_EQ(PoolNameId(set.Heap(), pool, "Sidebar", &code), -3);
    EXPECT_EQ(code, kRulesOk);
    // 2 bytes for the count word, 2 that the entry has besides its text, and 8 for "Sidebar" with
    // its NUL.
    EXPECT_EQ(pool.capacity, 2u + 2 + 8); // a fresh pool is exactly its first entry
    EXPECT_EQ(PoolNameId(set.Heap(), pool, "Box", &code), -4);
    // The second name makes the pool grow by a large step, so that further names need no new
    // allocation for a while.
    EXPECT_GE(pool.capacity, 2u + 2 + 8 + 1040);
    EXPECT_EQ(PoolNameId(set.Heap(), pool, "SIDEBAR", &code), -3); // found case-insensitively
    EXPECT_EQ(pool.entries, 2);
    EXPECT_EQ(MemoryWord(pool.buffer, 0), 2);
    EXPECT_STREQ(PoolName(pool, -4), "Box");
    EXPECT_EQ(PoolName(pool, -5), nullptr);
    EXPECT_EQ(FindPoolName(pool, "nothing"), 0);

    // A null buffer after the failure leaves the pool as good as unused; the code tells why the id
    // is 0.
    standin::FailAllocation(1);
    EXPECT_EQ(PoolNameId(set.Heap(), set.valuePool, "x", &code), 0);
    EXPECT_EQ(code, kRulesNoMemory);
    EXPECT_EQ(set.valuePool.buffer, nullptr);
}

// Roles form one flat list in which an entry with kRoleHasMembers is followed by its members. The
// lookup has to jump over them, because a member's words are not an element and its role.
TEST_F(RuleSetTest, RoleLookupStepsOverMembers) {
    std::vector<RoleEntry> roles = {
        {kTitle, 90, 1},   {kFront, 95, kRoleHasMembers},
        {2, 0, 0},     // two members follow: their first element word is their number
        {kPara, 0, 0}, // a member, not compared
        {kChapter, 94, 0},
    };
    RoleEntry found;
    ASSERT_EQ(FindRoleEntry(roles, kChapter, found), kRulesOk);
    EXPECT_EQ(found.role, 94);
    EXPECT_EQ(FindRoleEntry(roles, kPara, found), kRulesNotFound);
    EXPECT_EQ(FindRoleEntry(roles, kFront, found), kRulesOk);
    EXPECT_EQ(FindRoleEntry(roles, kBook, found), kRulesNotFound);

    set.hasRoleTable = true;
    set.roles = roles;
    EXPECT_EQ(ElementRoleCode(set, kPara), 0); // the display compares every entry
    EXPECT_EQ(ElementRoleCode(set, kBook), kRoleNone);
    // The flag decides, not the list: the roles are still filled in, yet none is found.
    set.hasRoleTable = false;
    EXPECT_EQ(ElementRoleCode(set, kChapter), kRoleNone);
}

// Positive ids are names of the model and negative ones come from the pools. The text is built as
// tabs, marks and then the name, and the size limit applies to the result.
TEST(RuleText, ElementAttributeAndValueTexts) {
    LogicModel model;
    LoadSampleLogic(model);
    RuleSet set;
    int code;
    int16_t unknown = PoolNameId(set.Heap(), set.elementPool, "sidebar", &code);
    int16_t attribute = PoolNameId(set.Heap(), set.attributePool, "colour", &code);
    int16_t value = PoolNameId(set.Heap(), set.valuePool, "red", &code);
    struct Case {
        int16_t element;
        int indentation;
        size_t size;
        uint8_t flags;
        bool found;
        const char* text;
    } cases[] = {
        {kPara, 0, 100, 0, true, "para"},
        {kPara, 2, 100, kTextInvalid, true, "\t\t [invalid] para"},    // from the resource library
        {kPara, 0, 100, kTextUnknown, true, "para"},                   // the unknown mark is for pool names
        {unknown, 1, 100, kTextUnknown, true, "\t (Unknown) sidebar"}, // built-in wording
        {unknown, 0, 100, kTextUnknown | kTextInvalid, true, " (Unknown)  [invalid] sidebar"},
        {kChapter, 0, 5, 0, true, "chap"}, // at most the buffer, with its NUL
        {-9, 1, 100, 0, false, "\t"},
        {500, 0, 100, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text;
        EXPECT_EQ(GetElementText(model, set, c.element, c.indentation, c.size, c.flags, text), c.found);
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    EXPECT_TRUE(GetAttributeText(model, set, 3, text));
    EXPECT_EQ(text, "align");
    EXPECT_TRUE(GetAttributeText(model, set, attribute, text));
    EXPECT_EQ(text, " (Unknown) colour");
    EXPECT_TRUE(GetValueText(model, set, 3, 1, true, text));
    EXPECT_EQ(text, "center");
    EXPECT_TRUE(GetValueText(model, set, attribute, value, true, text));
    EXPECT_EQ(text, " (Unknown) red");
    // The value comes from the pool although attribute 3 is a model attribute. With the flag
    // passed as false it appears without the unknown mark.
    EXPECT_TRUE(GetValueText(model, set, 3, value, false, text)); // a free text of a model attribute
    EXPECT_EQ(text, "red");
    // Attribute 3 has no value 7 in the model, and a positive id is not looked up in the pool.
    EXPECT_FALSE(GetValueText(model, set, 3, 7, false, text));
}

TEST(RuleText, TagRoleAndConditionTexts) {
    struct KindCase {
        uint8_t kind;
        const char* text;
    } kinds[] = {{1, "(char)"}, {3, "(char)"}, {2, "(para)"}, {4, "(frame)"}, {8, "(border)"}, {0, ""}};
    for (const KindCase& c : kinds)
        EXPECT_EQ(TagKindText(c.kind), c.text);

    RuleSet set;
    BlockDesc block;
    // A block that was never created has no tag, and the text is empty rather than an error.
    EXPECT_EQ(BlockTagText(block), "");
    Insert(set, block, Packet(kPacketMarker), kInsertAppend);
    Insert(set, block, TagPacket(kTagFrame, "Sidebar"), kInsertAppend);
    // The marker comes first in the block, so the tag is searched for and not assumed to be the
    // first packet.
    EXPECT_EQ(BlockTagText(block), "(frame) Sidebar");
    FreeBlock(set.Heap(), block);

    // The same table serves role codes and packet kinds (256 and up). An id of 0 means the code
    // has no name. Code 100 has an id but an empty text, so the two have to be checked separately.
    struct RoleCase {
        int code;
        UINT id;
        const char* text;
    } roles[] = {{83, 1082, "Ordinary"},
                 {82, 1084, "Replaced"},
                 {88, 514, "Index entry"},
                 {100, 505, ""},
                 {70, 0, ""},
                 {346, 1150, "Tag"},
                 {347, 1142, "Text"},
                 {271, 1142, "Text"},
                 {260, 1109, " [invalid] "},
                 {299, 0, ""}};
    for (const RoleCase& c : roles) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RuleCodeNameId(c.code), c.id);
        EXPECT_EQ(RoleText(c.code), c.text);
    }
    std::string text;
    set.hasRoleTable = true;
    set.roles = {{kTitle, 88, 1}};
    EXPECT_EQ(ElementRoleText(set, kTitle, text), kRulesOk);
    EXPECT_EQ(text, "Index entry");
    // kPara is not in the role table, so it gets the code for no role, whose text is empty; the
    // caller sees an error instead of a blank name.
    EXPECT_EQ(ElementRoleText(set, kPara, text), kRulesFormatError); // role 100 has no text here

    std::string line = AppendConditionText("\tpara", "style", "quote");
    EXPECT_EQ(line, "\tpara  [ style=quote  ]");
    // The second condition goes inside the bracket that is already there, before its end, so a
    // line has one bracket however many conditions it gets.
    line = AppendConditionText(line, "align", "left");
    EXPECT_EQ(line, "\tpara  [ style=quote  align=left  ]");
}

} // namespace
