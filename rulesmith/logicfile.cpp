// Reading a logic file into the LogicModel: the pre-scan over the section heads, then each
// section read into the model by its own reader, then every index and offset checked against
// the section it points into, so that no query can reach outside what was read.
#include "logicmodel.h"

#include "support/bytes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace rulesmith {

namespace {

constexpr uint8_t kMagic[4] = {0xFF, 'Q', 'D', 'X'};
constexpr uint8_t kProduct = 0x21;
constexpr uint8_t kLogicFileType = 0x0B;
constexpr uint8_t kOldLogicFileType = 0x0A;
// The file header takes 24 bytes, of which CheckPrefix looks at the first 16; the words at 20 and
// 22 are picked up by LogicReader::Read.
constexpr uint32_t kPrefixSize = 24; // sections start here
constexpr uint32_t kCheckedPrefix = 16;
constexpr uint32_t kSectionHeadSize = 3;
// Section 0 is fifteen 16-bit words, whatever count its head gives.
constexpr uint32_t kSection0Size = 30;
// Just enough to reach the four-byte flag at offset 18.
constexpr uint32_t kSection27Read = 22;
constexpr uint16_t kCharClassBits = 0x1020; // given to "-" and "." by files without section 20

// Bytes of one item of a section in the file.
uint16_t ItemSize(int id, uint16_t version) {
    // These widths must match what Decode and its helpers consume per item. ReadElement, for
    // example, takes 19 bytes, and 4 more from version 0x200. A change on one side only would
    // shift every later item of the section.
    switch (id) {
    case 2:
        return version < 0x200 ? 19 : 23;
    case 4:
    case 19:
        return 3;
    case 5:
    case 6:
    case 15:
    case 17:
    case 18:
    case 22:
    case 23:
        return 2;
    case 7:
        return 9;
    case 10:
        return version < 0x200 ? 6 : version < 0x700 ? 12 : 14;
    case 13:
        return 6;
    case 24:
        return 4;
    default:
        return 1;
    }
}

// Sections after which a file may end.
bool MayEndAfter(int id) {
    return id == 16 || id == 18 || id == 19 || id == 22 || id == 23;
}

// The byte length of a section's data at `position`; false when section 27's own length cannot
// be read there.
bool DataLength(const SharedReadFile& file, int id, uint16_t count, uint16_t version, uint32_t position,
                uint64_t& length) {
    // The count in the head is ignored here.
    if (id == 0) {
        length = kSection0Size;
        return true;
    }
    // Section 27 carries its own 32-bit length in its first four bytes, and that length includes
    // those four bytes. A count of 0 means there is no data at all, not even the length.
    if (id == 27) {
        length = 0;
        if (count == 0) return true;
        std::vector<uint8_t> word;
        if (!file.ReadAt(position, 4, word)) return false;
        support::ByteReader r(word);
        length = r.U32();
        return true;
    }
    // For example, 10 elements at version 0x200 take 10 * 23 = 230 bytes.
    length = uint64_t{count} * ItemSize(id, version);
    return true;
}

// Checks the first 16 bytes; sets the version.
int CheckPrefix(const std::vector<uint8_t>& bytes, uint16_t& version) {
    // An unreadable prefix arrives here as an empty vector, so it is reported as a read error and
    // not as a foreign file.
    if (bytes.size() < kCheckedPrefix) return kLogicReadError;
    if (std::memcmp(bytes.data(), kMagic, 4) != 0 || bytes[8] != kProduct) return kLogicNotLogicFile;
    if (bytes[9] == kOldLogicFileType) return kLogicOldFormat;
    if (bytes[9] != kLogicFileType) return kLogicNotLogicFile;
    // The version is stored high byte first, unlike the section counts: bytes 02 00 give 0x200.
    version = static_cast<uint16_t>(bytes[10] << 8 | bytes[11]);
    return kLogicOk;
}

std::vector<uint8_t> ReadPrefix(const SharedReadFile& file) {
    std::vector<uint8_t> bytes;
    // Asking for no more than the file holds lets a short file return what it has, and CheckPrefix
    // then decides.
    if (!file.ReadAt(0, std::min<uint32_t>(kPrefixSize, file.Size()), bytes)) bytes.clear();
    return bytes;
}

// Whether `offset` starts a NUL-terminated text within the pool.
bool TextWithin(const std::vector<char>& pool, uint16_t offset) {
    // The bound is tested first, so the subtraction cannot wrap and an empty pool is never
    // searched.
    return offset < pool.size() && std::memchr(pool.data() + offset, 0, pool.size() - offset) != nullptr;
}

bool RangeWithin(size_t first, size_t count, size_t size) {
    // Written as a subtraction so that no sum can overflow. With size 8, first 5 and count 3 fit,
    // first 6 and count 3 do not; an empty range may start right at the end.
    return first <= size && count <= size - first;
}

} // namespace

// Walks the section heads without storing anything in a model, so a file with a wrong or cut
// section is refused before the model is filled. Sections must come in id order from 0. Bytes
// after the last section are not looked at.
int CheckLogicFile(const SharedReadFile& file) {
    uint16_t version = 0;
    if (int code = CheckPrefix(ReadPrefix(file), version)) return code;
    uint64_t position = kPrefixSize;
    for (int id = 0; id < kLogicSectionCount; ++id) {
        // The end is judged before the next head is read, hence the test on the section just
        // passed.
        bool mayEnd = MayEndAfter(id - 1) || id - 1 == 25;
        if (id > 0 && mayEnd && position == file.Size()) return kLogicOk;
        std::vector<uint8_t> head;
        if (!file.ReadAt(position, kSectionHeadSize, head)) return kLogicReadError;
        if (head[0] != id) return kLogicNotLogicFile;
        uint16_t count = static_cast<uint16_t>(head[1] | head[2] << 8);
        position += kSectionHeadSize;
        uint64_t length = 0;
        if (!DataLength(file, id, count, version, static_cast<uint32_t>(position), length))
            return kLogicReadError;
        if (!file.Within(position, length)) return kLogicReadError;
        position += length;
    }
    return kLogicOk;
}

// Reads one logic file into a model, section by section.
class LogicReader {
  public:
    LogicReader(LogicModel& model, SharedReadFile& file) : m_(model), file_(file) {}

    // Fills the model in file order, because later sections depend on earlier ones: section 24
    // looks at the count of section 15, and the record widths need the version. Defaults for
    // absent sections follow, then validation, and last the values derived from validated data. On
    // failure the model stays half filled, and ReadLogicFile clears it.
    int Read() {
        if (int code = CheckLogicFile(file_)) return code;
        m_.table18_.fill(0);
        std::vector<uint8_t> prefix = ReadPrefix(file_);
        if (int code = CheckPrefix(prefix, m_.version_)) return code;
        if (prefix.size() < kPrefixSize) return kLogicReadError;
        support::ByteReader r(prefix);
        r.Seek(20);
        // The word at 20 is only a size: the work area starts as that many zeros.
        m_.workArea_.assign(r.U16(), 0);
        // The mask keeps bits 0, 1, 3, 5 and 6, so a stored 0xFF becomes 0x6B.
        m_.options_ = r.U16() & 0x6B;

        position_ = kPrefixSize;
        int last = -1;
        for (int id = 0; id < kLogicSectionCount; ++id) {
            if (int code = ReadSection(id)) return code;
            last = id;
            // A file may stop here only if the section ended exactly at the end of the file;
            // otherwise the next head must follow.
            if (MayEndAfter(id) && position_ == file_.Size()) {
                if (id == 16) {
                    m_.table17_.fill(0);
                    m_.table18_.fill(0);
                }
                break;
            }
        }
        // This default applies when section 23 is absent. A section 23 that is present with count
        // 0 gives 0 instead.
        if (last <= 22) m_.section23_ = 2;
        if (last <= 19) {
            m_.charClass_['-'] |= kCharClassBits;
            m_.charClass_['.'] |= kCharClassBits;
        }
        // Must come before FirstReal, which follows name offsets without checking them.
        if (!Validate()) return kLogicNotLogicFile;
        // The root is the element of the first content token, or 0 without tokens.
        m_.root_ = m_.tokens_.empty() ? 0 : m_.tokens_[0].element;
        m_.firstReal_ = FirstReal();
        m_.current_ = m_.firstReal_;
        m_.elementsWithAttributes_ =
            static_cast<uint16_t>(std::count_if(m_.elements_.begin(), m_.elements_.end(),
                                                [](const ElementRecord& e) { return e.attributeCount > 0; }));
        return kLogicOk;
    }

  private:
    int ReadSection(int id) {
        std::vector<uint8_t> head;
        if (!file_.ReadAt(position_, kSectionHeadSize, head)) return kLogicReadError;
        if (head[0] != id) return kLogicNotLogicFile;
        uint16_t count = static_cast<uint16_t>(head[1] | head[2] << 8);
        position_ += kSectionHeadSize;
        uint64_t length = 0;
        if (!DataLength(file_, id, count, m_.version_, position_, length)) return kLogicReadError;
        if (!file_.Within(position_, length)) return kLogicReadError;
        LogicSection& s = m_.sections_[id];
        // The position recorded is that of the data, just behind the three-byte head.
        s.position = position_;
        s.count = id == 0 ? 15 : count;
        s.itemSize = id == 0 ? 2 : ItemSize(id, m_.version_);
        s.present = true;

        // Section 27 may be long; only its first bytes are read.
        uint32_t toRead =
            static_cast<uint32_t>(id == 27 ? std::min<uint64_t>(length, kSection27Read) : length);
        std::vector<uint8_t> data;
        if (!file_.ReadAt(position_, toRead, data)) return kLogicReadError;
        support::ByteReader r(data);
        int code = Decode(id, count, r);
        if (code) return code;
        // One check after Decode covers its reads, so the cases need not test each value.
        if (!r.ok()) return kLogicReadError;
        // Advances by the stated length, not by what Decode consumed, so unread bytes such as the
        // rest of section 27 are skipped.
        position_ += static_cast<uint32_t>(length);
        return kLogicOk;
    }

    static std::vector<uint8_t> Raw(support::ByteReader& r) {
        size_t n = r.remaining();
        const uint8_t* p = r.Take(n);
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }
    static std::vector<char> Pool(support::ByteReader& r) {
        size_t n = r.remaining();
        const uint8_t* p = r.Take(n);
        return p ? std::vector<char>(p, p + n) : std::vector<char>();
    }

    int Decode(int id, uint16_t count, support::ByteReader& r) {
        switch (id) {
        case 0:
            for (uint16_t& w : m_.section0_)
                w = r.U16();
            return kLogicOk;
        case 1:
            m_.section1_ = Raw(r);
            return kLogicOk;
        case 2:
            m_.elements_.resize(count);
            for (ElementRecord& e : m_.elements_)
                ReadElement(r, e);
            return kLogicOk;
        case 3:
            m_.elementNames_ = Pool(r);
            return kLogicOk;
        case 4:
            m_.tokens_.resize(count);
            for (ContentToken& t : m_.tokens_) {
                t.occurrence = r.U8();
                t.element = r.U16();
            }
            return kLogicOk;
        case 5:
        case 6: {
            std::vector<uint16_t>& list = id == 5 ? m_.exclusions_ : m_.inclusions_;
            list.resize(count);
            for (uint16_t& e : list)
                e = r.U16();
            return kLogicOk;
        }
        case 7:
            m_.attributes_.resize(count);
            for (AttributeRecord& a : m_.attributes_)
                ReadAttribute(r, a);
            return kLogicOk;
        case 8:
            m_.attributeNames_ = Pool(r);
            return kLogicOk;
        case 9:
            m_.attributeValues_ = Pool(r);
            return kLogicOk;
        case 10:
            m_.section10_.resize(count);
            for (Section10Record& s : m_.section10_)
                ReadSection10(r, s);
            return kLogicOk;
        case 11: {
            // The text ends at its first NUL, or at the end of the section if there is none. The
            // comparison includes the leading blank.
            std::vector<uint8_t> text = Raw(r);
            std::string s(text.begin(), std::find(text.begin(), text.end(), 0));
            m_.defaultFlag_ = s == " DEFAULT";
            return kLogicOk;
        }
        case 12:
            m_.section12_ = Raw(r);
            return kLogicOk;
        case 13:
            m_.section13_.resize(count);
            for (Section13Record& s : m_.section13_) {
                s.first = r.U16();
                s.a = r.U8();
                s.second = r.U16();
                s.b = r.U8();
            }
            return kLogicOk;
        case 14:
            m_.section14_ = Raw(r);
            return kLogicOk;
        case 15:
            // The position in the list gives the code, starting at 256, and 0xFFFF marks a code
            // without a pair. The words 0x0041, 0xFFFF, 0x0042 give pairs for 256 and 258.
            for (uint32_t i = 0; i < count; ++i) {
                uint16_t value = r.U16();
                if (value != 0xFFFF) m_.pairs_.push_back({static_cast<uint16_t>(256 + i), value});
            }
            IndexPairs();
            return kLogicOk;
        case 16:
            m_.section16_ = Raw(r);
            return kLogicOk;
        case 17:
        case 18: {
            std::array<uint8_t, 256>& table = id == 17 ? m_.table17_ : m_.table18_;
            table.fill(0);
            // Takes at most 256 bytes; a shorter section leaves the rest of the table 0.
            r.Bytes(table.data(), std::min<size_t>(r.remaining(), table.size()));
            return kLogicOk;
        }
        case 19:
            for (uint16_t i = 0; i < count; ++i) {
                // The character is read in its own statement so that it comes before its bits.
                // Bits are added with OR, so a character listed twice collects both sets.
                uint8_t c = r.U8();
                m_.charClass_[c] |= r.U16();
            }
            return kLogicOk;
        case 20:
            m_.section20_ = Raw(r);
            return kLogicOk;
        case 21:
            m_.section21_ = Raw(r);
            return kLogicOk;
        case 22:
            m_.section22_.resize(count);
            for (uint16_t& w : m_.section22_)
                w = r.U16();
            return kLogicOk;
        case 23:
            // Only the first word is kept, however many the section holds.
            m_.section23_ = count ? r.U16() : 0;
            return kLogicOk;
        case 24:
            // Section 15 takes precedence: if it had items, these pairs are ignored and the index
            // built from it stands.
            if (m_.sections_[15].count != 0) return kLogicOk;
            for (uint16_t i = 0; i < count; ++i) {
                uint8_t low = r.U8();
                uint8_t high = r.U8();
                // Members in braces are evaluated left to right, and both code bytes are already
                // read, so the value is the word behind them.
                m_.pairs_.push_back({static_cast<uint16_t>(high << 8 | low), r.U16()});
            }
            IndexPairs();
            return kLogicOk;
        case 25:
            // A filled section 25 replaces what section 16 gave; an empty one leaves it alone.
            if (count) m_.section16_ = Raw(r);
            return kLogicOk;
        case 26:
            return ReadTexts(r);
        default: // 27: its length, then a flag at 18
            if (count == 0) return kLogicOk;
            // The section states a length too small to hold its own length word.
            if (r.size() < 4) return kLogicNotLogicFile;
            // A shorter section is accepted and leaves the flag as it was.
            if (r.size() >= kSection27Read) {
                r.Seek(18);
                m_.section27Flag_ = r.U32() != 0;
            }
            return kLogicOk;
        }
    }

    void ReadElement(support::ByteReader& r, ElementRecord& e) {
        e.name = r.U16();
        e.flags = r.U16();
        e.tokenCount = r.U8();
        e.firstToken = r.U16();
        e.exclusionCount = r.U8();
        e.firstExclusion = r.U16();
        e.inclusionCount = r.U8();
        e.firstInclusion = r.U16();
        e.attributeCount = r.U8();
        e.firstAttribute = r.U16();
        e.kept1 = r.U8();
        e.kept2 = r.U16();
        if (m_.version_ >= 0x200) {
            e.kept3 = r.U16();
            e.kept4 = r.U16();
        }
    }

    void ReadAttribute(support::ByteReader& r, AttributeRecord& a) {
        a.name = r.U16();
        a.kept1 = r.U8();
        a.type = r.U8();
        a.values = r.U16();
        a.kept2 = r.U8();
        a.defaultValue = r.U16();
        // These flags are only ever set, so one attribute of the type anywhere in the file is
        // enough.
        if (a.type == 4) m_.attributeFlag1_ = true;
        if (a.type == 5 || a.type == 6) m_.attributeFlag2_ = true;
    }

    void ReadSection10(support::ByteReader& r, Section10Record& s) {
        s.a = r.U16();
        s.b = r.U8();
        s.c = r.U8();
        s.d = r.U16();
        // An item is 6 bytes, 12 from version 0x200 and 14 from 0x700, as ItemSize has it.
        if (m_.version_ >= 0x200)
            for (uint16_t& w : s.e)
                w = r.U16();
        if (m_.version_ >= 0x700) s.f = r.U16();
    }

    int ReadTexts(support::ByteReader& r) {
        if (r.size() == 0) return kLogicOk;
        uint16_t first = r.U16();
        uint16_t second = r.U16();
        // Both lengths come before both texts. The sum is taken in 32 bits so that two large
        // lengths cannot wrap: lengths 3 and 5 need 8 bytes left.
        if (!r.ok() || uint32_t{first} + second > r.remaining()) return kLogicNotLogicFile;
        m_.text26a_ = r.Text(first);
        m_.text26b_ = r.Text(second);
        return kLogicOk;
    }

    // Pairs in code order, with the first pair and the number of pairs of each block of 256.
    void IndexPairs() {
        // A stable sort keeps pairs with equal codes in file order.
        std::stable_sort(m_.pairs_.begin(), m_.pairs_.end(),
                         [](const CodePair& a, const CodePair& b) { return a.code < b.code; });
        // The codes 256, 300 and 600 give three blocks with counts 0, 2, 1 and first pairs 0, 0,
        // 2. An empty block also has first pair 0, so its count must be looked at first.
        size_t blocks = m_.pairs_.empty() ? 0 : m_.pairs_.back().code / 256 + 1;
        m_.pairBlockFirst_.assign(blocks, 0);
        m_.pairBlockCount_.assign(blocks, 0);
        // Walking backwards makes the last write to each block its lowest index.
        for (size_t i = m_.pairs_.size(); i-- > 0;) {
            size_t block = m_.pairs_[i].code / 256;
            m_.pairBlockFirst_[block] = static_cast<uint16_t>(i);
            ++m_.pairBlockCount_[block];
        }
    }

    // Every index and offset the queries follow lies within its section.
    bool Validate() const {
        size_t elements = m_.elements_.size();
        for (const ElementRecord& e : m_.elements_) {
            if (!TextWithin(m_.elementNames_, e.name)) return false;
            if (!RangeWithin(e.firstToken, e.tokenCount, m_.tokens_.size()) ||
                !RangeWithin(e.firstExclusion, e.exclusionCount, m_.exclusions_.size()) ||
                !RangeWithin(e.firstInclusion, e.inclusionCount, m_.inclusions_.size()) ||
                !RangeWithin(e.firstAttribute, e.attributeCount, m_.attributes_.size()))
                return false;
        }
        // The PCDATA token stands for text and has no element record, so it is exempt from the
        // bound.
        for (const ContentToken& t : m_.tokens_)
            if (t.element != kPcdataToken && t.element >= elements) return false;
        for (const std::vector<uint16_t>* list : {&m_.exclusions_, &m_.inclusions_})
            for (uint16_t e : *list)
                if (e >= elements) return false;
        for (const AttributeRecord& a : m_.attributes_) {
            if (!TextWithin(m_.attributeNames_, a.name)) return false;
            // For other types the values field is not checked as a text offset, so a query must
            // look at the type before following it.
            if (a.type == 0 && !TextWithin(m_.attributeValues_, a.values)) return false;
            if (a.defaultValue != kNoValueOffset && !TextWithin(m_.attributeValues_, a.defaultValue))
                return false;
        }
        return true;
    }

    uint16_t FirstReal() const {
        // Passes over the first two elements and names starting with a digit. If none is left, the
        // result is the element count, which is not a valid index.
        for (size_t i = 2; i < m_.elements_.size(); ++i) {
            // std::isdigit is undefined for negative values, which a plain char above 127 may
            // have.
            unsigned char c = static_cast<unsigned char>(m_.elementNames_[m_.elements_[i].name]);
            if (!std::isdigit(c)) return static_cast<uint16_t>(i);
        }
        return static_cast<uint16_t>(m_.elements_.size());
    }

    LogicModel& m_;
    SharedReadFile& file_;
    uint32_t position_ = 0;
};

int LogicModel::ReadLogicFile(const char* path) {
    // The old model goes before the file is opened, so a failed read leaves an empty model, not
    // the previous one. For the same reason path must not point into path_.
    UnloadLogic();
    SharedReadFile file;
    if (!file.Open(path)) return kLogicReadError;
    int code;
    // Counts from the file size the vectors, so running out of memory becomes an error code like
    // the others.
    try {
        code = LogicReader(*this, file).Read();
    } catch (const std::bad_alloc&) {
        code = kLogicNoMemory;
    }
    if (code != kLogicOk) {
        UnloadLogic();
        return code;
    }
    // Set only after a complete read, so a model marked as loaded has passed validation.
    path_ = path;
    loaded_ = true;
    return kLogicOk;
}

// Assigning a fresh model resets the tables, indexes and flags together, so nothing from one file
// is left for the next.
void LogicModel::UnloadLogic() {
    *this = LogicModel();
}

} // namespace rulesmith
