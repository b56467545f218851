/*
 * Finds the style-sheet path in a chapter's text and collects paragraph tag names from two binary
 * style-sheet layouts. Both sheet readers step through the bytes with a ByteReader and pass each
 * tag record to NameAt, which reads the name at a fixed offset. Names are appended to the caller's
 * list, which is not cleared first. An empty or overlong name ends the list and still counts as
 * success.
 */
#include "stylefile.h"

#include "support/bytes.h"

#include <bit>
#include <cstring>

namespace pageemit {
using support::ByteReader;

namespace {

// A NUL-terminated name at `offset` of a block of `size` bytes, "" when the block holds no NUL
// within `maxLength` + 1 bytes.
std::string NameAt(const uint8_t* block, size_t size, size_t offset, size_t maxLength) {
    if (offset >= size) return {};
    size_t limit = std::min(size - offset, maxLength + 1);
    const void* nul = std::memchr(block + offset, 0, limit);
    // One character more than allowed makes the callers' size check fail: for a limit of 13 this
    // is 14 blanks.
    if (!nul) return std::string(maxLength + 1, ' '); // too long: ends the list
    return std::string(reinterpret_cast<const char*>(block + offset),
                       static_cast<const uint8_t*>(nul) - (block + offset));
}

// Low byte first: 0x34 0x12 gives 0x1234. The caller must make sure that offset + 1 lies inside
// the block.
uint16_t WordAt(const uint8_t* block, size_t offset) {
    return static_cast<uint16_t>(block[offset] | block[offset + 1] << 8);
}

// A block of `size` bytes, followed by 12 more when its word at `word` is nonzero.
const uint8_t* Block(ByteReader& r, size_t size, size_t word) {
    const uint8_t* block = r.Take(size, "style sheet cut short");
    if (block && WordAt(block, word) != 0) r.Skip(12);
    return r.ok() ? block : nullptr;
}

} // namespace

bool StyleSheetPathOf(const uint8_t* text, size_t size, std::string& path) {
    path.clear();
    size_t end = 0;
    while (end < size && text[end])
        ++end;
    const void* colon = std::memchr(text, ':', end);
    if (!colon) return false;
    size_t at = static_cast<const uint8_t*>(colon) - text;
    // No drive letter: the colon starts the text or follows a blank.
    if (at == 0 || text[at - 1] == ' ') return false;
    size_t stop = at;
    while (stop < end && text[stop] != ' ')
        ++stop;
    // Starts one character before the colon: "12 C:\S.STY 3" has its colon at 4 and the next blank
    // at 11, which gives the 8 characters "C:\S.STY".
    path.assign(reinterpret_cast<const char*>(text + at - 1), stop - (at - 1));
    return true;
}

bool ReadFlatStyleSheet(const uint8_t* bytes, size_t size, std::vector<std::string>& names) {
    ByteReader r(bytes, size);
    const uint8_t* header = r.Take(kFlatHeaderSize);
    if (!header) return false;
    size_t count = WordAt(header, 0);
    size_t length = WordAt(header, 294);
    // The minimum is tested first, which also rules out a division by zero; dividing instead of
    // multiplying avoids an overflow.
    if (length < kFlatRecordMinimum || count > r.remaining() / length) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = r.Take(length);
        std::string name = NameAt(record, length, 162, 13);
        if (name.empty() || name.size() > 13) break;
        names.push_back(name);
    }
    return true;
}

bool ReadStructuredStyleSheet(const uint8_t* bytes, size_t size, std::vector<std::string>& names) {
    ByteReader r(bytes, size);
    const uint8_t* set = r.Take(32, "style sheet cut short");
    if (!set) return false;
    // Each bit set in the 32 bytes stands for one 43-byte block to skip before the counts.
    size_t blocks = 0;
    for (size_t i = 0; i < 32; ++i)
        blocks += static_cast<size_t>(std::popcount(set[i]));
    if (!r.Skip(blocks * 43)) return false;
    const uint8_t* counts = Block(r, 71, 53);
    if (!counts) return false;
    size_t tags = WordAt(counts, 2);
    if (!Block(r, 18, 0) || !r.Skip(153)) return false;
    for (size_t i = 0; i < tags; ++i) {
        // A failure here returns false but leaves the names of earlier tags in the list.
        if (!Block(r, 87, 69) || !Block(r, 18, 0)) return false;
        const uint8_t* tag = r.Take(243, "style sheet cut short");
        if (!tag) return false;
        std::string name = NameAt(tag, 243, 49, 15);
        if (name.empty() || name.size() > 15) break;
        names.push_back(name);
    }
    return true;
}

} // namespace pageemit
