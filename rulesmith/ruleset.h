// The rule set being edited, in memory: rule records with their context, conditions, packet
// blocks and path, the three name pools of names the logic model does not know, the element
// roles, the initial settings and the style-mapping records. Rule records are plain records
// allocated from the rule set's private heap; whoever holds one (a line of the editor's rule
// list) frees it with FreeRuleRecord.
#pragma once

#include "rulescodes.h"

#include "win32/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rulesmith {

// Rule flags: the tag kind bits, then what loading found.
enum RuleFlag : uint8_t {
    kRuleCharacter = 0x01,
    kRuleParagraph = 0x02, // every new rule carries it
    kRuleFrame = 0x04,
    kRuleTagKinds = 0x07,
    kRuleEmptyElement = 0x08,   // the element's declared content is EMPTY
    kRuleUnknownElement = 0x10, // the element is not in the logic model
    kRuleUnresolved = 0x20,     // a context element, attribute or value could not be resolved
};

// Role codes (bytes; most are letters).
enum RoleCode : uint8_t {
    kRoleReplaced = 82, // "R": read as kRoleOrdinary
    kRoleOrdinary = 83, // "S"
    kRoleNone = 100,    // an element without an entry in the role table
};

// Packet kinds the editor makes or looks for.
enum PacketKind : uint16_t {
    kPacketBeginHead = 256,
    kPacketEndHead = 257,
    kPacketSettingsHead = 259,
    kPacketSkipped = 260,
    kPacketMarker = 269,        // head only
    kPacketAttributeText = 277, // an attribute-value text
    kPacketTag = 346,           // the publishing tag
    kPacketText = 347,
};

// Tag kinds of a tag packet (its byte at 5).
enum TagKind : uint8_t { kTagCharacter = 1, kTagParagraph = 2, kTagFrame = 4, kTagBorder = 8 };

// Every packet starts with its kind word, its size word and a flags byte.
constexpr uint16_t kPacketHeadSize = 5;
// A block head: the head, the word count of packets after it, the block's length, a byte.
constexpr uint16_t kBlockHeadSize = 10;

// A packet block and what the last save made of it. The block (head packet and packets in their
// memory layout, every size word a memory size) is allocated from the rule set's heap.
struct BlockDesc {
    uint16_t count = 0;      // packets after the head
    uint16_t length = 0;     // bytes of the block in memory
    uint16_t fileLength = 0; // bytes written by the last save
    uint32_t fileOffset = 0; // offset of the last save, from the start of the packet area
    uint8_t* block = nullptr;
};

struct AttributeCondition {
    int16_t attribute = 0; // index in the logic model, or an attribute-pool id
    int16_t value = 0;     // number in the attribute's list of values, or a value-pool id
    uint8_t freeText = 0;  // nonzero: a text the user typed, held in the value pool
    uint8_t options = 0;   // option bits of the condition dialogs
};

struct ContextEntry {
    int16_t element = 0; // index in the logic model, or an element-pool id
    uint16_t conditionCount = 0;
    AttributeCondition* conditions = nullptr;
};

constexpr size_t kRulePathMax = 100;

struct RuleRecord {
    int16_t element = 0; // index in the logic model, or a negative element-pool id
    uint8_t flags = kRuleParagraph;
    uint16_t contextCount = 0;
    uint16_t conditionCount = 0; // of all context entries
    uint8_t role = kRoleOrdinary;
    ContextEntry* context = nullptr; // outermost enclosing element first, the rule's own last
    BlockDesc begin;                 // head kind 256
    uint8_t beginFlags = 0;
    BlockDesc end; // head kind 257
    uint8_t endFlags = 0;
    char* path = nullptr; // at most kRulePathMax characters, or null
    uint16_t spare = 0;
};

// A growable name table of names the logic model does not know: a word count, then entries of
// word id and NUL-terminated text. Ids start at -3 and go down by one per name.
struct NamePool {
    uint8_t* buffer = nullptr;
    uint32_t used = 0;
    uint32_t capacity = 0;
    int16_t nextId = -3;
    uint16_t entries = 0;
};

constexpr int16_t kFirstPoolId = -3;
constexpr uint32_t kPoolGrowth = 1040;

// One entry of the element-role table.
struct RoleEntry {
    int16_t element = 0;
    uint8_t role = kRoleNone;
    uint8_t flags = 0; // 1, 2 or 4 the tag kind used with the role; 0x10 on roles 95, 98 and 101
};

enum RoleFlag : uint8_t { kRoleHasMembers = 0x10 };

struct InitialSettings {
    uint16_t carried = 0;
    BlockDesc block; // head kind 259; count nonzero when settings exist
};

// A style-mapping record, kept as read and written back unchanged (210 bytes in the file).
struct StyleMapping {
    uint16_t name[16] = {};
    uint8_t slots = 0; // used slots, 1 to 5
    uint8_t roles[5] = {};
    uint16_t slotNames[5][16] = {};
    uint16_t slotWords[5] = {};
    uint16_t last = 0;
};

class RuleSet {
  public:
    RuleSet();
    ~RuleSet();
    RuleSet(const RuleSet&) = delete;
    RuleSet& operator=(const RuleSet&) = delete;

    HANDLE Heap() const { return heap_; }

    NamePool elementPool;
    NamePool attributePool;
    NamePool valuePool;
    bool hasRoleTable = false;
    std::vector<RoleEntry> roles; // the entries after the head
    InitialSettings settings;
    std::vector<StyleMapping> styleMappings;

    // Frees the pools and the settings block and forgets roles and style mappings.
    void Clear();

  private:
    HANDLE heap_;
};

// --- packet blocks -------------------------------------------------------------------------
enum InsertMode : int {
    kInsertAppend = 1,
    kInsertBeforeTag = 4,  // before the first tag packet; at the end when there is none
    kInsertAtPosition = 8, // with 1 or 4 and a position other than -1: before that packet
};

// Inserts a packet (its bytes in memory layout, `length` of them) into a block, creating the
// block when absent; the head gets `headKind`. 0, 5 (memory) or 13 (position beyond the block,
// a packet shorter than its head, or a block that would pass 65535 bytes); a failure leaves the
// block as it was.
int InsertPacket(HANDLE heap, BlockDesc& desc, const uint8_t* packet, uint16_t length, uint16_t headKind,
                 int mode, int position);
// Removes every packet of a kind; returns the block's new length.
uint16_t RemovePacketsOfKind(uint16_t kind, BlockDesc& desc);
// Removes the packet at a position (0 = first after the head); a block left without packets is
// freed and its descriptor cleared. 0, or 13 for a position beyond the block.
int RemovePacketAt(HANDLE heap, int position, BlockDesc& desc);
void FreeBlock(HANDLE heap, BlockDesc& desc);
// Copies a block byte for byte (descriptor included); 0 or 5.
int CopyBlock(HANDLE heap, const BlockDesc& from, BlockDesc& to);

// Walking a memory block: the packet at a position, or null.
const uint8_t* PacketAt(const BlockDesc& desc, int position);
// The first packet of a kind after the head, or null.
const uint8_t* FindPacket(const BlockDesc& desc, uint16_t kind);
uint16_t PacketKindOf(const uint8_t* packet);
uint16_t PacketSizeOf(const uint8_t* packet);
uint16_t MemoryWord(const uint8_t* p, size_t offset);
void SetMemoryWord(uint8_t* p, size_t offset, uint16_t value);

// --- rule records --------------------------------------------------------------------------
// A new rule record, zeroed but for its defaults (paragraph tag, ordinary role); null when the
// heap is out of memory.
RuleRecord* NewRuleRecord(HANDLE heap);
void FreeRuleRecord(HANDLE heap, RuleRecord* rule);
// A deep copy: context with every condition array, both blocks and the path. 0 or 5.
int CopyRuleRecord(HANDLE heap, const RuleRecord& from, RuleRecord** to);
// Removes entry 0 of a context of at least two entries. 0, or 13 with fewer.
int RemoveOutermostContext(HANDLE heap, RuleRecord& rule);
// Sets the rule's path (cut to kRulePathMax characters; empty or null removes it). 0 or 5.
int SetRulePath(HANDLE heap, RuleRecord& rule, const char* path);

// --- name pools ----------------------------------------------------------------------------
// The id of a name (compared case-insensitively), or 0 when the pool does not hold it.
int16_t FindPoolName(const NamePool& pool, const char* name);
// The name of an id, or null.
const char* PoolName(const NamePool& pool, int16_t id);
// The id of a name, added when the pool does not hold it; 0 and code 5 when memory runs out.
int16_t PoolNameId(HANDLE heap, NamePool& pool, const char* name, int* code);
void FreePool(HANDLE heap, NamePool& pool);

// --- element roles -------------------------------------------------------------------------
// The role-list lookup: walks the entries, stepping over the members of a role that has them
// (95, 98 or 101 with kRoleHasMembers; their number is the element word of the first member).
// 0 with the entry, or 10 when the element has none.
int FindRoleEntry(const std::vector<RoleEntry>& roles, int16_t element, RoleEntry& out);
// The role shown for an element: the first entry naming it, else kRoleNone.
uint8_t ElementRoleCode(const RuleSet& rules, int16_t element);

} // namespace rulesmith
