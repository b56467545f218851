// The PostScript engine's text: text objects, font selection as the job's font list asks,
// characters collected into string runs with their positions, and glyph outlines for fonts
// that cannot be used by name.
#include "udxps.h"

#include "loadstr.h"
#include "udxgdi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int kGlyphRunText = 13073;
// A difference in the style bits above these 18 does not count as a change of font.
constexpr uint32_t kStyleLow18 = 0x3FFFF;
constexpr int kStringsPerFlush = 100;

// Codes above 122 go out in octal too, braces among them: '{' is 123 and is written \173.
bool NeedsEscape(unsigned char c) {
    return c < 32 || c > 122 || c == '(' || c == ')' || c == '[' || c == '\\' || c == ']';
}

// The PostScript name and flags of a font: from its list entry, else from the font manager.
struct FontName {
    std::string name;
    bool plain = false; // written without the "_" prefix
};

// The name comes from the list entry, else the font manager's PostScript name, else its face name,
// and is Courier when all of these are empty. A negative font number skips the lookups by number.
// The MSTT prefix is tested before unsuitable characters are turned into '-'.
FontName NameOf(FontHandle font, const PsFontRequest* request, const PsFontEntry* entry) {
    FontName out;
    FontInfo info{};
    const bool haveInfo = request->font >= 0 && FMGetFontInfo(request->font, &info);
    if (entry && entry->psName[0]) {
        out.name.assign(entry->psName, strnlen(entry->psName, sizeof entry->psName));
    } else {
        char face[64] = {}, ps[64] = {};
        int resident = 0;
        if (request->font >= 0 &&
            FMGetFontNames(request->font, request->style, face, sizeof face, ps, sizeof ps, &resident))
            out.name = ps[0] ? ps : face;
        else if (haveInfo)
            out.name = info.faceName;
    }
    const bool printer = (entry && entry->printerFont) || FMIsDeviceFont(font);
    const bool symbol = haveInfo && (info.flags & kFontInfoSymbol);
    out.plain = printer || symbol || out.name.compare(0, 4, "MSTT") == 0;
    // A name is written as a PostScript name: nothing that would end it.
    for (char& c : out.name)
        if (c <= ' ' || c == '/' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' ||
            c == '<' || c == '>' || c == '%' || static_cast<unsigned char>(c) > 126)
            c = '-';
    if (out.name.empty()) out.name = "Courier";
    return out;
}

// The definition "/name size z": wrapped unless it stands in a comment.
void WriteFontDefinition(PrintJob* job, FontHandle font, const PsFontRequest* request,
                         const PsFontEntry* entry, bool wrap) {
    const FontName name = NameOf(font, request, entry);
    int32_t size = request->size;
    FMGetAdjustedSize(font, &size);
    if (wrap) PsWrapOpen(job);
    PsPrintf(job, "/%s", name.plain ? "" : "_");
    PsWriteData(job, name.name.data(), name.name.size());
    PsPrintf(job, " %.5lf z\r\n", static_cast<double>(size));
    if (wrap) PsWrapClose(job);
}

} // namespace

const PsFontEntry* PsFontListFind(const PsFontList* list, int font, int32_t size, uint32_t style) {
    int index = 0;
    return PsFontListFindIndex(list, font, size, style, &index) ? &list->entries[index] : nullptr;
}

// MulDiv rounds to the nearest whole number: size 42333 at resolution 600 comes to 99.9992 and
// gives 100.
int32_t PsSizeToDevice(const PrintJob* job, int32_t size) {
    return MulDiv(size, job->resolution, 254000);
}

// The same name gets the same id for the life of the process. "AB" sums to 65 + 2 * 66 = 197 and
// gets -197; "CA" also sums to 197, so if asked for later it gets -0x40000000. Ids are below zero,
// where NameOf does not ask the font manager by number.
int32_t PsDeviceFontId(const char* name) {
    // The sum of signed character codes by position; a name whose sum another name already
    // holds, or that comes to 0, gets the next free index below every sum in use.
    static std::map<std::string, int32_t> g_ids;
    static std::set<int32_t> g_taken;
    static int32_t g_next = -0x40000000;
    auto known = g_ids.find(name);
    if (known != g_ids.end()) return known->second;
    int64_t sum = 0;
    for (int i = 0; name[i]; ++i)
        sum += int64_t(static_cast<signed char>(name[i])) * (i + 1);
    // The cap keeps sums above -0x40000000, where the indexes for clashing names begin, so the two
    // ranges cannot meet.
    int32_t id = static_cast<int32_t>(-std::min<int64_t>(std::llabs(sum), 0x3FFFFFFF));
    if (id == 0 || g_taken.count(id)) {
        while (g_taken.count(g_next))
            --g_next;
        id = g_next--;
    }
    g_ids.emplace(name, id);
    g_taken.insert(id);
    return id;
}

// Writes the box, matrix, fill, outline and paint operator, then readies the run state for
// PsDrawChar. In wrap mode it leaves an array open that PsEndText closes, so the two calls must
// come in pairs under the same wrap mode.
int PsBeginText(PrintJob* job, const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline,
                const WorldRect* box) {
    PsJobState* state = job->state;
    if (!state) return 0;
    if (!PsFillWritable(job, fill)) fill = nullptr;
    const bool wrap = PsWrapMode(job);
    PsPrintf(job, wrap ? "@rax @sax [{" : "@rax ");
    PsWritePoint(job, POINT{box->left, box->bottom}, 1.0);
    PsWritePoint(job, POINT{box->right, box->top}, 1.0);
    PsPrintf(job, "@E\r\n");
    if (TransfoHasLinear(matrix))
        state->textFlags |= kPsRotatedText;
    else
        state->textFlags &= ~kPsRotatedText;
    TransfoMatrix placed = *matrix;
    placed.c += job->offsetX;
    placed.f += job->offsetY;
    PsWriteMatrix(job, &placed, 1);
    PsPrintf(job, "@tm\r\n");
    if (wrap) PsPrintf(job, "}");
    PsWriteFill(job, fill);
    PsWriteOutline(job, outline);
    if (wrap) PsPrintf(job, "{");
    PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, 1, 1));
    if (wrap) PsPrintf(job, "} @sax [");
    // The dirty mark and font -1 make the first character select its font. A run still open is
    // forgotten here without being closed, so the text before must have gone through PsEndText.
    if (state->fontList) {
        state->fontKind = 1;
        state->textFlags |= kPsFontDirty;
        state->fontIndex = -1;
        state->runOpen = 0;
        state->strings = 0;
        state->angle = 0;
    }
    return job->aborted ? 0 : 1;
}

// The run is closed first, since otherwise the operators below would land inside its string.
int PsEndText(PrintJob* job) {
    PsCloseRun(job);
    const bool wrap = PsWrapMode(job);
    if (wrap) PsPrintf(job, "] @eax {");
    PsPrintf(job, "T\r\n");
    if (wrap) PsPrintf(job, "}] @eax\r\n");
    return 1;
}

// Makes the next PsDrawChar go through PsSelectFont again, so the kind is settled anew for the
// current fill and outline. If font, size, style and kind all come out as before, no new
// definition is written.
void PsSetFontDirty(PrintJob* job) {
    if (job->state) job->state->textFlags |= kPsFontDirty;
}

// Does nothing and gives 0 when no run is open, so callers need not check first. Each closed run
// counts towards the flush in PsDrawChar.
int PsCloseRun(PrintJob* job) {
    PsJobState* state = job->state;
    if (!state || !state->runOpen) return 0;
    PsPrintf(job, ") @t\r\n");
    PsWrapClose(job);
    state->runOpen = 0;
    ++state->strings;
    return 1;
}

namespace {

// ") @t", and "}" in wrap mode: what closing a run adds to its line.
constexpr int kRunEnd = 5;
constexpr int kOctalLength = 4;

int64_t Distance(int32_t a, int32_t b) {
    return int64_t(a) - int64_t(b);
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Starts a run at the position, on a line of its own when the line in hand is already long.
void OpenRun(PrintJob* job, POINT position) {
    PsJobState* state = job->state;
    if (state->column > kPsMaxLine / 2) PsPrintf(job, "\r\n");
    PsWrapOpen(job);
    PsPrintf(job, "%d %d (", static_cast<int>(position.x), static_cast<int>(position.y));
    state->runOpen = 1;
    // runX and runY hold where the next character would fall without a move; PsEmitChar compares
    // each new position with them.
    state->runX = position.x;
    state->runY = position.y;
}

bool RunLineHolds(const PsJobState* state, int more) {
    return int64_t(state->column) + more + kRunEnd <= kPsMaxLine;
}

} // namespace

// Adds a character to the open run when it falls where the run has got to, within one unit, and
// otherwise closes the run and opens another at the position. Gives 0, with nothing written, for a
// character the font has no byte for. The job must have its state, which PsDrawChar checks
// beforehand.
int PsEmitChar(PrintJob* job, FontHandle font, uint16_t code, POINT position, int32_t angle) {
    PsJobState* state = job->state;
    const int byte = FMCharByte(font, code);
    if (byte < 0) return 0;
    const uint16_t written = static_cast<uint16_t>(byte);
    const int length = NeedsEscape(static_cast<unsigned char>(byte)) ? kOctalLength : 1;
    if (state->runOpen) {
        const int64_t dx = Distance(position.x, state->runX);
        // Any angle other than 0 puts each character in a run of its own, because a run's position
        // is followed along x only.
        bool close =
            byte == 39 || byte == 145 || byte == 146 || (PsDestination(job) == 1 && FMIsDeviceFont(font)) ||
            std::llabs(Distance(position.y, state->runY)) > 1 || angle != state->angle || state->angle != 0;
        if (!close && std::llabs(dx) > 1) {
            // A gap is filled with blanks only when it is a whole number of blank widths: with
            // runX at 1000 and a blank of 250, position 1500 takes two blanks, while 1400 starts a
            // new run.
            if (state->spaceWidth <= 0 || dx % state->spaceWidth != 0) {
                close = true;
            } else {
                // Blanks that would run the line past its length start a new run instead.
                const int64_t blanks = std::max<int64_t>(dx / state->spaceWidth, 0);
                if (!RunLineHolds(state, static_cast<int>(std::min<int64_t>(blanks, kPsMaxLine)) + length)) {
                    close = true;
                } else {
                    PsPrintf(job, "%*s", static_cast<int>(blanks), "");
                    state->runX = position.x;
                }
            }
        }
        if (!close && !RunLineHolds(state, length)) close = true;
        if (close) PsCloseRun(job);
    }
    // A changed angle has already closed the run above, so this text lands between strings. The
    // angle is held in millionths: 45000000 is written as 45.00.
    if (angle != state->angle) {
        PsWrapOpen(job);
        PsPrintf(job, "%.2f @n ", angle * 1e-6);
        PsWrapClose(job);
        state->angle = angle;
    }
    if (!state->runOpen) OpenRun(job, position);
    // Three digits are written even for small codes, so that a digit following in the text is not
    // read as part of the code: '(' is 40 and gives \050.
    if (length == kOctalLength)
        PsPrintf(job, "\\%.3o", byte);
    else
        PsPrintf(job, "%c", byte);
    int32_t width = 0;
    // runX moves on by the font's own width and is not reset to the position, so one-unit
    // differences add up and break the run once they pass 1.
    if (FMGetCharWidths(font, &written, 1, &width)) state->runX = Clamp32(int64_t(state->runX) + width);
    return 1;
}

// Closes the run, settles how the font is to be written and writes its definition if anything
// changed. It compares with the font kept in the state but does not store the new one; PsDrawChar
// does that after the call.
int PsSelectFont(PrintJob* job, FontHandle font, const PsFontRequest* request, const UdxFill* fill,
                 const UdxOutline* outline) {
    PsJobState* state = job->state;
    PsCloseRun(job);
    const PsFontEntry* entry = PsFontListFind(state->fontList, request->font, request->size, request->style);
    int kind = entry ? entry->kind : 1;
    // Kind 2 needs a uniform fill, no outline and unrotated text; anything else falls back to
    // glyph paths, as does a font the list does not hold.
    if (kind == 2 && (!fill || fill->kind != kFillUniform || !PsOutlineIsNone(outline) ||
                      (state->textFlags & kPsRotatedText)))
        kind = 1;
    if (kind == 3 && fill && fill->kind == kFillTexture) kind = 1;
    if (kind < 1 || kind > 3) kind = 1;
    if (request->font == state->fontIndex && request->size == state->fontSize &&
        (request->style & kStyleLow18) == (state->fontStyle & kStyleLow18) && kind == state->fontKind)
        return kind;
    switch (kind) {
    case 1:
        // The definition stands in the comment: glyphs of this font are drawn as paths.
        PsPrintf(job, "\r\n%% FontChange:");
        WriteFontDefinition(job, font, request, entry, false);
        state->spaceWidth = 0;
        break;
    case 2: {
        const FontName name = NameOf(font, request, entry);
        const int32_t size = entry ? entry->size : request->size;
        // The size goes to whole device units and back: 42500 at resolution 600 becomes 100 units,
        // and 100 / 600 * 254000 is cut to 42333.
        const double scaled = std::trunc(double(PsSizeToDevice(job, size)) / job->resolution * 254000.0);
        PsWrapOpen(job);
        PsPrintf(job, "/");
        PsWriteData(job, name.name.data(), name.name.size());
        PsPrintf(job, " %.5lf z\r\n", scaled);
        PsWrapClose(job);
        // Without a blank width, PsEmitChar starts a new run at each gap of more than one unit.
        state->spaceWidth = 0;
        break;
    }
    default: {
        WriteFontDefinition(job, font, request, entry, true);
        const uint16_t blank = 32;
        int32_t width = 0;
        FMGetCharWidths(font, &blank, 1, &width);
        state->spaceWidth = width;
        break;
    }
    }
    return kind;
}

int PsDrawGlyphAsPath(PrintJob* job, FontHandle font, const PsFontRequest*, const UdxFill* fill,
                      const UdxOutline* outline, uint16_t code, POINT position, int32_t angle) {
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    PlacedGlyph glyph;
    if (!TextGetPlacedGlyph(font, code, angle, &identity, position, &glyph)) return 0;
    int count = glyph.count;
    // A start node at the very end has no segment after it, so it is left out of the path.
    if (count > 0 && NodeIsStart(glyph.types[count - 1])) --count;
    PsWrapOpen(job);
    if (fill && fill->kind == kFillTexture) {
        PsWriteClipPath(job, count, glyph.points, glyph.types, fill, outline, 0);
        PsPrintf(job, "@sv eoclip $ctm setmatrix\r\n");
        if (job->callbacks.pattern) {
            // The flag is up only while the callback draws the pattern, which the clip path
            // confines to the glyph.
            job->state->textFlags |= kPsInGlyphFill;
            job->callbacks.pattern(reinterpret_cast<UdxDevice*>(job->front), fill->texture.pattern.pattern,
                                   job->callbacks.userData);
            job->state->textFlags &= ~kPsInGlyphFill;
        }
        PsPrintf(job, " @rs n\r\n");
    } else {
        const int closed = PsWritePath(job, count, glyph.points, glyph.types, 0, 0, fill, outline);
        PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
    }
    PsWrapClose(job);
    ++job->state->strings;
    TextFreeGlyph(&glyph);
    return 1;
}

int PsDrawChar(PrintJob* job, FontHandle font, const PsFontRequest* request, const UdxFill* fill,
               const UdxOutline* outline, uint16_t code, POINT position, int32_t angle) {
    PsJobState* state = job->state;
    // Blanks and control codes write nothing. The gap they leave shows in the next character's
    // position, and PsEmitChar fills it or starts a new run.
    if (!state || code <= 32) return 1;
    // In wrap mode the open array would otherwise grow with the whole text. Once the count reaches
    // 101 the array is ended and a new one begun, with the run closed first so that its string is
    // complete.
    if (state->strings > kStringsPerFlush) {
        PsCloseRun(job);
        if (PsWrapMode(job)) PsPrintf(job, "] @eax @sax [\r\n");
        state->strings = 0;
    }
    if (!PsFillWritable(job, fill)) fill = nullptr;
    int32_t dx = 0, dy = 0;
    if (FMGetPositionOffset(font, &dx, &dy)) {
        position.x = Clamp32(int64_t(position.x) + dx);
        position.y = Clamp32(int64_t(position.y) + dy);
    }
    if (request->font != state->fontIndex || request->size != state->fontSize ||
        (request->style & kStyleLow18) != (state->fontStyle & kStyleLow18) ||
        (state->textFlags & kPsFontDirty)) {
        state->fontKind = PsSelectFont(job, font, request, fill, outline);
        state->textFlags &= ~kPsFontDirty;
        state->fontIndex = request->font;
        state->fontSize = request->size;
        state->fontStyle = request->style;
    }
    // A character the font's encoding lacks is drawn as its glyph outline whatever the font's
    // kind; its code, not a byte of it, names the glyph.
    const int byte = FMCharByte(font, code);
    const uint16_t glyph = byte >= 0 ? static_cast<uint16_t>(byte) : code;
    if (state->fontKind == 1 || byte < 0) {
        if (byte >= 0) {
            if (const char* text = LoadStr(kGlyphRunText)) PsWriteData(job, text, std::strlen(text));
            PsPrintf(job, " ");
            PsEmitChar(job, font, code, position, angle);
        }
        // An open run has to end here, because the path cannot stand inside its string.
        PsCloseRun(job);
        return PsDrawGlyphAsPath(job, font, request, fill, outline, glyph, position, angle);
    }
    return PsEmitChar(job, font, code, position, angle);
}
