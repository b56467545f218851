// Name resolution and the rebuilding of rule records for loading rules files.
#include "ruleload.h"

#include <cstring>

namespace rulesmith {

// The ids are the model's own element numbers; those before FirstRealElement are left out.
std::vector<NameEntry> ModelElementNames(const LogicModel& model) {
    std::vector<NameEntry> names;
    for (uint16_t i = model.FirstRealElement(); i < model.ElementCount(); ++i)
        names.push_back({static_cast<int16_t>(i), 0, model.ElementName(i)});
    return names;
}

// Tries the reader's mapping to a model element first, then puts the element's name into the pool.
// -1 comes back both when the file has no name for the id and when pooling fails, so callers need
// `code` to tell a missing name from lack of memory.
int16_t ResolveElementId(const RulesFileReader& reader, RuleSet& rules, int16_t fileId, int* code) {
    if (code) *code = kRulesOk;
    int mapped = reader.MappedElement(fileId);
    if (mapped >= 0) return static_cast<int16_t>(mapped);
    const char* name = reader.ElementNameOf(fileId);
    if (!name) {
        if (code) *code = kRulesNotFound;
        return -1;
    }
    // A name longer than kRulePathMax is pooled in its shortened form.
    std::string cut(name, strnlen(name, kRulePathMax));
    int poolCode = kRulesOk;
    int16_t id = PoolNameId(rules.Heap(), rules.elementPool, cut.c_str(), &poolCode);
    if (poolCode) {
        if (code) *code = poolCode;
        return -1;
    }
    return id;
}

int ResolveConditionAttribute(const LogicModel& model, const RulesFileReader& reader, RuleSet& rules,
                              int16_t element, uint16_t nameOffset, int16_t& attribute) {
    std::string name;
    if (reader.AttributeNameAt(nameOffset, name) != kRulesOk || name.empty()) return kRulesNotFound;
    // An element the model does not know keeps its conditions through the pool, like the
    // element itself; only a model element without attributes has none to keep.
    uint16_t count = element >= 0 ? model.ElementAttributeCount(static_cast<uint16_t>(element)) : 0;
    if (element >= 0 && count == 0) return kRulesNotFound;
    // The result is an index into the model's whole attribute table, not a position within the
    // element: with a first attribute of 40, a match at i = 2 gives 42. Case is ignored and the
    // first match wins. A name that matches none goes to the pool.
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t index =
            static_cast<uint16_t>(model.ElementFirstAttribute(static_cast<uint16_t>(element)) + i);
        const char* known = model.AttributeName(index);
        if (known && lstrcmpiA(known, name.c_str()) == 0) {
            attribute = static_cast<int16_t>(index);
            return kRulesOk;
        }
    }
    int code = kRulesOk;
    attribute = PoolNameId(rules.Heap(), rules.attributePool, name.c_str(), &code);
    return code;
}

int ResolveConditionValue(const LogicModel& model, const RulesFileReader& reader, RuleSet& rules,
                          int16_t attribute, uint16_t nameOffset, int16_t& value, bool& resolved) {
    resolved = false;
    std::string name;
    if (reader.ValueNameAt(nameOffset, name) != kRulesOk) return kRulesNotFound;
    // A negative attribute is not in the model and has no values to search, so its value goes
    // straight to the pool. Unlike an attribute, a matched value is numbered within its own
    // attribute, starting at 0.
    if (attribute >= 0) {
        uint16_t count = model.AttributeValueCount(static_cast<uint16_t>(attribute));
        std::string known;
        for (uint16_t n = 0; n < count; ++n)
            if (model.AttributeValueName(static_cast<uint16_t>(attribute), n, known) &&
                lstrcmpiA(known.c_str(), name.c_str()) == 0) {
                value = static_cast<int16_t>(n);
                resolved = true;
                return kRulesOk;
            }
    }
    int code = kRulesOk;
    value = PoolNameId(rules.Heap(), rules.valuePool, name.c_str(), &code);
    return code;
}

namespace {

// Resolves the element words of attribute-text packets (at 5) and of 344/345 (at 7).
int ResolveBlockElements(const RulesFileReader& reader, RuleSet& rules, BlockDesc& block) {
    // Changes the packets in place, in the memory block that ReadBlock has just filled.
    for (int i = 0; i < block.count; ++i) {
        uint8_t* packet = const_cast<uint8_t*>(PacketAt(block, i));
        if (!packet) return kRulesFormatError;
        uint16_t kind = PacketKindOf(packet);
        // 0 can stand for "no element word", because that offset belongs to the packet head.
        size_t at = kind == kPacketAttributeText ? 5 : kind == 344 || kind == 345 ? 7 : 0;
        if (!at) continue;
        int code = kRulesOk;
        int16_t id = ResolveElementId(reader, rules, static_cast<int16_t>(MemoryWord(packet, at)), &code);
        // Only lack of memory stops the load. An id without a name leaves the packet's word as the
        // file had it.
        if (code == kRulesNoMemory) return code;
        if (code == kRulesOk) SetMemoryWord(packet, at, static_cast<uint16_t>(id));
    }
    return kRulesOk;
}

int ReadBlock(const RulesFileReader& reader, RuleSet& rules, uint16_t length, uint32_t offset,
              BlockDesc& block) {
    block = BlockDesc();
    if (length == 0) return kRulesOk;
    int code = kRulesOk;
    // Goes in as the length in the file and comes back as the length in memory, which can differ
    // because some packets are wider there. Both lengths are kept in the block.
    uint16_t memLength = length;
    uint8_t* bytes = reader.ReadRuleBlock(rules.Heap(), offset, memLength, code);
    if (!bytes) return code;
    // Filled in before the elements are resolved: PacketAt works through the descriptor, and if
    // resolving fails the owner of `block` still holds the bytes to free.
    block.block = bytes;
    block.length = memLength;
    block.count = MemoryWord(bytes, 5);
    block.fileLength = length;
    block.fileOffset = offset;
    return ResolveBlockElements(reader, rules, block);
}

} // namespace

int ReadRuleRecord(const RulesFileReader& reader, const LogicModel& model, RuleSet& rules, int kind, size_t i,
                   int16_t fileElement, RuleRecord** out) {
    *out = nullptr;
    RuleTableRecord record;
    if (int code = reader.RuleRecordOf(kind, i, record)) return code;
    // A rule's context ends with its own element: a rule without one is damage, and keeping it
    // would lose it, its blocks and its path at the next save.
    if (record.contextCount == 0) return kRulesFormatError;
    HANDLE heap = rules.Heap();
    RuleRecord* rule = NewRuleRecord(heap);
    if (!rule) return kRulesNoMemory;
    // Once the record exists, every error must leave through here, or the record and what hangs on
    // it would leak. `*out` stays null until the record is complete.
    auto fail = [&](int code) {
        FreeRuleRecord(heap, rule);
        return code;
    };
    uint8_t marks = 0;

    if (record.contextCount) {
        rule->context = static_cast<ContextEntry*>(
            HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(ContextEntry) * record.contextCount));
        if (!rule->context) return fail(kRulesNoMemory);
    }
    for (uint16_t j = 0; j < record.contextCount; ++j) {
        ContextRecord context;
        if (int code = reader.Context(size_t{record.firstContext} + j, context)) return fail(code);
        ContextEntry& entry = rule->context[j];
        // Raised entry by entry, so that a record given up halfway counts only the entries reached
        // so far.
        rule->contextCount = static_cast<uint16_t>(j + 1);
        int code = kRulesOk;
        // An id in neither table stays -1: kept as it was, it would stand for whatever model
        // element or pooled name has that number, and a save would make it that element.
        entry.element = ResolveElementId(reader, rules, context.element, &code);
        if (code == kRulesNoMemory) return fail(code);
        // The last entry is the rule's own element: with 3 entries, only 0 and 1 enclose it. An
        // unknown own element gets a different mark further down.
        bool enclosing = j + 1 < record.contextCount;
        if (enclosing && (code != kRulesOk || entry.element < 0)) marks |= kRuleUnresolved;
        if (context.conditionCount == 0) continue;
        entry.conditions = static_cast<AttributeCondition*>(
            HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(AttributeCondition) * context.conditionCount));
        if (!entry.conditions) return fail(kRulesNoMemory);
        for (uint16_t c = 0; c < context.conditionCount; ++c) {
            ConditionRecord condition;
            ValueReference reference;
            // An unreadable condition record fails the whole rule, whereas a name that cannot be
            // resolved drops just that condition.
            if (int read = reader.Condition(size_t{context.firstCondition} + c, condition)) return fail(read);
            if (int read = reader.ValueReferenceAt(condition.valueReference, reference)) return fail(read);
            AttributeCondition kept{0, 0, condition.freeText, condition.options};
            int got = ResolveConditionAttribute(model, reader, rules, entry.element, condition.nameOffset,
                                                kept.attribute);
            if (got == kRulesNoMemory) return fail(got);
            if (got != kRulesOk) continue; // dropped
            bool resolved = false;
            got = ResolveConditionValue(model, reader, rules, kept.attribute, reference.nameOffset,
                                        kept.value, resolved);
            if (got == kRulesNoMemory) return fail(got);
            if (got != kRulesOk) continue;
            // A free-text value need not be among the model's values, so only a missing attribute
            // or a missing fixed value marks the rule.
            if (kept.attribute < 0 || (!resolved && !kept.freeText)) marks |= kRuleUnresolved;
            // Kept conditions close up: if the second of three is dropped, the others land at 0
            // and 1. The array has room for all of them, so it can be longer than the count.
            entry.conditions[entry.conditionCount++] = kept;
            ++rule->conditionCount;
        }
    }

    // Offset 0 means that the rule has no path.
    if (record.pathOffset) {
        std::string path;
        if (int code = reader.RulePathText(record.pathOffset, path)) return fail(code);
        if (int code = SetRulePath(heap, *rule, path.c_str())) return fail(code);
    }

    int code = kRulesOk;
    rule->element = ResolveElementId(reader, rules, fileElement, &code);
    if (code == kRulesNoMemory) return fail(code);
    if (rule->element < 0) marks |= kRuleUnknownElement;
    // -1 stands for an element outside the model; the test below needs it, since masking -1 would
    // give a meaningless declared type.
    int flags = rule->element >= 0 ? model.ElementFlags(static_cast<uint16_t>(rule->element)) : -1;
    if (flags >= 0 && (flags & kDeclaredMask) == kDeclaredEmpty) marks |= kRuleEmptyElement;
    // The rule kind and the marks share one byte, so their bits must not overlap.
    rule->flags = static_cast<uint8_t>(kind | marks);
    // The replaced role is not carried into memory; such a rule loads as an ordinary one.
    rule->role = record.role == kRoleReplaced ? static_cast<uint8_t>(kRoleOrdinary) : record.role;
    // Stops at the first failure, with its code in `code`; a block of length 0 is no failure and
    // stays empty.
    if ((code = ReadBlock(reader, rules, record.beginLength, record.beginOffset, rule->begin)) ||
        (code = ReadBlock(reader, rules, record.endLength, record.endOffset, rule->end)))
        return fail(code);
    *out = rule;
    return kRulesOk;
}

// Appends the rules in index order, and within an element frames first, then characters, then
// paragraphs. On an error the records read so far remain in `out`, and the caller has to free
// them.
int ReadRuleList(const RulesFileReader& reader, const LogicModel& model, RuleSet& rules,
                 std::vector<RuleRecord*>& out) {
    for (size_t i = 0; i < reader.IndexCount(); ++i) {
        ElementRuleIndex index;
        if (int code = reader.IndexRecord(i, index)) return code;
        const std::pair<int, std::pair<uint16_t, uint16_t>> kinds[] = {
            {kRuleFrame, {index.firstFrame, index.frameCount}},
            {kRuleCharacter, {index.firstCharacter, index.characterCount}},
            {kRuleParagraph, {index.firstParagraph, index.paragraphCount}},
        };
        for (const auto& [kind, range] : kinds)
            for (uint16_t r = 0; r < range.second; ++r) {
                RuleRecord* rule = nullptr;
                if (int code = ReadRuleRecord(reader, model, rules, kind, size_t{range.first} + r,
                                              index.element, &rule))
                    return code;
                out.push_back(rule);
            }
    }
    return kRulesOk;
}

// Resolves a copy and stores it at the end, so running out of memory leaves the roles in `rules`
// unchanged. An entry whose element has no name keeps the id from the file.
int ReadElementRoles(const RulesFileReader& reader, RuleSet& rules) {
    std::vector<RoleEntry> roles = reader.Roles();
    for (RoleEntry& entry : roles) {
        int code = kRulesOk;
        int16_t id = ResolveElementId(reader, rules, entry.element, &code);
        if (code == kRulesNoMemory) return code;
        if (code == kRulesOk) entry.element = id;
    }
    rules.hasRoleTable = reader.HasRoleTable();
    rules.roles = std::move(roles);
    return kRulesOk;
}

int ReadInitialSettings(const RulesFileReader& reader, RuleSet& rules) {
    // The old block is freed before the settings are overwritten, since the assignment would lose
    // the only pointer to it seen here.
    FreeBlock(rules.Heap(), rules.settings.block);
    rules.settings = InitialSettings();
    SettingsRecord record;
    // Missing or unreadable settings are no error: the initial ones stay. Once a record with
    // packets exists, a failure to read its block does reach the caller.
    if (reader.Settings(record) != kRulesOk || record.packetCount == 0) return kRulesOk;
    rules.settings.carried = record.carried;
    return ReadBlock(reader, rules, record.length, record.offset, rules.settings.block);
}

} // namespace rulesmith
