// Logic-file writer: the prefix, then sections 0 to 27, each a head (id, item count) and its
// items, little-endian and packed.
#include "logicbuilder.h"

#include "support/bytes.h"
#include "win32/kernel_save.h"

namespace rulesample {

namespace {

constexpr uint16_t kNoValue = 0xFFFF;

void Section(support::ByteWriter& out, int id, uint16_t count, const std::vector<uint8_t>& data) {
    out.U8(static_cast<uint32_t>(id));
    out.U16(count);
    out.Bytes(data.data(), data.size());
}

uint16_t Pool(std::vector<uint8_t>& pool, const std::string& text) {
    uint16_t at = static_cast<uint16_t>(pool.size());
    pool.insert(pool.end(), text.begin(), text.end());
    pool.push_back(0);
    return at;
}

} // namespace

LogicFileBuilder::LogicFileBuilder() {
    elements_.push_back({"#DOCUMENT", 0, {}, {}, {}, {}});
    elements_.push_back({"#CONTENT", 0, {}, {}, {}, {}});
}

uint16_t LogicFileBuilder::Add(LogicElement element) {
    elements_.push_back(std::move(element));
    return static_cast<uint16_t>(elements_.size() - 1);
}

void LogicFileBuilder::SetRoot(uint16_t element) {
    elements_[0].tokens = {{element, 0}};
}

std::vector<uint8_t> LogicFileBuilder::Bytes() const {
    uint16_t version = static_cast<uint16_t>(major << 8 | minor);
    support::ByteWriter out;
    out.Bytes("\xFFQDX", 4);
    out.U32(0);
    out.U8(product);
    out.U8(fileType);
    out.U8(major);
    out.U8(minor);
    out.U32(0);
    out.U32(0);
    out.U16(64);   // work area
    out.U16(0xFF); // options; the reader keeps 0x6B of them

    // Pools and lists first: the element records point into them.
    std::vector<uint8_t> names, attributeNames, values;
    support::ByteWriter tokens, exclusions, inclusions, attributes, records;
    uint16_t tokenCount = 0, exclusionCount = 0, inclusionCount = 0, attributeCount = 0;
    for (const LogicElement& e : elements_) {
        uint16_t name = Pool(names, e.name);
        uint16_t firstToken = tokenCount, firstExclusion = exclusionCount, firstInclusion = inclusionCount,
                 firstAttribute = attributeCount;
        for (const LogicToken& t : e.tokens) {
            tokens.U8(t.occurrence);
            tokens.U16(t.element);
            ++tokenCount;
        }
        for (uint16_t x : e.exclusions) {
            exclusions.U16(x);
            ++exclusionCount;
        }
        for (uint16_t x : e.inclusions) {
            inclusions.U16(x);
            ++inclusionCount;
        }
        for (const LogicAttribute& a : e.attributes) {
            attributes.U16(Pool(attributeNames, a.name));
            attributes.U8(0);
            attributes.U8(a.type);
            attributes.U16(a.type == 0 ? Pool(values, a.values) : 0);
            attributes.U8(0);
            attributes.U16(a.defaultValue.empty() ? kNoValue : Pool(values, a.defaultValue));
            ++attributeCount;
        }
        records.U16(name);
        records.U16(e.flags);
        records.U8(static_cast<uint32_t>(e.tokens.size()));
        records.U16(firstToken);
        records.U8(static_cast<uint32_t>(e.exclusions.size()));
        records.U16(firstExclusion);
        records.U8(static_cast<uint32_t>(e.inclusions.size()));
        records.U16(firstInclusion);
        records.U8(static_cast<uint32_t>(e.attributes.size()));
        records.U16(firstAttribute);
        records.U8(0);
        records.U16(0);
        if (version >= 0x200) {
            records.U16(0x1111);
            records.U16(0x2222);
        }
    }

    std::vector<uint8_t> section0(30, 0);
    section0[0] = 15;
    Section(out, 0, 15, section0);
    Section(out, 1, 0, {});
    Section(out, 2, static_cast<uint16_t>(elements_.size()), records.bytes());
    Section(out, 3, static_cast<uint16_t>(names.size()), names);
    Section(out, 4, tokenCount, tokens.bytes());
    Section(out, 5, exclusionCount, exclusions.bytes());
    Section(out, 6, inclusionCount, inclusions.bytes());
    Section(out, 7, attributeCount, attributes.bytes());
    Section(out, 8, static_cast<uint16_t>(attributeNames.size()), attributeNames);
    Section(out, 9, static_cast<uint16_t>(values.size()), values);
    support::ByteWriter s10;
    s10.U16(1);
    s10.U8(2);
    s10.U8(3);
    s10.U16(4);
    if (version >= 0x200) s10.Fill(0x55, 6);
    if (version >= 0x700) s10.U16(7);
    Section(out, 10, 1, s10.bytes());
    Section(out, 11, 8, std::vector<uint8_t>{' ', 'D', 'E', 'F', 'A', 'U', 'L', 'T'});
    Section(out, 12, 0, {});
    Section(out, 13, 1, {1, 0, 2, 3, 0, 4});
    Section(out, 14, 0, {});
    Section(out, 15, 0, {});
    Section(out, 16, 4, {16, 16, 16, 16});
    if (endAfter == 16) return out.Take();
    std::vector<uint8_t> table(256);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i);
    Section(out, 17, 128, table);
    Section(out, 18, 128, table);
    if (endAfter == 18) return out.Take();
    Section(out, 19, 1, {'_', 0x20, 0x10});
    if (endAfter == 19) return out.Take();
    Section(out, 20, 0, {});
    Section(out, 21, 0, {});
    Section(out, 22, 0, {});
    if (endAfter == 22) return out.Take();
    Section(out, 23, 1, {3, 0});
    if (endAfter == 23) return out.Take();
    Section(out, 24, 1, {0x41, 0x01, 0x34, 0x12}); // code 0x141 -> 0x1234
    Section(out, 25, 0, {});
    if (endAfter == 25) return out.Take();
    support::ByteWriter s26;
    s26.U16(6);
    s26.U16(3);
    s26.Text("Sample1.0");
    Section(out, 26, static_cast<uint16_t>(s26.size()), s26.bytes());
    support::ByteWriter s27;
    s27.U32(22);
    s27.Fill(0, 14);
    s27.U32(1);
    Section(out, 27, 1, s27.bytes());
    return out.Take();
}

bool LogicFileBuilder::Write(const std::string& hostPath) const {
    std::vector<uint8_t> bytes = Bytes();
    return SaveWholeFile(hostPath.c_str(), "lgc", bytes.data(), static_cast<DWORD>(bytes.size()));
}

LogicFileBuilder SampleBookLogic() {
    constexpr uint16_t kSeq = 0x20, kOr = 0x40, kEmpty = 0x800, kOnce = 0, kOpt = 1, kPlus = 2, kStar = 3;
    constexpr uint16_t P = LogicFileBuilder::kPcdata;
    LogicFileBuilder b;
    // Indexes are fixed by the order of adding: 2 is the nested group of para's content.
    uint16_t group = b.Add({"1", kOr, {}, {}, {}, {}});
    uint16_t book = b.Add({"book", kSeq, {}, {}, {}, {}});
    uint16_t front = b.Add({"front", kSeq, {}, {}, {}, {}});
    uint16_t title = b.Add({"title", kSeq, {{P, kOnce}}, {}, {}, {}});
    uint16_t chapter = b.Add({"chapter", kSeq | kPlus, {}, {}, {}, {}});
    uint16_t section = b.Add({"section", kSeq, {}, {}, {}, {}});
    uint16_t para = b.Add({"para", kStar, {{group, kOnce}}, {}, {}, {}});
    uint16_t emph = b.Add({"emph", kSeq, {{P, kOnce}}, {}, {}, {}});
    uint16_t note = b.Add({"note", kSeq | kPlus, {}, {}, {}, {}});
    uint16_t figure = b.Add({"figure", kSeq, {}, {}, {}, {}});
    uint16_t graphic = b.Add({"graphic", kEmpty, {}, {}, {}, {}});
    b.SetRoot(book);
    b.At(group).tokens = {{P, kOnce}, {emph, kOnce}, {note, kOnce}};
    b.At(book).tokens = {{front, kOpt}, {chapter, kPlus}};
    b.At(front).tokens = {{title, kOnce}};
    b.At(chapter).tokens = {{title, kOnce}, {para, kStar}, {section, kStar}};
    b.At(section).tokens = {{title, kOnce}, {para, kPlus}, {figure, kStar}};
    b.At(note).tokens = {{para, kOnce}};
    b.At(note).exclusions = {note};
    b.At(figure).tokens = {{graphic, kOnce}, {title, kOpt}};
    b.At(book).inclusions = {note};
    b.At(book).attributes = {{"status", 0, "draft final", "draft"}, {"id", 1, "", ""}};
    b.At(chapter).attributes = {{"number", 2, "", ""}, {"align", 0, "left center right", "left"}};
    b.At(para).attributes = {{"style", 0, "normal quote code", "normal"}};
    b.At(emph).attributes = {{"kind", 0, "bold italic", ""}};
    b.At(graphic).attributes = {{"file", 4, "", ""}, {"scale", 5, "", ""}};
    return b;
}

} // namespace rulesample
