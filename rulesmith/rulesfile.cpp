// Reading rules files. Every table is found through the header and checked before it is read:
// it must lie within the file, and its records must fit in its size; name texts stop at the
// end of their table; rule blocks are walked packet by packet within their length.
#include "rulesfile.h"

#include "packets.h"
#include "rulesrecords.h"

#include "support/bytes.h"

#include <cstring>
#include <new>

namespace rulesmith {

namespace {

// The values that ReadHeader demands at the start of a file. RulesFilePrefix carries the same
// magic and product as its defaults, which the writer stores, so a change here has to be made
// there too or saved files will not open.
constexpr uint8_t kMagic[4] = {0xFF, 'Q', 'D', 'X'};
constexpr uint8_t kProduct = 0x21;
constexpr uint8_t kMaxMajor = 2;

// ReadRuleBlock asks this of the first packet alone: a block has to begin with one of these three
// head kinds.
bool IsBlockHead(uint16_t kind) {
    return kind == kPacketBeginHead || kind == kPacketEndHead || kind == kPacketSettingsHead;
}

// Turns a rule kind into its place in rules_, whose order is character, paragraph, frame. An
// unknown kind gives -1, which callers must test before indexing: RuleCount turns it into 0 and
// RuleRecordOf into a format error.
int RuleTableIndex(int kind) {
    switch (kind) {
    case kRuleCharacter:
        return 0;
    case kRuleParagraph:
        return 1;
    case kRuleFrame:
        return 2;
    default:
        return -1;
    }
}

// Decodes `count` records of `size` bytes each from `bytes` into `out`.
template <typename Record>
int DecodeRecords(const std::vector<uint8_t>& bytes, uint16_t count, uint32_t size,
                  std::vector<Record>& out) {
    // Sizes the table up front and decodes in place. `bytes` must already hold count * size bytes,
    // which ReadTable has checked by the time ReadTables calls this. With a count of 0 the loop
    // does not run and `out` ends up empty.
    out.assign(count, Record());
    for (uint16_t i = 0; i < count; ++i) {
        // The overload of RecordFields for this record type supplies the field list. Its entries
        // point into out[i], so the list is rebuilt for each record.
        auto fields = RecordFields(out[i]);
        if (DecodeFields(bytes.data() + size_t{i} * size, size, fields.data()) != 0) {
            // A table is kept whole or not at all, so no half-decoded records stay behind.
            out.clear();
            return kRulesFormatError;
        }
    }
    return kRulesOk;
}

// The bounds check behind the indexed getters. Indexes come from other records of the file, such
// as firstContext, and may point past the table; then `out` is left as it was.
template <typename Record> int Fetch(const std::vector<Record>& table, size_t i, Record& out) {
    if (i >= table.size()) return kRulesFormatError;
    out = table[i];
    return kRulesOk;
}

// The NUL-terminated text at `offset` + 2 (after the entry's id) of a raw table, stopping at the
// table's end.
int TextAt(const std::vector<uint8_t>& table, uint16_t offset, std::string& out) {
    out.clear();
    // Offset 0 can stand for "no text" because a name table starts with its 2-byte count, so its
    // first entry lies at offset 2.
    if (offset == 0) return kRulesOk;
    // Widened before adding, so an offset near 0xFFFF does not matter. An offset of exactly size -
    // 2 passes and yields an empty text, as no bytes are left after the id.
    if (size_t{offset} + 2 > table.size()) return kRulesFormatError;
    const char* text = reinterpret_cast<const char*>(table.data() + offset + 2);
    out.assign(text, strnlen(text, table.size() - offset - 2));
    return kRulesOk;
}

// The same lookup for a table already split into entries. Only an offset at which an entry starts
// is found; one into the middle of a text is a format error, where the raw version above would
// return the tail of that text.
int TextAt(const std::vector<NameEntry>& table, uint16_t offset, std::string& out) {
    out.clear();
    if (offset == 0) return kRulesOk;
    for (const NameEntry& e : table)
        if (e.offset == offset) {
            out = e.text;
            return kRulesOk;
        }
    return kRulesFormatError;
}

} // namespace

// Leaves the outcome in status_, as a constructor has no return value. After a failure the file is
// closed, and ReadTables hands back the stored status without reading.
RulesFileReader::RulesFileReader(const char* path) {
    if (!file_.Open(path)) {
        status_ = kRulesFormatError;
        return;
    }
    status_ = ReadHeader();
    if (status_ == kRulesOk) status_ = ReadPaths();
    if (status_ != kRulesOk) file_.Close();
}

int RulesFileReader::ReadHeader() {
    std::vector<uint8_t> bytes;
    // A file shorter than the 18-byte prefix ends here as a format error, before the magic is
    // looked at.
    if (!file_.ReadAt(0, kRulesPrefixSize, bytes)) return kRulesFormatError;
    RulesFilePrefix prefix;
    auto fields = PrefixFields(prefix);
    if (DecodeFields(bytes.data(), bytes.size(), fields.data()) != 0) return kRulesFormatError;
    // The order of the tests decides the code: a foreign file is reported as no rules file even
    // when its version byte is also above kMaxMajor.
    if (std::memcmp(prefix.magic, kMagic, 4) != 0) return kRulesNotRulesFile;
    if (prefix.product != kProduct || (prefix.fileType != 13 && prefix.fileType != 15))
        return kRulesNotRulesFile;
    if (prefix.major > kMaxMajor) return kRulesTooNew;

    headerOffset_ = prefix.headerOffset;
    // The header is read where the prefix says it is, not at a fixed place. Table offsets count
    // from headerOffset_, so it has to be set before a table is read.
    if (!file_.ReadAt(headerOffset_, kRulesHeaderSize, bytes)) return kRulesFormatError;
    auto first = HeaderFieldsFirst(header_);
    auto second = HeaderFieldsSecond(header_);
    // Both lists decode from the same 122 bytes, since their field offsets count from the start of
    // the header and not from the start of each part.
    if (DecodeFields(bytes.data(), bytes.size(), first.data()) != 0 ||
        DecodeFields(bytes.data(), bytes.size(), second.data()) != 0)
        return kRulesFormatError;
    // Added in 64 bits, because two 32-bit offsets could wrap round and appear to lie within the
    // file. ReadRuleBlock later checks blocks only against packetSize and relies on this test.
    if (header_.packetSize &&
        !file_.Within(uint64_t{headerOffset_} + header_.packetOffset, header_.packetSize))
        return kRulesFormatError;
    return kRulesOk;
}

int RulesFileReader::ReadPaths() {
    if (header_.paths.size == 0) return kRulesOk;
    std::vector<uint8_t> bytes;
    // A record size of 1 marks a table of plain bytes, for which ReadTable skips the count check.
    if (int code = ReadTable(header_.paths, 1, bytes)) return code;
    support::ByteReader r(bytes);
    // Steps over the leading word, which the writer sets to 0; its value is not examined.
    r.U32();
    // Takes the text up to its NUL or the end of the table, then steps over the NUL if there is
    // one. A last text without a NUL is therefore accepted.
    auto text = [&r]() {
        size_t n = strnlen(reinterpret_cast<const char*>(r.data() + r.offset()), r.remaining());
        std::string s = r.Text(n);
        r.Skip(r.remaining() ? 1 : 0);
        return s;
    };
    if (!r.ok()) return kRulesFormatError;
    logicPath_ = text();
    // The second path is optional and announced by a mark. With fewer than 4 bytes left, or
    // another value in the mark's place, publicationPath_ stays empty and the file is still
    // accepted.
    if (r.remaining() >= 4 && r.U32() == 0xFFFFFFFFu) publicationPath_ = text();
    return kRulesOk;
}

int RulesFileReader::ReadTable(const TableRef& table, uint32_t recordSize,
                               std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (table.size == 0) return kRulesOk;
    // The largest product, 65535 * 210 for style mappings, fits easily in 32 bits. Bytes beyond
    // the counted records are tolerated: 3 contexts of 6 bytes in a table of 20 bytes pass, 4 do
    // not.
    if (recordSize > 1 && uint32_t{table.count} * recordSize > table.size) return kRulesFormatError;
    if (!file_.ReadAt(uint64_t{headerOffset_} + table.offset, table.size, bytes)) return kRulesFormatError;
    return kRulesOk;
}

int RulesFileReader::ReadNameTable(const TableRef& table, std::vector<NameEntry>& out) const {
    out.clear();
    std::vector<uint8_t> bytes;
    if (int code = ReadTable(table, 1, bytes)) return code;
    if (bytes.empty()) return kRulesOk;
    support::ByteReader r(bytes);
    uint16_t count = r.U16();
    // Refuses an impossible count before the loop starts to collect entries.
    if (!r.CountFits(count, 3)) return kRulesFormatError; // id and at least a NUL each
    for (uint16_t i = 0; i < count; ++i) {
        NameEntry entry;
        // Taken before the id is read, because other records refer to the entry by this offset.
        // The cast loses nothing, as a table's size is a 16-bit field. With a first entry "ab" at
        // 2, the next is at 2 + 2 + 3 = 7.
        entry.offset = static_cast<uint16_t>(r.offset());
        entry.id = r.I16();
        entry.text = r.CString(r.remaining());
        if (!r.ok()) return kRulesFormatError;
        out.push_back(std::move(entry));
    }
    return kRulesOk;
}

int RulesFileReader::ReadTables() {
    if (status_ != kRulesOk) return status_;
    int code;
    try {
        std::vector<uint8_t> bytes;
        // Reads and decodes one record table through the shared buffer `bytes`, which the next
        // call overwrites. A table of size 0 counts as absent whatever its count field says, so
        // that no records are decoded from an empty buffer.
        auto records = [&](const TableRef& table, uint32_t size, auto& out) {
            int c = ReadTable(table, size, bytes);
            return c ? c : DecodeRecords(bytes, table.size ? table.count : 0, size, out);
        };
        code = records(header_.styleMappings, kStyleMappingSize, styleMappings_);
        if (!code && header_.roles.size) {
            TableRef roles = header_.roles;
            // The header has no count for roles, so it is worked out from the size: 12 bytes give
            // 3 entries, the head and two roles. A size below 4 gives none and is refused below.
            roles.count = static_cast<uint16_t>(roles.size / kRoleEntrySize);
            code = records(roles, kRoleEntrySize, roles_);
            if (!code && roles_.empty()) code = kRulesFormatError; // not even the head
            if (!code) {
                roles_.erase(roles_.begin()); // the head: its count is the entries after it
                hasRoles_ = true;
            }
        }
        if (!code) code = records(header_.index, kIndexRecordSize, index_);
        if (!code) code = records(header_.frameRules, kRuleRecordSize, rules_[2]);
        if (!code) code = records(header_.paragraphRules, kRuleRecordSize, rules_[1]);
        if (!code) code = records(header_.contexts, kContextRecordSize, contexts_);
        if (!code) code = records(header_.characterRules, kRuleRecordSize, rules_[0]);
        if (!code && header_.conditions.size) {
            code = records(header_.conditions, kConditionRecordSize, conditions_);
            // Conditions name their values through the value-reference table, so having conditions
            // without that table is a format error.
            if (!code && header_.valueReferences.size == 0) code = kRulesFormatError;
            if (!code) code = records(header_.valueReferences, kValueReferenceSize, valueReferences_);
        }
        if (!code) code = records(header_.settings, kSettingsRecordSize, settings_);
        if (!code) code = ReadNameTable(header_.elementNames, elementNames_);
        if (!code) code = ReadNameTable(header_.attributeNames, attributeNames_);
        if (!code) code = ReadNameTable(header_.valueNames, valueNames_);
        if (!code) code = ReadTable(header_.rulePaths, 1, rulePaths_);
    } catch (const std::bad_alloc&) {
        code = kRulesNoMemory;
    }
    // A failure in a late table also drops those read before it, so the getters do not serve a
    // partly read file.
    if (code) Forget();
    return code;
}

void RulesFileReader::Forget() {
    index_.clear();
    for (auto& table : rules_)
        table.clear();
    contexts_.clear();
    conditions_.clear();
    valueReferences_.clear();
    settings_.clear();
    elementNames_.clear();
    attributeNames_.clear();
    valueNames_.clear();
    rulePaths_.clear();
    hasRoles_ = false;
    roles_.clear();
    styleMappings_.clear();
    // The map was built from the element names cleared above, so it goes with them.
    elementMap_.clear();
}

int RulesFileReader::IndexRecord(size_t i, ElementRuleIndex& out) const {
    return Fetch(index_, i, out);
}

size_t RulesFileReader::RuleCount(int kind) const {
    int t = RuleTableIndex(kind);
    return t < 0 ? 0 : rules_[t].size();
}

int RulesFileReader::RuleRecordOf(int kind, size_t i, RuleTableRecord& out) const {
    int t = RuleTableIndex(kind);
    return t < 0 ? kRulesFormatError : Fetch(rules_[t], i, out);
}

int RulesFileReader::Context(size_t i, ContextRecord& out) const {
    return Fetch(contexts_, i, out);
}

int RulesFileReader::Condition(size_t i, ConditionRecord& out) const {
    return Fetch(conditions_, i, out);
}

int RulesFileReader::ValueReferenceAt(size_t i, ValueReference& out) const {
    return Fetch(valueReferences_, i, out);
}

int RulesFileReader::Settings(SettingsRecord& out) const {
    // Only the first record is used. A file without settings gives the same format error as a
    // damaged one, so look at Header().settings.size to tell them apart.
    return Fetch(settings_, 0, out);
}

const char* RulesFileReader::ElementNameOf(int16_t id) const {
    // The pointer returned belongs to elementNames_ and dies when the tables are read again or
    // forgotten. With duplicate ids the first entry wins.
    for (const NameEntry& e : elementNames_)
        if (e.id == id) return e.text.c_str();
    return nullptr;
}

int RulesFileReader::AttributeNameAt(uint16_t offset, std::string& out) const {
    return TextAt(attributeNames_, offset, out);
}

int RulesFileReader::ValueNameAt(uint16_t offset, std::string& out) const {
    return TextAt(valueNames_, offset, out);
}

int RulesFileReader::RulePathText(uint16_t offset, std::string& out) const {
    return TextAt(rulePaths_, offset, out);
}

uint8_t* RulesFileReader::ReadRuleBlock(HANDLE heap, uint32_t offset, uint16_t& length, int& code) const {
    code = kRulesFormatError;
    std::vector<uint8_t> bytes;
    // Comparing with the space left avoids a sum that could wrap: in an area of 100 bytes, offset
    // 90 and length 12 fail because 12 > 10. `length` is changed only on success.
    if (length < kBlockHeadSize || header_.packetSize == 0 || offset > header_.packetSize ||
        length > header_.packetSize - offset)
        return nullptr;
    if (!file_.ReadAt(uint64_t{PacketAreaStart()} + offset, length, bytes)) return nullptr;

    // First walk: check every packet and size the memory block.
    support::ByteReader head(bytes);
    head.Seek(5);
    // The head packet stores at byte 5 how many packets follow it. It does not count itself, which
    // is why the loop runs to `count` inclusive.
    uint16_t count = head.U16();
    // Wide enough for the worst case: 65536 packets of at most 65535 bytes come to 4294901760,
    // just under the 32-bit limit.
    uint32_t memLength = 0;
    size_t at = 0;
    std::vector<std::pair<size_t, uint16_t>> kept; // file offset, memory size
    for (uint32_t i = 0; i <= count; ++i) {
        uint16_t memSize = 0;
        if (at >= bytes.size() || !FilePacketMemorySize(bytes.data() + at, bytes.size() - at, memSize))
            return nullptr;
        if (i == 0 && !IsBlockHead(static_cast<uint16_t>(bytes[0] | bytes[1] << 8))) return nullptr;
        // A memory size of 0 marks a packet to drop. It is still stepped over by its file size,
        // but gets no room in the block.
        if (memSize) kept.push_back({at, memSize});
        memLength += memSize;
        at += bytes[at + 2] | bytes[at + 3] << 8;
    }
    // The memory length has to fit the 16-bit word in the head and the caller's 16-bit `length`.
    if (memLength > 0xFFFF) return nullptr;

    // The size was settled by the first walk, so the block is allocated once. On success it
    // belongs to the caller, to be freed from the same heap.
    uint8_t* block = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, memLength));
    if (!block) {
        code = kRulesNoMemory;
        return nullptr;
    }
    uint32_t to = 0;
    for (const auto& [from, memSize] : kept) {
        if (!DecodePacket(bytes.data() + from, bytes.size() - from, block + to, memSize)) {
            HeapFree(heap, 0, block);
            return nullptr;
        }
        to += memSize;
    }
    // The head still carries the file's count and length, which no longer hold once packets are
    // dropped or change size. The head itself is not counted: 4 kept packets store 3.
    SetMemoryWord(block, 5, static_cast<uint16_t>(kept.size() - 1));
    SetMemoryWord(block, 7, static_cast<uint16_t>(memLength));
    length = static_cast<uint16_t>(memLength);
    code = kRulesOk;
    return block;
}

// Call this after ReadTables, since it walks the element names read there; before that the map is
// empty and MappedElement answers -2 for any id. If several model names match, the first gives the
// index.
void RulesFileReader::MapElementIds(const std::vector<NameEntry>& names) {
    elementMap_.clear();
    for (const NameEntry& fileName : elementNames_) {
        int index = -1;
        for (const NameEntry& modelName : names)
            if (lstrcmpiA(fileName.text.c_str(), modelName.text.c_str()) == 0) {
                index = modelName.id;
                break;
            }
        elementMap_.push_back({fileName.id, index});
    }
}

int RulesFileReader::MappedElement(int16_t fileId) const {
    for (const auto& [id, index] : elementMap_)
        if (id == fileId) return index;
    return -2;
}

} // namespace rulesmith
