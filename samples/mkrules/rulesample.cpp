// The sample rule set and the files the generator writes.
#include "rulesample.h"

#include "logicbuilder.h"
#include "rulesfile.h"

#include <cstring>
#include <filesystem>

using namespace rulesmith;

namespace rulesample {

namespace {

// Element and attribute indexes of the sample book DTD.
enum : int16_t {
    kBook = 3,
    kTitle = 5,
    kChapter = 6,
    kSection = 7,
    kPara = 8,
    kEmph = 9,
    kFigure = 11,
    kGraphic = 12
};
enum : int16_t { kNumber = 2, kStyle = 4, kKind = 5 };

struct Condition {
    int16_t attribute;
    int16_t value;
    uint8_t freeText;
};

struct Context {
    int16_t element;
    std::vector<Condition> conditions;
};

void Word(std::vector<uint8_t>& p, size_t at, uint16_t v) {
    SetMemoryWord(p.data(), at, v);
}

// Builds one rule; the blocks are filled by the caller.
RuleRecord* MakeRule(RuleSet& rules, int16_t element, uint8_t flags, const std::vector<Context>& context) {
    HANDLE heap = rules.Heap();
    RuleRecord* rule = NewRuleRecord(heap);
    if (!rule) return nullptr;
    rule->element = element;
    rule->flags = flags;
    rule->context =
        static_cast<ContextEntry*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(ContextEntry) * context.size()));
    if (!rule->context) {
        FreeRuleRecord(heap, rule);
        return nullptr;
    }
    for (const Context& c : context) {
        ContextEntry& entry = rule->context[rule->contextCount++];
        entry.element = c.element;
        if (c.conditions.empty()) continue;
        entry.conditions = static_cast<AttributeCondition*>(
            HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(AttributeCondition) * c.conditions.size()));
        if (!entry.conditions) {
            FreeRuleRecord(heap, rule);
            return nullptr;
        }
        for (const Condition& k : c.conditions) {
            entry.conditions[entry.conditionCount++] = {k.attribute, k.value, k.freeText, 0};
            ++rule->conditionCount;
        }
    }
    return rule;
}

int Add(RuleSet& rules, BlockDesc& block, const std::vector<uint8_t>& packet, uint16_t head) {
    return InsertPacket(rules.Heap(), block, packet.data(), static_cast<uint16_t>(packet.size()), head,
                        kInsertAppend, -1);
}

// A 261-style packet: the name at memory offset 33 and a few words in its widened slots.
std::vector<uint8_t> NamedPacket(uint16_t kind, uint16_t size, const char* name) {
    std::vector<uint8_t> p = MemoryPacket(kind, size);
    Word(p, 5, 11);
    Word(p, 9, 22);
    Word(p, 21, 55);
    p[25] = 1;
    std::memcpy(p.data() + 33, name, std::strlen(name));
    return p;
}

StyleMapping SampleStyleMapping() {
    StyleMapping m;
    const char* name = "Normal";
    for (size_t i = 0; name[i]; ++i)
        m.name[i] = static_cast<uint16_t>(name[i]);
    m.slots = 2;
    m.roles[0] = kRoleOrdinary;
    m.roles[1] = 90;
    const char* slot = "Heading";
    for (size_t i = 0; slot[i]; ++i)
        m.slotNames[1][i] = static_cast<uint16_t>(slot[i]);
    m.slotWords[1] = 7;
    m.last = 1;
    return m;
}

} // namespace

std::vector<uint8_t> MemoryPacket(uint16_t kind, uint16_t size) {
    std::vector<uint8_t> p(size, 0);
    Word(p, 0, kind);
    Word(p, 2, size);
    return p;
}

std::vector<uint8_t> TextPacket(uint16_t kind, uint8_t byte, const std::string& text) {
    std::vector<uint8_t> p = MemoryPacket(kind, static_cast<uint16_t>(8 + text.size() + 1));
    p[5] = byte;
    Word(p, 6, static_cast<uint16_t>(text.size() + 1));
    std::memcpy(p.data() + 8, text.data(), text.size());
    return p;
}

int BuildSampleRules(const LogicModel& model, RuleSet& rules, std::vector<RuleRecord*>& list) {
    (void)model;
    HANDLE heap = rules.Heap();
    int code = kRulesOk;
    // Pool names in the order a reload meets them, so that a reload gives the same ids.
    int16_t one = PoolNameId(heap, rules.valuePool, "1", &code);
    int16_t sidebar = PoolNameId(heap, rules.elementPool, "sidebar", &code);
    int16_t colour = PoolNameId(heap, rules.attributePool, "colour", &code);
    int16_t red = PoolNameId(heap, rules.valuePool, "red", &code);
    if (code) return code;

    const uint16_t B = kPacketBeginHead, E = kPacketEndHead;
    bool ok = true;
    auto add = [&](RuleRecord* rule) {
        ok = ok && rule;
        if (rule) list.push_back(rule);
        return rule;
    };
    auto packet = [&](BlockDesc& block, const std::vector<uint8_t>& p, uint16_t head) {
        ok = ok && Add(rules, block, p, head) == kRulesOk;
    };

    // chapter as a frame, then as a paragraph: one index record, frame rules first.
    if (RuleRecord* r = add(MakeRule(rules, kChapter, kRuleFrame, {{kBook, {}}, {kChapter, {}}}))) {
        packet(r->begin, NamedPacket(261, 65, "Chapter Frame"), B);
        packet(r->begin, TextPacket(kPacketTag, kTagFrame, "ChapterFrame"), B);
    }
    if (RuleRecord* r =
            add(MakeRule(rules, kChapter, kRuleParagraph, {{kBook, {}}, {kChapter, {{kNumber, one, 1}}}}))) {
        packet(r->begin, TextPacket(kPacketTag, kTagParagraph, "ChapterHead"), B);
        std::vector<uint8_t> measure = MemoryPacket(262, 7);
        Word(measure, 5, 600);
        packet(r->begin, measure, B);
        packet(r->end, TextPacket(kPacketText, 0, "End of chapter"), E);
        ok = ok && SetRulePath(heap, *r, "C:\\Pavonex\\styles\\chapter.sty") == kRulesOk;
    }
    if (RuleRecord* r =
            add(MakeRule(rules, kPara, kRuleParagraph, {{kSection, {}}, {kPara, {{kStyle, 1, 0}}}}))) {
        packet(r->begin, TextPacket(kPacketTag, kTagParagraph, "Quote"), B);
        std::vector<uint8_t> indent = MemoryPacket(266, 10);
        indent[5] = 124;
        Word(indent, 6, 1200);
        packet(r->begin, indent, B);
        std::vector<uint8_t> pairs = MemoryPacket(281, 7 + 3 * 2);
        pairs[6] = 2;
        pairs[7] = 1;
        Word(pairs, 8, 300);
        pairs[10] = 2;
        Word(pairs, 11, 400);
        packet(r->begin, pairs, B);
        std::vector<uint8_t> items = MemoryPacket(312, 14 + 5);
        Word(items, 5, 1);
        Word(items, 14, 7);
        Word(items, 16, 8);
        items[18] = 9;
        packet(r->begin, items, B);
    }
    if (RuleRecord* r = add(MakeRule(rules, kEmph, kRuleCharacter, {{kEmph, {{kKind, 0, 0}}}}))) {
        packet(r->begin, TextPacket(kPacketTag, kTagCharacter, "Bold"), B);
        std::vector<uint8_t> attribute = MemoryPacket(kPacketAttributeText, 112);
        Word(attribute, 5, static_cast<uint16_t>(kEmph));
        std::memcpy(attribute.data() + 11, "kind", 4);
        packet(r->begin, attribute, B);
    }
    if (RuleRecord* r = add(MakeRule(rules, kTitle, kRuleParagraph, {{kChapter, {}}, {kTitle, {}}}))) {
        r->role = 90;
        packet(r->begin, TextPacket(kPacketTag, kTagParagraph, "Heading1"), B);
        packet(r->begin, NamedPacket(297, 87, "Rule above"), B);
        packet(r->begin, NamedPacket(311, 70, "Numbering"), B);
        packet(r->begin, NamedPacket(322, 77, "Tab"), B);
        std::vector<uint8_t> text16 = MemoryPacket(271, 7 + 4);
        Word(text16, 5, 4);
        Word(text16, 7, 'H');
        Word(text16, 9, 'i');
        packet(r->end, text16, E);
        std::vector<uint8_t> wide = MemoryPacket(344, 245);
        wide[5] = 17;
        Word(wide, 7, static_cast<uint16_t>(kChapter));
        Word(wide, 213, 3);
        packet(r->end, wide, E);
    }
    if (RuleRecord* r = add(MakeRule(rules, sidebar, kRuleParagraph | kRuleUnknownElement | kRuleUnresolved,
                                     {{kSection, {}}, {sidebar, {{colour, red, 0}}}}))) {
        packet(r->begin, TextPacket(kPacketTag, kTagParagraph, "Sidebar"), B);
    }
    if (RuleRecord* r = add(
            MakeRule(rules, kGraphic, kRuleParagraph | kRuleEmptyElement, {{kFigure, {}}, {kGraphic, {}}}))) {
        packet(r->begin, TextPacket(kPacketTag, kTagFrame, "Picture"), B);
        packet(r->begin, MemoryPacket(kPacketMarker, 5), B);
    }
    if (!ok) return kRulesNoMemory;

    rules.hasRoleTable = true;
    rules.roles = {{kTitle, 90, 1}, {kPara, 94, 0}};
    rules.settings.carried = 3;
    std::vector<uint8_t> columns = MemoryPacket(290, 7);
    Word(columns, 5, 2);
    packet(rules.settings.block, columns, kPacketSettingsHead);
    packet(rules.settings.block, TextPacket(kPacketTag, kTagParagraph, "Body"), kPacketSettingsHead);
    rules.styleMappings = {SampleStyleMapping()};
    return ok ? kRulesOk : kRulesNoMemory;
}

void FreeSampleRules(RuleSet& rules, std::vector<RuleRecord*>& list) {
    for (RuleRecord* rule : list)
        FreeRuleRecord(rules.Heap(), rule);
    list.clear();
    rules.Clear();
}

std::string WriteSampleRules(const std::string& hostFolder) {
    std::error_code ec;
    std::filesystem::create_directories(hostFolder, ec);
    std::filesystem::path previous = std::filesystem::current_path(ec);
    std::filesystem::current_path(hostFolder, ec);
    if (ec) return "cannot enter " + hostFolder;

    std::string problem;
    if (!SampleBookLogic().Write("book.lgc")) problem = "cannot write book.lgc";
    LogicModel model;
    if (problem.empty() && model.ReadLogicFile("book.lgc") != kLogicOk) problem = "cannot read book.lgc back";
    RuleSet rules;
    std::vector<RuleRecord*> list;
    if (problem.empty() && BuildSampleRules(model, rules, list) != kRulesOk) problem = "out of memory";
    if (problem.empty() && SaveRulesFile(model, rules, list, "book.tgm", "C:\\Pavonex\\book.pub") != kRulesOk)
        problem = "cannot write book.tgm";
    FreeSampleRules(rules, list);
    std::filesystem::current_path(previous, ec);
    return problem;
}

} // namespace rulesample
