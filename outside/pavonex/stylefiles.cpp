/*
 * Builds chapter and style sheet files in two forms, flat bytes and a stream inside a compound
 * document. Builders lay out zero-filled byte vectors and put counts, lengths and names at fixed
 * offsets; the Write functions pass the result to WriteBytes for the flat form or to WriteStream
 * for the structured one. Both chapter forms share ChapterText, while the two style sheet layouts
 * are built separately. The writers report failure through their bool result.
 */
#include "stylefiles.h"

#include "win32/ole.h"
#include "win32/ole_storage.h"
#include "win32/standin.h"
#include "win32/win32.h"

#include <cstdio>
#include <cstring>

namespace pavonex {
namespace {

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Written aside and renamed over the old file, so that a failure midway keeps the old one whole;
// drive-letter paths land under the data root.
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    return standin::ReplaceSystemFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A text of `size` bytes naming the style sheet after a few words, zeros behind.
std::vector<unsigned char> ChapterText(const std::string& styleSheet, size_t size) {
    // For a sheet named A.STY the text is "Chapter style A.STY 0 1". Copying at most size - 1
    // bytes keeps a zero at the end even when the name is long; size must be at least 1, or the
    // subtraction wraps.
    std::string text = "Chapter style " + styleSheet + " 0 1";
    std::vector<unsigned char> bytes(size, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), size - 1));
    return bytes;
}

// Stores the low byte first, so 300 becomes 2C 01. The vector must already reach at + 1, and bits
// above the lowest sixteen are dropped.
void Put16(std::vector<unsigned char>& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<unsigned char>(value & 0xFF);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8 & 0xFF);
}

bool WriteStream(const std::string& path, const char* name, const std::vector<unsigned char>& bytes) {
    IStorage* storage = nullptr;
    std::u16string file = Wide(path);
    if (StgCreateDocfile(reinterpret_cast<const OLECHAR*>(file.c_str()),
                         STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage) != S_OK)
        return false;
    IStream* stream = nullptr;
    std::u16string streamName = Wide(name);
    bool ok =
        storage->CreateStream(reinterpret_cast<const OLECHAR*>(streamName.c_str()),
                              STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream) == S_OK;
    if (ok) {
        ULONG written = 0;
        // A short write counts as failure too, even when the call itself returns S_OK.
        ok = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) == S_OK &&
             written == bytes.size();
        stream->Release();
    }
    // Commit stands before && ok so that it runs even after a failed stream, while the earlier
    // failure still reaches the result.
    ok = storage->Commit(STGC_DEFAULT) == S_OK && ok;
    storage->Release();
    return ok;
}

} // namespace

std::vector<unsigned char> FlatChapterBytes(const std::string& styleSheet) {
    std::vector<unsigned char> bytes = {'#', 'D'};
    std::vector<unsigned char> text = ChapterText(styleSheet, 512);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The header takes 306 bytes and one fixed-length record per tag follows, so record i starts at
// 306 + i * length. A recordLength of 0 selects 176.
std::vector<unsigned char> FlatStyleSheetBytes(const std::vector<std::string>& tags, unsigned recordLength) {
    unsigned length = recordLength ? recordLength : 176;
    std::vector<unsigned char> bytes(2 + 304, 0);
    bytes[0] = 'S';
    Put16(bytes, 2, static_cast<unsigned>(tags.size()));
    Put16(bytes, 2 + 294, length);
    for (const std::string& tag : tags) {
        std::vector<unsigned char> record(length, 0);
        char oem[64] = "";
        std::snprintf(oem, sizeof oem, "%s", tag.c_str());
        CharToOemBuffA(oem, oem, static_cast<DWORD>(std::strlen(oem)));
        // The name starts at 162 within the record, which leaves 176 - 162 = 14 bytes at the
        // default length; the rest of a longer name is cut. The test also keeps the unsigned
        // subtraction from wrapping for short records, which stay all zero.
        if (length > 162)
            std::memcpy(record.data() + 162, oem, std::min<size_t>(std::strlen(oem), length - 162));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

bool WriteFlatChapter(const std::string& path, const std::string& styleSheet) {
    return WriteBytes(path, FlatChapterBytes(styleSheet));
}

bool WriteFlatStyleSheet(const std::string& path, const std::vector<std::string>& tags,
                         unsigned recordLength) {
    return WriteBytes(path, FlatStyleSheetBytes(tags, recordLength));
}

// The part before the tags has a fixed size: 32 + 129 + 71 + 12 + 171 = 415 bytes, with the tag
// count at 163. Offsets are held as indexes rather than pointers because each resize may move the
// buffer.
std::vector<unsigned char> StyleSheetStream(const std::vector<std::string>& tags) {
    std::vector<unsigned char> s(32, 0);
    s[0] = 0x05;
    s[31] = 0x80; // three blocks
    s.resize(s.size() + 3 * 43, 0x11);
    size_t counts = s.size();
    s.resize(counts + 71, 0);
    Put16(s, counts + 2, static_cast<unsigned>(tags.size()));
    Put16(s, counts + 53, 1);
    s.resize(s.size() + 12, 0x22);
    s.resize(s.size() + 18 + 153, 0);
    for (size_t i = 0; i < tags.size(); ++i) {
        // Every second tag, beginning with the second, carries two extra 12-byte runs, so records
        // differ in length: 87 + 18 + 243 = 348 bytes plain and 372 extended. A reader must
        // therefore walk them in order; the second tag starts at 415 + 348 = 763.
        bool extended = i % 2 == 1;
        size_t first = s.size();
        s.resize(first + 87, 0);
        if (extended) {
            Put16(s, first + 69, 7);
            s.resize(s.size() + 12, 0x33);
        }
        size_t second = s.size();
        s.resize(second + 18, 0);
        if (extended) {
            Put16(s, second, 1);
            s.resize(s.size() + 12, 0x44);
        }
        size_t third = s.size();
        s.resize(third + 243, 0);
        // At most 194 bytes fit, since 243 - 49 = 194; more would run past the end of the vector.
        std::memcpy(s.data() + third + 49, tags[i].data(), std::min<size_t>(tags[i].size(), 194));
    }
    return s;
}

bool WriteStructuredChapter(const std::string& path, const std::string& styleSheet) {
    return WriteStream(path, "RNQChapterInfo", ChapterText(styleSheet, 256));
}

bool WriteStructuredStyleSheet(const std::string& path, const std::vector<std::string>& tags) {
    return WriteStream(path, "RNQStyleSheet", StyleSheetStream(tags));
}

} // namespace pavonex
