// FltWrite: every text of a run reaches the HTML file here, data characters as entities and
// template brackets as markup; table rows are captured instead and handed to the table writer.
#include "webemit.h"

#include <cstring>

namespace webemit {
namespace {

// A buffer that does not reach the file whole is a failure; the count is reset either way.
bool Flush(Context& c, HFILE file) {
    if (c.outputCount == 0) return true;
    UINT want = c.outputCount;
    c.outputCount = 0;
    return _lwrite(file, c.output, want) == want;
}

bool Append(Context& c, HFILE file, const char* text, size_t length) {
    if (c.outputCount + length > kOutputSize && !Flush(c, file)) return false;
    if (length > kOutputSize) return _lwrite(file, text, static_cast<UINT>(length)) == length;
    std::memcpy(c.output + c.outputCount, text, length);
    c.outputCount = static_cast<uint16_t>(c.outputCount + length);
    return true;
}

// The entity of a markup character of the data written inside an open link address.
const char* AddressEntity(uint8_t b) {
    switch (b) {
    case '"':
        return "&quot;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    default:
        return nullptr;
    }
}

bool Obey(Context& c, uint8_t b) {
    switch (b) {
    case kTranslateOff:
        c.translate = 0;
        return true;
    case kTranslateOn:
        c.translate = 1;
        return true;
    case kSuppressOn:
        c.suppress = 1;
        return true;
    case kSuppressOff:
        c.suppress = 0;
        return true;
    default:
        return false;
    }
}

void Capture(Context& c, uint8_t b) {
    TableCapture* t = c.table;
    if (t && t->writePos + 1 < kCaptureSize) t->buffer[t->writePos++] = static_cast<char>(b);
}

} // namespace

bool Write(Context& c, HFILE file, const uint8_t* bytes, size_t count) {
    c.rowFile = file;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (Obey(c, b)) continue;
        if (b == kRowStart) {
            c.capturing = 1;
            if (c.table) c.table->writePos = c.table->cellCount = 0;
            continue;
        }
        if (c.capturing) {
            if (b == kCellEnd || b == kRowEnd) {
                StoreCell(c);
                if (b == kRowEnd) {
                    if (!Flush(c, file)) return false;
                    c.capturing = 0;
                    if (!StoreRow(c)) return false;
                }
            } else {
                Capture(c, b);
            }
            continue;
        }
        if (c.suppress) continue;
        const char* entry = c.translate ? StringBlockAt(c.characters, b) : nullptr;
        if (!c.translate && c.markup == kMarkupLinkAddress) {
            // The link's own opening quote goes out as it is; what follows it is the address.
            if (c.addressOpen)
                entry = AddressEntity(b);
            else if (b == '"')
                c.addressOpen = 1;
        }
        bool ok = entry && *entry ? Append(c, file, entry, std::strlen(entry))
                                  : Append(c, file, reinterpret_cast<const char*>(&b), 1);
        if (!ok) return false;
    }
    return Flush(c, file);
}

bool WriteUnsuppressed(Context& c, const std::string& bytes) {
    c.suppress = 0;
    bool ok = Write(c, c.rowFile, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    c.suppress = 1;
    return ok;
}

} // namespace webemit

extern "C" int FltWrite(HFILE file, const char* bytes, uint16_t count) {
    webemit::Context* c = webemit::g_current;
    if (!c) return 0;
    if (count == 0) return 1;
    if (!bytes) return 0;
    return webemit::Write(*c, file, reinterpret_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}
