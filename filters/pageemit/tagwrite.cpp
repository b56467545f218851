// FltWrite and FltWriteData: every text of a run reaches the tagged-text file here. The layout's
// own text obeys the control codes and goes through the character table while translation is
// on; field data never switches anything: its control bytes are dropped and every character goes
// through the table, with "@" as its character code so that no data starts a paragraph tag.
// Table rows are captured instead and handed to the table writer.
#include "pageemit.h"

#include "win32/user.h"

#include <cstring>

namespace pageemit {
namespace {

// A buffer that does not reach the file whole is a failure; the count is reset either way.
bool Flush(Context& c, HFILE file) {
    if (c.outputCount == 0) return true;
    UINT want = c.outputCount;
    c.outputCount = 0;
    UINT written = _lwrite(file, c.output, want);
    if (written != static_cast<UINT>(HFILE_ERROR) && written > 0) c.atStart = 0;
    return written == want;
}

bool Append(Context& c, HFILE file, const char* text, size_t length) {
    if (c.outputCount + length > kOutputSize && !Flush(c, file)) return false;
    std::memcpy(c.output + c.outputCount, text, length);
    c.outputCount = static_cast<uint16_t>(c.outputCount + length);
    return true;
}

bool AppendByte(Context& c, HFILE file, uint8_t b, bool translate) {
    const char* entry = translate ? StringBlockAt(c.characters, b) : "";
    if (*entry) return Append(c, file, entry, std::strlen(entry));
    return Append(c, file, reinterpret_cast<const char*>(&b), 1);
}

// A byte of data that no tagged text may hold: the C0 controls but tab and line ends, and DEL.
bool DroppedFromData(uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
}

void StartRow(Context& c) {
    c.capturing = 1;
    c.table->capture.clear();
    c.table->cellTexts.clear();
}

} // namespace

bool Write(Context& c, HFILE file, const uint8_t* bytes, size_t count) {
    c.file = file;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if ((b == kCellEnd || b == kRowStart || b == kRowEnd) && !c.inTable) {
            c.outputCount = 0;
            MessageBoxA(g_owner, Resource(kInvalidFormatMessage).c_str(), nullptr,
                        MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (b == kTranslateOff || b == kTranslateOn) {
            c.translate = b == kTranslateOn;
            continue;
        }
        if (b == kRowStart && c.table) {
            StartRow(c);
            continue;
        }
        if (c.capturing) {
            if (b == kCellEnd || b == kRowEnd) {
                EndCell(c);
                if (b == kRowEnd) {
                    if (!Flush(c, file)) return false;
                    c.capturing = 0;
                    if (!EndRow(c)) return false;
                }
            } else {
                c.table->capture += static_cast<char>(b);
            }
            continue;
        }
        if (!AppendByte(c, file, b, c.translate)) return false;
    }
    return Flush(c, file);
}

bool WriteData(Context& c, HFILE file, const uint8_t* bytes, size_t count) {
    c.file = file;
    if (c.capturing) {
        std::string& capture = c.table->capture;
        capture += static_cast<char>(kDataMark);
        for (size_t i = 0; i < count; ++i)
            if (!DroppedFromData(bytes[i])) capture += static_cast<char>(bytes[i]);
        capture += static_cast<char>(kDataMark);
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (DroppedFromData(b)) continue;
        bool ok = b == '@' ? Append(c, file, "<@64>", 5) : AppendByte(c, file, b, true);
        if (!ok) return false;
    }
    return Flush(c, file);
}

bool WriteRow(Context& c, const std::string& bytes) {
    bool ok = true;
    bool data = false;
    for (size_t start = 0; ok && start <= bytes.size(); data = !data) {
        size_t end = std::min(bytes.find(static_cast<char>(kDataMark), start), bytes.size());
        const auto* piece = reinterpret_cast<const uint8_t*>(bytes.data() + start);
        ok = data ? WriteData(c, c.file, piece, end - start) : Write(c, c.file, piece, end - start);
        start = end + 1;
    }
    return ok;
}

} // namespace pageemit

extern "C" int FltWrite(HFILE file, const char* bytes, uint16_t count) {
    pageemit::Context* c = pageemit::g_current;
    if (!c) return 0;
    if (count == 0) return 1;
    if (!bytes) return 0;
    return pageemit::Write(*c, file, reinterpret_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}

extern "C" int FltWriteData(HFILE file, const char* bytes, uint16_t count) {
    pageemit::Context* c = pageemit::g_current;
    if (!c) return 0;
    if (count == 0) return 1;
    if (!bytes) return 0;
    return pageemit::WriteData(*c, file, reinterpret_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}
