// The text metafile writer: the client that writes each callback of the metafile generator as
// one text line ("@ZeltaMF" first) into an mmio file. Lines are collected in a 160-byte buffer
// that is written out whenever it fills, so a line of any length goes out whole.
#include "jvf.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Each callback here builds one Line, which formats a keyword and its operands into a small buffer
// and hands full buffers to mmioWrite. JvfTextWriterInit has to run first: it sets the output
// handle that every flush uses and returns the table of callbacks. That handle and the image unit
// size are shared by the whole file, so one picture can be written at a time. An image goes
// through ImageHeader, BeginImageData, ImageRow per row and EndImageData, and the packing of rows
// relies on the unit size the header left behind.
constexpr int kLineBuffer = 160;   // the formatting buffer
constexpr int kStringColumns = 78; // characters of a string operand on one output line
constexpr int32_t kVersion = 401;

// Not owned: it is only passed to mmioWrite, never opened or closed here.
HMMIO g_output = nullptr;

// Bytes of one PackBits unit of the current image (3 for 24 bits), kept from slot 22.
int32_t g_unit = 1;

// Text reaches the file only when the buffer is full or End runs, so a Line dropped without End
// loses its tail. The first failed write is remembered in ok_, later text is then discarded, and
// End reports the failure.
class Line {
  public:
    explicit Line(const char* keyword) { Put(keyword); }

    void Put(const char* text) { Put(text, static_cast<int>(std::strlen(text))); }
    void Put(const char* text, int n) {
        while (n > 0) {
            // A full buffer is flushed only when more text arrives: 200 bytes into an empty buffer
            // copy 160, flush, then copy the last 40.
            if (used_ == kLineBuffer) Flush();
            const int take = n < kLineBuffer - used_ ? n : kLineBuffer - used_;
            std::memcpy(buffer_ + used_, text, static_cast<size_t>(take));
            used_ += take;
            text += take;
            n -= take;
        }
    }
    void Byte(char c) { Put(&c, 1); }
    void Number(int32_t v) {
        char text[16];
        // The longest result, " -2147483648", is 12 characters, so it always fits and the return
        // value is the real length.
        Put(text, std::snprintf(text, sizeof text, " %d", static_cast<int>(v)));
    }
    void Hex(uint8_t v) {
        static const char kDigits[] = "0123456789abcdef";
        const char pair[2] = {kDigits[v >> 4], kDigits[v & 15]};
        Put(pair, 2);
    }
    void Colour(const JvfClientColor* colour, bool withInk = true) {
        Number(colour->c);
        Number(colour->m);
        Number(colour->y);
        Number(colour->k);
        // With an empty ink name the colour ends after its four components; otherwise the quoted
        // name and the tint follow.
        if (!withInk || !colour->ink[0]) return;
        String(colour->ink);
        Number(colour->tint);
    }
    // Quoted, escapes counted but never split; 78 plain characters to an output line.
    void String(const char* text) {
        Put(" \"");
        int column = 0;
        // A null text is written as an empty pair of quotes.
        for (const char* p = text ? text : ""; *p; ++p) {
            const char c = *p;
            if (c == '"' || c == '\\') {
                const char pair[2] = {'\\', c};
                // The pair goes out without a look at the column, so a line can pass the limit:
                // from column 77 it ends at 79, and the next plain character wraps. That is why
                // the test below is >= and not ==.
                Put(pair, 2);
                column += 2;
            } else if (c == '\r' || c == '\n') {
                Put("\r\n");
                column = 0;
                // Swallows the second half of a CR LF or LF CR pair so that it gives one break,
                // while two equal characters give two. Reading p[1] is fine because p is not yet
                // at the terminator.
                if ((p[1] == '\r' || p[1] == '\n') && p[1] != c) ++p;
            } else {
                if (column >= kStringColumns) {
                    // The backslash tells a wrapped line from a break that belongs to the text,
                    // which is written without one. Testing before the character is written means
                    // a string of exactly 78 gets no trailing wrap.
                    Put("\\\r\n");
                    column = 0;
                }
                Byte(c);
                ++column;
            }
        }
        Byte('"');
    }
    // Writes what is left; the line ends unless `open`.
    uint16_t End(bool open = false) {
        if (!open) Put("\r\n");
        // Flushed before ok_ is read, so that a failure of this last write is reported too.
        Flush();
        return ok_ ? kJvfClientOk : kJvfShortWrite;
    }

  private:
    void Flush() {
        if (used_ && ok_ && mmioWrite(g_output, buffer_, used_) != used_) ok_ = false;
        // Cleared even after a failure; otherwise Put would find no room, copy nothing and loop
        // for ever.
        used_ = 0;
    }

    char buffer_[kLineBuffer];
    int used_ = 0;
    bool ok_ = true;
};

uint16_t Plain(const char* keyword) {
    return Line(keyword).End();
}

uint16_t Numbers(const char* keyword, std::initializer_list<int32_t> values) {
    Line line(keyword);
    for (int32_t v : values)
        line.Number(v);
    return line.End();
}

// --- the slots ---------------------------------------------------------------------------------------

uint16_t Begin(void*, const int32_t* bounds) {
    static const int32_t kNone[4] = {};
    // Null bounds are written as four zeros.
    const int32_t* b = bounds ? bounds : kNone;
    return Numbers("@ZeltaMF", {kVersion, b[0], b[1], b[2], b[3]});
}
uint16_t OutlineOrder(void*, int32_t order) {
    return Numbers("@FO", {order});
}
uint16_t Mapping(void*, int32_t value) {
    return Numbers("@mp", {value});
}
uint16_t NoFill(void*) {
    return Plain("@xF");
}
uint16_t UniformFill(void*, const JvfClientColor* colour) {
    Line line("@uF");
    line.Colour(colour);
    return line.End();
}

uint16_t BitmapFill(void*, const JvfBitmapFill* f) {
    Line line("@mbF");
    for (int32_t v : {f->tileWidth, f->tileHeight, f->xOffset, f->yOffset, f->flag, f->stagger})
        line.Number(v);
    for (int32_t v : f->first)
        line.Number(v);
    for (int32_t v : f->second)
        line.Number(v);
    line.Number(f->width);
    line.Number(f->height);
    // Rows are padded to 32 bits: width 33 and height 2 give 2 * 4 = 8 bytes a row, 16 in all. The
    // product is taken in 64 bits because two large 32-bit factors would overflow.
    const int64_t bytes = int64_t(f->height) * ((int64_t(f->width) + 31) / 32) * 4;
    line.Put(" <");
    // The size is a multiple of four, so each group is complete. Null rows give the same number of
    // zero bytes.
    for (int64_t i = 0; i < bytes; i += 4) {
        line.Byte(' ');
        for (int64_t j = i; j < i + 4; ++j)
            line.Hex(j < bytes && f->rows ? f->rows[j] : 0);
    }
    // End adds a second line break, which leaves an empty line after the bitmap.
    line.Put(" >\r\n");
    return line.End();
}

uint16_t NoOutline(void*) {
    return Plain("@xO");
}
uint16_t OutlineColour(void*, const JvfClientColor* colour) {
    Line line("@uO");
    line.Colour(colour);
    return line.End();
}
// The count is written first and says how many lengths are read; with zero, lengths is not
// touched.
uint16_t Dashes(void*, int32_t count, const int32_t* lengths) {
    Line line("@dt");
    line.Number(count);
    for (int32_t i = 0; i < count; ++i)
        line.Number(lengths[i]);
    return line.End();
}
uint16_t MiterLimit(void*, int32_t value) {
    return Numbers("@ml", {value});
}
uint16_t Join(void*, int32_t join) {
    return Numbers("@lj", {join});
}
uint16_t Cap(void*, int32_t cap) {
    return Numbers("@lc", {cap});
}
uint16_t Width(void*, int32_t width) {
    return Numbers("@wd", {width});
}
uint16_t Clip(void*, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Numbers("@clp", {left, top, right, bottom});
}
uint16_t Rectangle(void*, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t radius, int32_t angle) {
    return Numbers("@r", {cx, cy, w, h, radius, angle});
}
uint16_t Ellipse(void*, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t start, int32_t end, int32_t pie,
                 int32_t angle) {
    return Numbers("@e", {cx, cy, w, h, start, end, pie, angle});
}
// Reads three points, so p must hold at least that many; upper changes only the case of the
// keyword.
uint16_t Curve(void*, const POINT* p, int32_t upper) {
    return Numbers(upper ? "@C" : "@c", {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y});
}
uint16_t LineTo(void*, int32_t x, int32_t y, int32_t upper) {
    return Numbers(upper ? "@L" : "@l", {x, y});
}
uint16_t Move(void*, int32_t x, int32_t y) {
    return Numbers("@m", {x, y});
}
uint16_t Close(void*) {
    return Plain("@cl");
}
uint16_t Paint(void*) {
    return Plain("@p");
}

uint16_t ImageHeader(void*, int32_t bits, const int32_t* placement, int32_t width, int32_t height,
                     int32_t packed, const uint8_t* palette) {
    const char* keyword = bits == 1 ? "@b1" : bits == 8 ? "@b8" : bits == 24 ? "@b24" : nullptr;
    // Refused before anything is written and before g_unit changes.
    if (!keyword) return kJvfBadDepth;
    // 24-bit rows are packed by whole pixels of three bytes, the other depths byte by byte.
    g_unit = bits == 24 ? 3 : 1;
    Line line(keyword);
    for (int i = 0; i < 4; ++i)
        line.Number(placement[i]);
    line.Number(width);
    line.Number(height);
    line.Number(packed);
    line.Put("\r\n");
    // The line break is already in place, so the line is left open for the data, or for the
    // palette of an 8-bit image.
    if (bits != 8) return line.End(true);
    line.Put(" <");
    // 256 entries of three bytes; a null palette is written as zeros to keep the length.
    for (int i = 0; i < 768; ++i)
        line.Hex(palette ? palette[i] : 0);
    line.Put(" >");
    return line.End(true);
}

uint16_t Font(void*, const char* face, int32_t weight, int32_t italic) {
    Line line("@f");
    line.String(face);
    // A constant operand between face and weight; the callback has no argument for it.
    line.Number(0);
    line.Number(weight);
    line.Number(italic);
    return line.End();
}

uint16_t Text(void*, int32_t x, int32_t y, int32_t size, int32_t angle, const int32_t* words,
              const char* text) {
    Line line("@t");
    for (int32_t v : {x, y, size, angle, words[0], words[1], words[2], words[3]})
        line.Number(v);
    line.String(text);
    return line.End();
}

uint16_t TextInBox(void*, const POINT* corners, const char* text) {
    Line line("@tb");
    for (int i = 0; i < 4; ++i) {
        line.Number(corners[i].x);
        line.Number(corners[i].y);
    }
    line.String(text);
    return line.End();
}

uint16_t Character(void*, int32_t x, int32_t y, int32_t size, int32_t angle, int32_t character) {
    // The cast makes codes above 127 negative: 200 is written as -56.
    return Numbers("@ch", {x, y, size, angle, static_cast<int8_t>(character)});
}

uint16_t BeginGroup(void*) {
    return Plain("@u");
}
uint16_t EndGroup(void*) {
    return Plain("@U");
}
uint16_t BeginBody(void*) {
    return Plain("{");
}
uint16_t EndBody(void*) {
    return Plain("}");
}
uint16_t EndContour(void*) {
    return Plain("@eoc");
}

uint16_t FountainFill(void*, const int32_t* eight, const JvfClientStop* stops) {
    Line line("@fF");
    for (int i = 0; i < 8; ++i)
        line.Number(eight[i]);
    // The last of the eight numbers doubles as the stop count, so stops must hold that many.
    for (int32_t i = 0; i < eight[7]; ++i) {
        line.Colour(&stops[i].colour);
        line.Number(stops[i].position);
    }
    return line.End();
}

uint16_t Pen(void*, int32_t stretch, int32_t angle) {
    return Numbers("@ps", {stretch, angle});
}

// One call gives four lines: size, text, angles, positions. The count governs both arrays, while
// the text runs to its terminator.
uint16_t PositionedText(void*, int32_t size, const int32_t*, const char* text, int32_t count,
                        const int32_t* angles, const POINT* positions) {
    Line line("@tx");
    line.Number(size);
    line.Put("\r\n");
    line.String(text);
    line.Put("\r\n");
    for (int32_t i = 0; i < count; ++i)
        line.Number(angles[i]);
    line.Put("\r\n");
    for (int32_t i = 0; i < count; ++i) {
        line.Number(positions[i].x);
        line.Number(positions[i].y);
    }
    return line.End();
}

uint16_t BeginVectorFill(void*, const int32_t* ten) {
    Line line("@vF");
    for (int i = 0; i < 10; ++i)
        line.Number(ten[i]);
    // Together with the break from End this leaves an empty line after the brace.
    line.Put("\r\n{\r\n");
    return line.End();
}
uint16_t EndVectorFill(void*) {
    Line line("}");
    line.Put("\r\n");
    return line.End();
}
uint16_t BeginTextGroup(void*, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Numbers("@Ts", {left, top, right, bottom});
}
uint16_t EndTextGroup(void*) {
    return Plain("@Te");
}

uint16_t BeginImageData(void*, int32_t kind) {
    Line line(kind == kJvfDataBinary ? " [" : " <");
    // Left open because the rows follow at once; in the binary kind a line break would become part
    // of the data.
    return line.End(true);
}

// One PackBits run header and its units.
void PutRun(Line& line, const uint8_t* unit, int32_t units, bool repeat) {
    const int32_t bytes = repeat ? g_unit : units * g_unit;
    // Takes 1 to 128 units. Five repeated units give 1 - 5 = -4, written fc, followed by one unit;
    // five different ones give 04, followed by all five.
    line.Hex(static_cast<uint8_t>(repeat ? 1 - units : units - 1));
    for (int32_t i = 0; i < bytes; ++i)
        line.Hex(unit[i]);
}

bool SameUnit(const uint8_t* row, int32_t a, int32_t b) {
    return std::memcmp(row + a * g_unit, row + b * g_unit, static_cast<size_t>(g_unit)) == 0;
}

void PutPacked(Line& line, const uint8_t* row, int32_t count) {
    const int32_t units = count / g_unit;
    int32_t i = 0;
    while (i < units) {
        int32_t j = i + 1;
        // Two equal units start a repeat. A literal run stops only once it meets a unit equal to
        // the one before, so A B C C C becomes the literal A B C and a repeat of two C.
        const bool repeat = j < units && SameUnit(row, j, i);
        if (repeat) {
            while (j < units && SameUnit(row, j, i))
                ++j;
        } else {
            while (j < units && !SameUnit(row, j, j - 1))
                ++j;
        }
        // A header can count 128 units at most, so a repeat of 300 is written as 128, 128 and 44.
        for (int32_t k = i; k < j; k += 128) {
            const int32_t n = j - k < 128 ? j - k : 128;
            PutRun(line, row + k * g_unit, n, repeat);
        }
        i = j;
    }
    // Fills the row up to a multiple of four. With one-byte units a count of 5 lacks 3, which
    // gives the header fe and a single zero.
    const int32_t lack = (4 - count % 4) % 4;
    if (lack) {
        line.Hex(static_cast<uint8_t>(1 - lack));
        line.Hex(0);
    }
}

uint16_t ImageRow(void*, int32_t kind, const uint8_t* bytes, int32_t count) {
    Line line("");
    if (kind == kJvfDataBinary) {
        line.Put(reinterpret_cast<const char*>(bytes), count);
        const char filler[4] = {};
        if (count % 4) line.Put(filler, 4 - count % 4);
    } else if (kind == kJvfDataPackedHex) {
        PutPacked(line, bytes, count);
    } else {
        for (int32_t i = 0; i < count; ++i)
            line.Hex(bytes[i]);
        // A count of 5 adds three zero bytes, for the indexes 5, 6 and 7.
        for (int32_t i = count; i % 4; ++i)
            line.Hex(0);
    }
    // No line end, so the next row or the closing bracket follows directly.
    return line.End(true);
}

uint16_t EndImageData(void*, int32_t kind) {
    return Plain(kind == kJvfDataBinary ? " ]" : " >");
}

// The entries are matched to the members of JvfClientTable by position alone. Neighbours with the
// same signature, such as BeginGroup and EndGroup, could be swapped without a compile error. Null
// marks a slot this writer has no function for.
const JvfClientTable kTextWriter = {
    nullptr,
    Begin,
    OutlineOrder,
    Mapping,
    NoFill,
    UniformFill,
    BitmapFill,
    NoOutline,
    OutlineColour,
    Dashes,
    MiterLimit,
    Join,
    Cap,
    Width,
    Clip,
    Rectangle,
    Ellipse,
    Curve,
    LineTo,
    Move,
    Close,
    Paint,
    ImageHeader,
    Font,
    Text,
    TextInBox,
    Character,
    BeginGroup,
    EndGroup,
    BeginBody,
    EndBody,
    nullptr,
    EndContour,
    FountainFill,
    nullptr,
    Pen,
    PositionedText,
    BeginVectorFill,
    EndVectorFill,
    nullptr,
    BeginTextGroup,
    EndTextGroup,
    BeginImageData,
    ImageRow,
    EndImageData,
};

} // namespace

// The returned table is static and shared, so a second call redirects the output of whoever
// already holds it. Resetting the unit keeps the depth of an earlier image from carrying over.
const JvfClientTable* JvfTextWriterInit(HMMIO output) {
    g_output = output;
    g_unit = 1;
    return &kTextWriter;
}
