// FltWrite and FltWriteData: every text of a run reaches the HTML file here. The layout's own
// text obeys the control codes and its template brackets become markup; field data never does:
// its control bytes are dropped and its markup characters become entities. Table rows are
// captured instead and handed to the table writer; at the run's end the page is closed.
#include "webemit.h"
#include "fltmessages.h"

#include <cctype>
#include <cstring>

namespace webemit {
namespace {

enum PageElement : uint8_t { kHtmlOpen = 1, kBodyOpen = 2, kHtmlClosed = 4, kBodyClosed = 8 };

// Follows the output's last bytes to know which of the page's HTML and BODY elements are open.
void Track(Context& c, const char* text, size_t length) {
    struct Tag {
        const char* name;
        uint8_t bit;
    };
    static const Tag kTags[] = {
        {"<html", kHtmlOpen}, {"<body", kBodyOpen}, {"</html", kHtmlClosed}, {"</body", kBodyClosed}};
    constexpr size_t kRecent = sizeof c.recent;
    for (size_t i = 0; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '>' || std::isspace(ch)) {
            for (const Tag& tag : kTags) {
                size_t n = std::strlen(tag.name);
                if (std::memcmp(c.recent + kRecent - n, tag.name, n) == 0) c.pageElements |= tag.bit;
            }
        }
        std::memmove(c.recent, c.recent + 1, kRecent - 1);
        c.recent[kRecent - 1] = static_cast<char>(std::tolower(ch));
    }
}

// A buffer that does not reach the file whole is a failure; the count is reset either way.
bool Flush(Context& c, HFILE file) {
    if (c.outputCount == 0) return true;
    UINT want = c.outputCount;
    c.outputCount = 0;
    return _lwrite(file, c.output, want) == want;
}

bool Append(Context& c, HFILE file, const char* text, size_t length) {
    Track(c, text, length);
    if (c.outputCount + length > kOutputSize && !Flush(c, file)) return false;
    if (length > kOutputSize) return _lwrite(file, text, static_cast<UINT>(length)) == length;
    std::memcpy(c.output + c.outputCount, text, length);
    c.outputCount = static_cast<uint16_t>(c.outputCount + length);
    return true;
}

// The entity of a markup character: data and the text of an open link address.
const char* MarkupEntity(uint8_t b) {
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
    case kSuppressOff:
        c.suppress = b == kSuppressOn;
        c.droppedTail = 0;
        return true;
    default:
        return false;
    }
}

// A byte of data that no page may hold: the control bytes, and the five bytes that are no
// character in code page 1252.
bool DroppedFromData(uint8_t b) {
    return FltIsDataControl(b) || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

std::string KeptData(const uint8_t* bytes, size_t count) {
    std::string kept;
    kept.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (!DroppedFromData(bytes[i])) kept += static_cast<char>(bytes[i]);
    return kept;
}

void Capture(Context& c, uint8_t b) {
    TableCapture* t = c.table;
    if (!t) return;
    if (t->writePos + 1 < kCaptureSize)
        t->buffer[t->writePos++] = static_cast<char>(b);
    else
        t->cellCut = 1;
}

// Data in a cell is kept between two marks, so the row writer writes it as data.
void CaptureData(Context& c, const std::string& data) {
    TableCapture* t = c.table;
    if (!t || data.empty()) return;
    size_t room = kCaptureSize - 1 - t->writePos;
    if (room < 3) {
        t->cellCut = 1;
        return;
    }
    size_t n = std::min(data.size(), room - 2);
    if (n < data.size()) t->cellCut = 1;
    t->buffer[t->writePos++] = static_cast<char>(kDataMark);
    std::memcpy(t->buffer + t->writePos, data.data(), n);
    t->writePos += n;
    t->buffer[t->writePos++] = static_cast<char>(kDataMark);
}

// Starts capturing a row: the previous row's cell texts do not carry over.
void StartRow(Context& c) {
    TableCapture* t = c.table;
    c.capturing = 1;
    t->writePos = t->cellCount = 0;
    t->cellCut = 0;
    StringBlockCreate(t->cellTexts, kMaxColumns);
}

} // namespace

std::string DataText(const Context& c, const std::string& data, size_t& at) {
    uint8_t b = static_cast<uint8_t>(data[at++]);
    const char* entry = StringBlockAt(c.characters, b);
    if (const char* markup = MarkupEntity(b)) entry = markup;
    return *entry ? std::string(entry) : std::string(1, static_cast<char>(b));
}

bool Write(Context& c, HFILE file, const uint8_t* bytes, size_t count) {
    c.rowFile = file;
    c.fileGiven = 1;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (Obey(c, b)) continue;
        if (b == kRowStart) {
            // Outside a table the code has no meaning; it must not swallow the rest of the page.
            if (c.table)
                StartRow(c);
            else
                ++c.strayTableCodes;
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
            } else if (b != 0) { // a NUL cannot stand in a page; the cell goes on behind it
                Capture(c, b);
            }
            continue;
        }
        if (b == kCellEnd || b == kRowEnd) {
            ++c.strayTableCodes;
            continue;
        }
        if (c.suppress) {
            if (!c.inTable) ++c.droppedTail;
            continue;
        }
        const char* entry = c.translate ? StringBlockAt(c.characters, b) : nullptr;
        if (!c.translate && c.markup == kMarkupLinkAddress) {
            // The link's own opening quote goes out as it is; what follows it is the address.
            if (c.addressOpen)
                entry = MarkupEntity(b);
            else if (b == '"')
                c.addressOpen = 1;
        }
        bool ok = entry && *entry ? Append(c, file, entry, std::strlen(entry))
                                  : Append(c, file, reinterpret_cast<const char*>(&b), 1);
        if (!ok) return false;
    }
    return Flush(c, file);
}

bool WriteData(Context& c, HFILE file, const uint8_t* bytes, size_t count) {
    c.rowFile = file;
    c.fileGiven = 1;
    std::string data = KeptData(bytes, count);
    if (c.capturing) {
        CaptureData(c, data);
        return true;
    }
    if (c.suppress) {
        if (!c.inTable) c.droppedTail += static_cast<uint32_t>(data.size());
        return true;
    }
    for (size_t at = 0; at < data.size();) {
        std::string text = DataText(c, data, at);
        if (!Append(c, file, text.data(), text.size())) return false;
    }
    return Flush(c, file);
}

bool WriteUnsuppressed(Context& c, const std::string& bytes) {
    c.suppress = 0;
    bool ok = true;
    bool data = false;
    for (size_t start = 0; ok && start <= bytes.size(); data = !data) {
        size_t end = std::min(bytes.find(static_cast<char>(kDataMark), start), bytes.size());
        const auto* piece = reinterpret_cast<const uint8_t*>(bytes.data() + start);
        ok = data ? WriteData(c, c.rowFile, piece, end - start) : Write(c, c.rowFile, piece, end - start);
        start = end + 1;
    }
    c.suppress = 1;
    return ok;
}

void AddMessage(Context& c, const std::string& text) {
    FltAddMessage(c.messages, text);
}

bool FinishPage(Context& c) {
    if (!c.fileGiven) return true;
    c.fileGiven = 0;
    bool ok = true;
    if (c.capturing) {
        c.capturing = 0;
        AddMessage(c, "a table row was not ended: its cells were dropped");
    }
    if (c.inTable) {
        AddMessage(c, "a table was not ended: it was closed at the end of the page");
        const char* text = nullptr;
        int32_t n = TableEnd(c, "", StringBlockAt(c.templates, kKwTableEnd), &text);
        ok = Write(c, c.rowFile, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n));
    }
    if (c.suppress && c.droppedTail)
        AddMessage(c, "the layout switched the output off and never on again: the last " +
                          FltCounted(c.droppedTail, "byte", "bytes") + " of the page were dropped");
    if (c.strayTableCodes)
        AddMessage(c, FltCounted(c.strayTableCodes, "table code outside a table row was",
                                 "table codes outside a table row were") +
                          " dropped");
    if (c.cutCells)
        AddMessage(c, FltCounted(c.cutCells, "table cell was", "table cells were") +
                          " longer than 32767 bytes and cut");
    c.suppress = 0;
    std::string end;
    if ((c.pageElements & (kBodyOpen | kBodyClosed)) == kBodyOpen) end += "</BODY>";
    if ((c.pageElements & (kHtmlOpen | kHtmlClosed)) == kHtmlOpen) end += "</HTML>";
    if (!end.empty()) ok = Append(c, c.rowFile, end.data(), end.size()) && ok;
    return Flush(c, c.rowFile) && ok;
}

} // namespace webemit

extern "C" int FltWrite(HFILE file, const char* bytes, uint16_t count) {
    webemit::Context* c = webemit::g_current;
    if (!c) return 0;
    if (count == 0) return 1;
    if (!bytes) return 0;
    return webemit::Write(*c, file, reinterpret_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}

extern "C" int FltWriteData(HFILE file, const char* bytes, uint16_t count) {
    webemit::Context* c = webemit::g_current;
    if (!c) return 0;
    if (count == 0) return 1;
    if (!bytes) return 0;
    return webemit::WriteData(*c, file, reinterpret_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}
