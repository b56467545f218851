// Texts of the rule set.
#include "ruletext.h"

#include <cstring>

namespace rulesmith {

namespace {

// Turns the ids and codes of a rule set into display text. Element and attribute ids from zero up
// are looked up in the logic model and negative ones in the pools of the rule set, while marks,
// tag kinds and role names go through RulesString to the string table of one shared module.
// SetRulesResources has to store that module before texts of the resource library are asked for;
// until then the program's own strings are read.
HINSTANCE g_resources = nullptr;

// A missing string and one stored empty both give the fallback, since RulesString returns an empty
// text for either.
std::string StringOr(UINT id, const char* fallback) {
    std::string text = RulesString(id);
    return text.empty() ? fallback : text;
}

// Codes are unique here but ids are not: 64, 69 and 100 share string 505, so an id cannot be
// turned back into a code.
struct CodeName {
    int code;
    UINT id;
};

// Role codes and packet kinds with a name.
constexpr CodeName kCodeNames[] = {
    {64, 505},   {69, 505},   {81, 1083},  {82, 1084},  {83, 1082},  {87, 1145}, {88, 514},
    {89, 504},   {90, 500},   {91, 513},   {92, 502},   {93, 512},   {94, 503},  {95, 506},
    {96, 501},   {97, 511},   {98, 509},   {99, 508},   {100, 505},  {101, 510}, {260, 1109},
    {269, 1143}, {271, 1142}, {347, 1142}, {277, 1144}, {346, 1150},
};

} // namespace

void SetRulesResources(HINSTANCE module) {
    g_resources = module;
}

std::string RulesString(UINT id) {
    // The buffer holds 511 characters and the closing zero; LoadStringA cuts a longer string to
    // fit, and n counts what was kept.
    char text[512];
    int n = LoadStringA(g_resources, id, text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

bool GetElementText(const LogicModel& model, const RuleSet& rules, int16_t element, int indentation,
                    size_t bufferSize, uint8_t flags, std::string& out) {
    out.assign(indentation > 0 ? static_cast<size_t>(indentation) : 0, '\t');
    const char* name = nullptr;
    if (element >= 0) {
        name = model.ElementName(static_cast<uint16_t>(element));
        if (name && flags & kTextInvalid) out += StringOr(kStrInvalidMark, " (Invalid) ");
    } else {
        name = PoolName(rules.elementPool, element);
        if (name && flags & kTextUnknown) out += StringOr(kStrUnknownMark, " (Unknown) ");
        if (name && flags & kTextInvalid) out += StringOr(kStrInvalidMark, " (Invalid) ");
    }
    if (name) out += name;
    // The limit counts tabs and marks too: with size 8, a tab and "Heading1" are cut to the tab
    // and "Headin". Size 0 is handled apart because bufferSize - 1 would wrap to the largest
    // size_t.
    if (bufferSize == 0)
        out.clear();
    else if (out.size() > bufferSize - 1)
        out.resize(bufferSize - 1);
    return name != nullptr;
}

bool GetAttributeText(const LogicModel& model, const RuleSet& rules, int16_t attribute, std::string& out) {
    out.clear();
    if (attribute >= 0) {
        const char* name = model.AttributeName(static_cast<uint16_t>(attribute));
        if (name) out = name;
        return name != nullptr;
    }
    const char* name = PoolName(rules.attributePool, attribute);
    if (!name) return false;
    out = StringOr(kStrUnknownMark, " (Unknown) ") + name;
    return true;
}

bool GetValueText(const LogicModel& model, const RuleSet& rules, int16_t attribute, int16_t value,
                  bool unknownMark, std::string& out) {
    out.clear();
    // The model needs both ids; if either is negative, the value pool is searched by the value
    // alone.
    if (attribute >= 0 && value >= 0)
        return model.AttributeValueName(static_cast<uint16_t>(attribute), static_cast<uint16_t>(value), out);
    const char* name = PoolName(rules.valuePool, value);
    if (!name) return false;
    out = (unknownMark ? StringOr(kStrUnknownMark, " (Unknown) ") : std::string()) + name;
    return true;
}

std::string TagKindText(uint8_t kind) {
    if (kind & kTagCharacter) return StringOr(kStrTagCharacter, "(char)");
    if (kind & kTagParagraph) return StringOr(kStrTagParagraph, "(para)");
    if (kind & kTagFrame) return StringOr(kStrTagFrame, "(frame)");
    if (kind & kTagBorder) return StringOr(kStrTagBorder, "(border)");
    return {};
}

std::string BlockTagText(const BlockDesc& block) {
    const uint8_t* tag = FindPacket(block, kPacketTag);
    if (!tag) return {};
    uint16_t size = PacketSizeOf(tag);
    if (size < 8) return TagKindText(tag[5]) + " ";
    uint16_t n = MemoryWord(tag, 6);
    // The name starts at byte 8, so a stated length beyond the packet is cut: size 20 and length
    // 30 give 12. strnlen then stops at an earlier zero byte.
    if (n > size - 8) n = static_cast<uint16_t>(size - 8);
    const char* name = reinterpret_cast<const char*>(tag + 8);
    return TagKindText(tag[5]) + " " + std::string(name, strnlen(name, n));
}

UINT RuleCodeNameId(int code) {
    for (const CodeName& c : kCodeNames)
        if (c.code == code) return c.id;
    return 0;
}

std::string RoleText(int code) {
    UINT id = RuleCodeNameId(code);
    return id ? RulesString(id) : std::string();
}

int ElementRoleText(const RuleSet& rules, int16_t element, std::string& out) {
    out = RoleText(ElementRoleCode(rules, element));
    return out.empty() ? kRulesFormatError : kRulesOk;
}

std::string AppendConditionText(const std::string& line, const std::string& attribute,
                                const std::string& value) {
    std::string text = line;
    if (text.find('[') == std::string::npos) text += "  [ ";
    // "Para" first becomes "Para  [ a=b  ]". A second condition finds the bracket, cuts at the
    // closing one and gives "Para  [ a=b  c=d  ]".
    size_t close = text.rfind(']');
    if (close != std::string::npos) text.resize(close);
    return text + attribute + "=" + value + "  ]";
}

} // namespace rulesmith
