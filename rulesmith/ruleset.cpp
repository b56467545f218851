// Rule records, packet blocks, name pools and element roles of the rule set in memory. Blocks
// are walked by their packets' size words; every walk stops at a size that is too small or
// that runs past the block, so a damaged block is never read outside itself.
#include "ruleset.h"

#include <cstring>
#include <new>

namespace rulesmith {

namespace {

// Allocation sizes only. The descriptor does not store how large a block's allocation is, so
// InsertPacket asks the heap for it.
constexpr uint16_t kNewBlockSize = 64;
constexpr uint32_t kBlockGrowth = 64;

// Memory comes back zeroed. CopyText relies on this for its terminating NUL, and WriteHead for the
// last head byte, which it never sets.
void* Alloc(HANDLE heap, size_t bytes) {
    return HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes);
}

void Free(HANDLE heap, void* p) {
    if (p) HeapFree(heap, 0, p);
}

// Rewrites the head from the descriptor, so count and length must be updated before the call. The
// head is laid out like a packet: kind at 0, its own size at 2, flags at 4. The packet count at 5
// and the block length at 7 follow.
void WriteHead(BlockDesc& desc, uint16_t headKind) {
    uint8_t* head = desc.block;
    SetMemoryWord(head, 0, headKind);
    SetMemoryWord(head, 2, kBlockHeadSize);
    head[4] = 0;
    SetMemoryWord(head, 5, desc.count);
    SetMemoryWord(head, 7, desc.length);
}

// Offset of the packet at a position (0 = first after the head; the count gives the end), or
// -1 when the walk leaves the block.
long OffsetOf(const BlockDesc& desc, int position) {
    // A position equal to the count is accepted and gives the end of the last packet. Appending
    // and RemovePacketAt both need that offset.
    if (!desc.block || position < 0 || position > desc.count) return -1;
    long at = kBlockHeadSize;
    for (int i = 0; i < position; ++i) {
        if (at + kPacketHeadSize > desc.length) return -1;
        uint16_t size = PacketSizeOf(desc.block + at);
        // A size below 5 could not hold the packet's own head, and a size of 0 would keep the walk
        // on the same spot.
        if (size < kPacketHeadSize || at + size > desc.length) return -1;
        at += size;
    }
    return at;
}

// Position of the first packet of a kind, or -1.
int PositionOf(const BlockDesc& desc, uint16_t kind) {
    for (int i = 0; i < desc.count; ++i) {
        long at = OffsetOf(desc, i);
        // OffsetOf checks only the packets before position i, so the head of packet i must be
        // checked here before its kind is read.
        if (at < 0 || at + kPacketHeadSize > desc.length) return -1;
        if (PacketKindOf(desc.block + at) == kind) return i;
    }
    return -1;
}

// The head word of the block, kept when the block is rewritten.
uint16_t HeadKind(const BlockDesc& desc) {
    return MemoryWord(desc.block, 0);
}

// Copies at most max characters and cuts longer text there. Returns null when the heap is out of
// memory.
char* CopyText(HANDLE heap, const char* text, size_t max) {
    size_t n = strnlen(text, max);
    char* copy = static_cast<char*>(Alloc(heap, n + 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Each entry owns its condition array, so the arrays go before the entry table that points to
// them.
void FreeContext(HANDLE heap, ContextEntry* context, uint16_t count) {
    if (!context) return;
    for (uint16_t i = 0; i < count; ++i)
        Free(heap, context[i].conditions);
    Free(heap, context);
}

} // namespace

RuleSet::RuleSet() : heap_(HeapCreate(0, 0, 0)) {}

// Destroying the heap releases everything allocated from it, so rule records made on this heap
// must not be used or freed after the rule set is gone.
RuleSet::~RuleSet() {
    Clear();
    if (heap_) HeapDestroy(heap_);
}

// Rule records are not touched here, since their holders free them. The pools start again at id
// -3, so pool ids kept from before the call no longer name anything.
void RuleSet::Clear() {
    FreePool(heap_, elementPool);
    FreePool(heap_, attributePool);
    FreePool(heap_, valuePool);
    FreeBlock(heap_, settings.block);
    settings = InitialSettings();
    hasRoleTable = false;
    roles.clear();
    styleMappings.clear();
}

uint16_t MemoryWord(const uint8_t* p, size_t offset) {
    uint16_t v;
    // Copied bytewise because words in a block can lie at odd offsets, such as the count at 5 and
    // the length at 7 of the head.
    std::memcpy(&v, p + offset, 2);
    return v;
}

void SetMemoryWord(uint8_t* p, size_t offset, uint16_t value) {
    std::memcpy(p + offset, &value, 2);
}

uint16_t PacketKindOf(const uint8_t* packet) {
    return MemoryWord(packet, 0);
}

uint16_t PacketSizeOf(const uint8_t* packet) {
    return MemoryWord(packet, 2);
}

const uint8_t* PacketAt(const BlockDesc& desc, int position) {
    // OffsetOf would accept position == count as the end of the block, but no packet starts there.
    // Negative positions are refused by OffsetOf.
    if (position >= desc.count) return nullptr;
    long at = OffsetOf(desc, position);
    if (at < 0 || at + kPacketHeadSize > desc.length) return nullptr;
    return desc.block + at;
}

const uint8_t* FindPacket(const BlockDesc& desc, uint16_t kind) {
    int position = PositionOf(desc, kind);
    return position < 0 ? nullptr : PacketAt(desc, position);
}

// Works in three steps: find the offset, make room, then shift and copy. The descriptor changes
// only after the last step that can fail. The packet must not point into the same block, because
// growing or shifting the block would move or overwrite it.
int InsertPacket(HANDLE heap, BlockDesc& desc, const uint8_t* packet, uint16_t length, uint16_t headKind,
                 int mode, int position) {
    if (!packet || length < kPacketHeadSize) return kRulesFormatError;
    uint32_t oldLength = desc.block ? desc.length : kBlockHeadSize;
    // The sum is formed in 32 bits, so it cannot wrap before the test. A block of 65530 bytes
    // still takes a packet of 5 bytes but not one of 6.
    if (oldLength + length > 0xFFFF) return kRulesFormatError;

    // Where it goes, found before anything changes.
    int at;
    if (!desc.block) {
        at = 0;
        if (mode & kInsertAtPosition && mode & (kInsertAppend | kInsertBeforeTag) && position > 0)
            return kRulesFormatError;
    } else if (!(mode & (kInsertAppend | kInsertBeforeTag))) {
        // With neither append nor before-tag in the mode, the packet goes first and the position
        // is ignored, even if kInsertAtPosition is set.
        at = 0;
    } else if (mode & kInsertAtPosition && position != -1) {
        if (position < 0 || position > desc.count) return kRulesFormatError;
        // A position equal to the count appends. Position -1 does not reach this branch and falls
        // through to the before-tag or append rule.
        at = position;
    } else if (mode & kInsertBeforeTag) {
        int tag = PositionOf(desc, kPacketTag);
        at = tag < 0 ? desc.count : tag;
    } else {
        at = desc.count;
    }
    long offset = desc.block ? OffsetOf(desc, at) : kBlockHeadSize;
    if (offset < 0) return kRulesFormatError;

    uint8_t* block = desc.block;
    size_t capacity = block ? HeapSize(heap, 0, block) : 0;
    if (!block) {
        // A new block has room for at least head and packet: a packet of 20 bytes gets 64, one of
        // 60 gets 70.
        size_t size = kNewBlockSize < kBlockHeadSize + length ? kBlockHeadSize + length : kNewBlockSize;
        block = static_cast<uint8_t*>(Alloc(heap, size));
        if (!block) return kRulesNoMemory;
    } else if (oldLength + length > capacity) {
        size_t size = capacity + kBlockGrowth;
        // With a capacity of 64 and a length of 60, a packet of 20 bytes grows the block to 128.
        // One of 100 needs 160, more than one growth step, so exactly 160 is taken.
        if (size < oldLength + length) size = oldLength + length;
        uint8_t* grown = static_cast<uint8_t*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, size));
        // A failed reallocation leaves the old block valid, and the descriptor still points to it.
        if (!grown) return kRulesNoMemory;
        block = grown;
    }

    // Opens the gap: 8 bytes inserted at offset 10 of a 40-byte block move 30 bytes up to offset
    // 18. For an append or a new block nothing is left to move when the offset equals the old
    // length.
    std::memmove(block + offset + length, block + offset, oldLength - offset);
    std::memcpy(block + offset, packet, length);
    desc.block = block;
    desc.count = static_cast<uint16_t>(desc.count + 1);
    desc.length = static_cast<uint16_t>(oldLength + length);
    WriteHead(desc, headKind);
    return kRulesOk;
}

// Compacts the block in place in one pass, with write never ahead of read. The allocation is kept
// even when only the 10-byte head remains, unlike in RemovePacketAt.
uint16_t RemovePacketsOfKind(uint16_t kind, BlockDesc& desc) {
    if (!desc.block) return 0;
    long read = kBlockHeadSize;
    long write = kBlockHeadSize;
    uint16_t kept = 0;
    for (int i = 0; i < desc.count; ++i) {
        if (read + kPacketHeadSize > desc.length) break;
        uint16_t size = PacketSizeOf(desc.block + read);
        // The walk cannot go on past a bad size word, so the block then ends after the packets
        // kept so far.
        if (size < kPacketHeadSize || read + size > desc.length) break;
        if (PacketKindOf(desc.block + read) != kind) {
            std::memmove(desc.block + write, desc.block + read, size);
            write += size;
            ++kept;
        }
        read += size;
    }
    desc.count = kept;
    desc.length = static_cast<uint16_t>(write);
    WriteHead(desc, HeadKind(desc));
    return desc.length;
}

int RemovePacketAt(HANDLE heap, int position, BlockDesc& desc) {
    if (!desc.block || position < 0 || position >= desc.count) return kRulesFormatError;
    long at = OffsetOf(desc, position);
    // The start of the following packet, or the end of the packets when this is the last one. It
    // also proves that the removed packet's size is sound.
    long next = OffsetOf(desc, position + 1);
    if (at < 0 || next < 0) return kRulesFormatError;
    if (desc.count == 1) {
        FreeBlock(heap, desc);
        return kRulesOk;
    }
    // Removing the packet at 10 to 30 from a 50-byte block moves the last 20 bytes down to 10 and
    // leaves a length of 30.
    std::memmove(desc.block + at, desc.block + next, desc.length - next);
    desc.count = static_cast<uint16_t>(desc.count - 1);
    desc.length = static_cast<uint16_t>(desc.length - (next - at));
    WriteHead(desc, HeadKind(desc));
    return kRulesOk;
}

void FreeBlock(HANDLE heap, BlockDesc& desc) {
    Free(heap, desc.block);
    desc = BlockDesc();
}

int CopyBlock(HANDLE heap, const BlockDesc& from, BlockDesc& to) {
    to = from;
    to.block = nullptr;
    if (!from.block) return kRulesOk;
    // Sized to the length exactly, without the source's spare room, so the next insertion into the
    // copy may have to grow it.
    to.block = static_cast<uint8_t*>(Alloc(heap, from.length));
    if (!to.block) {
        to = BlockDesc();
        return kRulesNoMemory;
    }
    std::memcpy(to.block, from.block, from.length);
    return kRulesOk;
}

RuleRecord* NewRuleRecord(HANDLE heap) {
    void* p = Alloc(heap, sizeof(RuleRecord));
    // The constructor sets the non-zero defaults over the zeroed memory. The record has no
    // destructor work, so FreeRuleRecord can return its memory directly to the heap.
    return p ? new (p) RuleRecord() : nullptr;
}

void FreeRuleRecord(HANDLE heap, RuleRecord* rule) {
    if (!rule) return;
    FreeContext(heap, rule->context, rule->contextCount);
    FreeBlock(heap, rule->begin);
    FreeBlock(heap, rule->end);
    Free(heap, rule->path);
    Free(heap, rule);
}

int CopyRuleRecord(HANDLE heap, const RuleRecord& from, RuleRecord** to) {
    *to = nullptr;
    RuleRecord* copy = NewRuleRecord(heap);
    if (!copy) return kRulesNoMemory;
    *copy = from;
    // The plain assignment also copied the source's pointers. They are cleared before anything can
    // fail, or FreeRuleRecord on the error path would free memory that the source still owns.
    copy->context = nullptr;
    copy->contextCount = 0;
    copy->begin = BlockDesc();
    copy->end = BlockDesc();
    copy->path = nullptr;

    bool ok = true;
    if (from.contextCount) {
        copy->context = static_cast<ContextEntry*>(Alloc(heap, sizeof(ContextEntry) * from.contextCount));
        ok = copy->context != nullptr;
        for (uint16_t i = 0; ok && i < from.contextCount; ++i) {
            const ContextEntry& entry = from.context[i];
            copy->context[i] = entry;
            copy->context[i].conditions = nullptr;
            // The count grows with each entry whose pointer is already its own or null, so cleanup
            // after a failure visits just those entries.
            copy->contextCount = static_cast<uint16_t>(i + 1);
            if (!entry.conditionCount) continue;
            size_t bytes = sizeof(AttributeCondition) * entry.conditionCount;
            copy->context[i].conditions = static_cast<AttributeCondition*>(Alloc(heap, bytes));
            ok = copy->context[i].conditions != nullptr;
            if (ok) std::memcpy(copy->context[i].conditions, entry.conditions, bytes);
        }
    }
    ok = ok && CopyBlock(heap, from.begin, copy->begin) == kRulesOk &&
         CopyBlock(heap, from.end, copy->end) == kRulesOk;
    ok = ok && (!from.path || (copy->path = CopyText(heap, from.path, kRulePathMax)) != nullptr);
    if (!ok) {
        FreeRuleRecord(heap, copy);
        return kRulesNoMemory;
    }
    *to = copy;
    return kRulesOk;
}

int RemoveOutermostContext(HANDLE heap, RuleRecord& rule) {
    // The rule's own element is the last entry and must stay, so a context of one entry is
    // refused.
    if (rule.contextCount < 2 || !rule.context) return kRulesFormatError;
    // Must come before entry 0 is overwritten. With entries of 2, 0 and 1 conditions, the rule's
    // total drops from 3 to 1.
    rule.conditionCount = static_cast<uint16_t>(rule.conditionCount - rule.context[0].conditionCount);
    Free(heap, rule.context[0].conditions);
    std::memmove(rule.context, rule.context + 1, sizeof(ContextEntry) * (rule.contextCount - 1));
    rule.contextCount = static_cast<uint16_t>(rule.contextCount - 1);
    void* smaller = HeapReAlloc(heap, 0, rule.context, sizeof(ContextEntry) * rule.contextCount);
    if (smaller) rule.context = static_cast<ContextEntry*>(smaller); // else the larger block serves
    return kRulesOk;
}

int SetRulePath(HANDLE heap, RuleRecord& rule, const char* path) {
    char* copy = nullptr;
    if (path && *path) {
        copy = CopyText(heap, path, kRulePathMax);
        if (!copy) return kRulesNoMemory;
    }
    // The old path is freed only after the copy exists. A failure keeps it, and the caller may
    // pass the rule's current path.
    Free(heap, rule.path);
    rule.path = copy;
    return kRulesOk;
}

int16_t FindPoolName(const NamePool& pool, const char* name) {
    // 0 can mean "not found" because pool ids start at -3 and go down.
    if (!pool.buffer || !name) return 0;
    uint32_t at = 2;
    for (uint16_t i = 0; i < pool.entries && at + 2 < pool.used; ++i) {
        const char* text = reinterpret_cast<const char*>(pool.buffer + at + 2);
        if (lstrcmpiA(text, name) == 0) return static_cast<int16_t>(MemoryWord(pool.buffer, at));
        // Steps over the id word, the text and its NUL: 6 bytes for "abc". The starting offset of
        // 2 skips the count word.
        at += 2 + static_cast<uint32_t>(std::strlen(text)) + 1;
    }
    return 0;
}

// The returned text lies inside the pool's buffer, so it is valid only until the pool grows or is
// freed. Copy it before adding names with PoolNameId.
const char* PoolName(const NamePool& pool, int16_t id) {
    if (!pool.buffer) return nullptr;
    uint32_t at = 2;
    for (uint16_t i = 0; i < pool.entries && at + 2 < pool.used; ++i) {
        const char* text = reinterpret_cast<const char*>(pool.buffer + at + 2);
        if (static_cast<int16_t>(MemoryWord(pool.buffer, at)) == id) return text;
        at += 2 + static_cast<uint32_t>(std::strlen(text)) + 1;
    }
    return nullptr;
}

int16_t PoolNameId(HANDLE heap, NamePool& pool, const char* name, int* code) {
    if (code) *code = kRulesOk;
    if (int16_t id = FindPoolName(pool, name)) return id;
    uint32_t entry = 2 + static_cast<uint32_t>(std::strlen(name)) + 1;
    uint32_t used = pool.buffer ? pool.used : 2;
    if (!pool.buffer) {
        // The first buffer fits just the count word and this entry, for example 2 + 6 = 8 bytes
        // for "abc". Later growth adds larger steps.
        pool.buffer = static_cast<uint8_t*>(Alloc(heap, used + entry));
        if (!pool.buffer) {
            if (code) *code = kRulesNoMemory;
            return 0;
        }
        pool.capacity = used + entry;
        pool.used = used;
    } else if (used + entry > pool.capacity) {
        uint32_t wanted = pool.capacity + kPoolGrowth;
        if (wanted < used + entry) wanted = used + entry;
        void* grown = HeapReAlloc(heap, HEAP_ZERO_MEMORY, pool.buffer, wanted);
        if (!grown) {
            // When the heap cannot give the full growth step, the bytes needed for this one name
            // are tried. If that fails too, the pool keeps its old buffer and names.
            wanted = used + entry;
            grown = HeapReAlloc(heap, HEAP_ZERO_MEMORY, pool.buffer, wanted);
        }
        if (!grown) {
            if (code) *code = kRulesNoMemory;
            return 0;
        }
        pool.buffer = static_cast<uint8_t*>(grown);
        pool.capacity = wanted;
    }
    int16_t id = pool.nextId;
    SetMemoryWord(pool.buffer, pool.used, static_cast<uint16_t>(id));
    // entry - 2 is the text with its NUL, since the id word has already been written.
    std::memcpy(pool.buffer + pool.used + 2, name, entry - 2);
    pool.used += entry;
    pool.entries = static_cast<uint16_t>(pool.entries + 1);
    SetMemoryWord(pool.buffer, 0, pool.entries);
    pool.nextId = static_cast<int16_t>(pool.nextId - 1);
    return id;
}

void FreePool(HANDLE heap, NamePool& pool) {
    Free(heap, pool.buffer);
    // Resets the next id to -3 as well, so a later name can receive an id that stood for another
    // name before.
    pool = NamePool();
}

int FindRoleEntry(const std::vector<RoleEntry>& roles, int16_t element, RoleEntry& out) {
    for (size_t i = 0; i < roles.size(); ++i) {
        const RoleEntry& entry = roles[i];
        if (entry.element == element) {
            out = entry;
            return kRulesOk;
        }
        // Tested after the comparison, so an entry that has members can itself be found. Only its
        // members are passed over.
        bool hasMembers =
            (entry.role == 95 || entry.role == 98 || entry.role == 101) && entry.flags & kRoleHasMembers;
        // If entry 4 has members and the element word of entry 5 is 3, i becomes 7 and the loop
        // goes on at 8, past entries 5 to 7.
        if (hasMembers && i + 1 < roles.size()) i += static_cast<uint16_t>(roles[i + 1].element);
    }
    return kRulesNotFound;
}

uint8_t ElementRoleCode(const RuleSet& rules, int16_t element) {
    // Without a role table the list is not consulted, and the result is the same as for an element
    // with no entry.
    if (!rules.hasRoleTable) return kRoleNone;
    for (const RoleEntry& entry : rules.roles)
        if (entry.element == element) return entry.role;
    return kRoleNone;
}

} // namespace rulesmith
