// Formatted text of the window system's kind: DrawText (alignment in a rectangle, line and word
// breaks, tab expansion, '&' prefixes, ellipses, DT_CALCRECT), TabbedTextOut and
// GetTabbedTextExtent, and GrayString. All measure with the DC's font and draw through the text
// output of textout.cpp.
//
// Tabs: without tab stops every eight average character widths; one stop gives the interval;
// several are positions from the tab origin, and a tab past the last one counts as a space.
#include "text.h"

#include "win32/gdi.h"

#include <cstring>

using namespace standin::gdi;
using namespace standin::gdi::text;

namespace {

// Either a list of two or more stops or one repeating interval. The list is borrowed, so the
// caller's array must outlive this object.
struct TabStops {
    const INT* stops = nullptr;
    int count = 0;
    int interval = 0; // used when count < 2
    int origin = 0;   // logical x the stops count from
    // The first stop right of x (logical); x itself when there is none.
    int Next(int x) const {
        // The list is searched in array order, so it has to ascend: with stops 200, 100 and x 0
        // the answer would be 200.
        if (count >= 2) {
            for (int i = 0; i < count; ++i)
                if (origin + stops[i] > x) return origin + stops[i];
            return x;
        }
        if (interval <= 0) return x;
        int rel = x - origin;
        // Gives the first multiple strictly right of x, also left of the origin, where plain
        // division would round the wrong way. With interval 64, rel 0 gives 64, 64 gives 128, -10
        // gives 0, -64 gives 0 and -70 gives -64.
        int k = rel >= 0 ? rel / interval + 1 : -((-rel) / interval) + (((-rel) % interval) ? 0 : 1);
        return origin + k * interval;
    }
};

// A single stop is copied into `interval`, so its array may go away after the call. A zero or
// negative single stop, or a null array, falls back to eight average widths.
TabStops MakeStops(DCObject* dc, const Realized& f, int count, const INT* stops, int origin) {
    TabStops t;
    t.origin = origin;
    if (count >= 2 && stops) {
        t.stops = stops;
        t.count = count;
    } else if (count == 1 && stops && stops[0] > 0) {
        t.interval = stops[0];
    } else {
        t.interval = 8 * LogicalX(dc->st, f.tm.tmAveCharWidth);
    }
    return t;
}

// A line laid out: the bytes to draw (tabs as spaces) and the logical advance of each.
struct Run {
    std::string bytes;
    std::vector<INT> dx;
    int width = 0;
};

// Logical advances of a string starting at logical x, tabs expanded when tabs is given.
Run LayOut(DCObject* dc, const Realized& f, const char* s, int n, int x, const TabStops* tabs) {
    Run run;
    std::vector<int> advances = Advances(dc, f, s, n);
    int device = 0, logical = 0;
    for (int i = 0; i < n; ++i) {
        int step;
        if (s[i] == '\t' && tabs) {
            // Stops are measured from the absolute position x + logical, not from the start of the
            // run. Past the last stop Next returns its argument, and the tab then takes the width
            // of a space.
            int next = tabs->Next(x + logical);
            step = next > x + logical ? next - (x + logical)
                                      : LogicalX(dc->st, f.widths[static_cast<BYTE>(' ')]);
            run.bytes.push_back(' ');
        } else {
            device += advances[i];
            // Each step is the difference of two converted running totals, so rounding errors do
            // not pile up. Three device pixels per character at two pixels per unit, rounding
            // down, give steps 1 and 2, total 3; converting each alone would give 2. Tabs leave
            // `device` alone, as their step is already logical.
            step = LogicalX(dc->st, device) - LogicalX(dc->st, device - advances[i]);
            run.bytes.push_back(s[i] == '\t' ? ' ' : s[i]);
        }
        run.dx.push_back(step);
        logical += step;
    }
    run.width = logical;
    return run;
}

// Draws a laid-out run at (x, y) with the given alignment in place of the DC's.
bool DrawRun(DCObject* dc, int x, int y, UINT align, UINT options, const RECT* rect, const Run& run) {
    UINT saved = dc->st.textAlign;
    // The caller has already worked out where the run starts, so the DC's own alignment must not
    // shift it again. It is put back whether or not the output succeeds.
    dc->st.textAlign = align;
    bool ok = OutputText(dc, x, y, options, rect, run.bytes.data(), static_cast<int>(run.bytes.size()),
                         run.dx.data());
    dc->st.textAlign = saved;
    return ok;
}

// Shared by the drawing and the measuring call. Measuring starts at 0 with tab origin 0, so the
// extent does not depend on any position. An empty string still yields the font height, with width
// 0.
LONG Tabbed(HDC hdc, const char* name, bool draw, int x, int y, LPCSTR s, int n, int count, const INT* stops,
            int origin) {
    // The caller's string need not be terminated, so a terminated copy is made for Str. Null text
    // or a negative count gives an empty copy, and the check below rejects the call.
    std::string text = s && n > 0 ? std::string(s, static_cast<size_t>(n)) : std::string();
    DCObject* dc = draw ? EnterDraw(hdc, name, x, y, Str{text.c_str()}, n, count, origin)
                        : Enter(hdc, name, Str{text.c_str()}, n, count);
    if (!dc || n < 0 || (n > 0 && !s)) return 0;
    std::shared_ptr<const Realized> f = FontOf(dc);
    if (!f) return 0;
    DCState& st = dc->st;
    bool useCp = draw && (st.textAlign & TA_UPDATECP);
    // With TA_UPDATECP the current position replaces x and y. Tab stops still count from `origin`:
    // at x 100 with origin 0 and interval 64, a leading tab advances 28, to 128.
    int startX = useCp ? st.cur.x : x;
    TabStops tabs = MakeStops(dc, *f, count, stops, draw ? origin : 0);
    Run run = LayOut(dc, *f, s, n, draw ? startX : 0, &tabs);
    int height = LogicalY(st, f->tm.tmHeight);
    if (draw) {
        if (dc->recorder) {
            ExtTextOutA(hdc, startX, useCp ? st.cur.y : y, 0, nullptr, run.bytes.data(),
                        static_cast<UINT>(run.bytes.size()), run.dx.data());
        } else if (Drawable(dc)) {
            // TA_CENTER includes the TA_RIGHT bit, so clearing it leaves left alignment while the
            // vertical bits stay. TA_UPDATECP is cleared too, because the position is moved below
            // by the run's full width.
            DrawRun(dc, startX, useCp ? st.cur.y : y,
                    st.textAlign & ~static_cast<UINT>(TA_UPDATECP | TA_CENTER), 0, nullptr, run);
        }
        if (useCp) st.cur.x += run.width;
    }
    // The width goes in the low word and the height in the high word, each cut to 16 bits.
    return MAKELONG(run.width, height);
}

// --- DrawText ----------------------------------------------------------------------------

struct Line {
    std::string text;
    int prefix = -1; // index of the character a '&' underlines, -1 for none
};

// Removes '&' prefixes; "&&" stands for '&'. The last prefixed character is underlined.
Line StripPrefixes(const std::string& s) {
    Line out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out.text.push_back('&');
                ++i;
                continue;
            }
            if (i + 1 < s.size()) out.prefix = static_cast<int>(out.text.size());
            continue;
        }
        out.text.push_back(s[i]);
    }
    return out;
}

// Measures, breaks and shortens the lines of one DrawText call. It keeps references to the DC and
// the font, so both must outlive it. Width and Lay both lay out from x 0, so the width used for
// breaking is the width drawn, and tab stops count from the line's left edge.
class Formatter {
  public:
    Formatter(DCObject* dc, const Realized& f, UINT format, int tabChars) : dc_(dc), f_(f), format_(format) {
        INT interval = tabChars * LogicalX(dc->st, f.tm.tmAveCharWidth);
        // The address of the local is fine here, since MakeStops copies a single stop. A tab width
        // of 0 characters ends up as the default of eight.
        tabs_ = MakeStops(dc, f, 1, &interval, 0);
    }

    int Width(const std::string& s) const {
        return LayOut(dc_, f_, s.data(), static_cast<int>(s.size()), 0, Tabs()).width;
    }
    Run Lay(const std::string& s) const {
        return LayOut(dc_, f_, s.data(), static_cast<int>(s.size()), 0, Tabs());
    }

    // Breaks a paragraph into lines no wider than `limit` at spaces; a word wider than the
    // limit keeps a line of its own (and is broken between characters for DT_EDITCONTROL).
    std::vector<Line> Wrap(const Line& para, int limit) const {
        static constexpr const char* kBlanks = " \t";
        constexpr size_t npos = std::string::npos;
        std::vector<Line> lines;
        const std::string& s = para.text;
        size_t start = 0;
        // The body runs at least once, so an empty paragraph still yields one empty line and keeps
        // its height.
        do {
            size_t fit = npos, pos = start;
            while (true) {
                size_t word = s.find_first_not_of(kBlanks, pos);
                if (word == npos) { // only blanks remain; they end the line
                    fit = s.size();
                    break;
                }
                size_t wordEnd = std::min(s.find_first_of(kBlanks, word), s.size());
                // The candidate includes the blanks between words but not those after the last
                // one. At 10 units a character and limit 70, "one two" of "one two three" fits
                // exactly, and "three" starts the next line.
                if (Width(s.substr(start, wordEnd - start)) > limit) break;
                fit = wordEnd;
                if (wordEnd == s.size()) break;
                pos = wordEnd;
            }
            // `fit` equals `start` for an empty paragraph too, which then passes through here with
            // `fit` still 0.
            if (fit == npos || fit == start) { // the first word alone is too wide
                size_t word = std::min(s.find_first_not_of(kBlanks, start), s.size());
                fit = std::min(s.find_first_of(kBlanks, word), s.size());
                if (format_ & DT_EDITCONTROL) {
                    // At least one character is taken, so the loop moves on even when the limit is
                    // zero or negative. At 10 units a character and limit 35, "abcdefgh" breaks
                    // into "abc", "def" and "gh".
                    size_t k = std::min(word + 1, fit);
                    while (k < fit && Width(s.substr(start, k + 1 - start)) <= limit)
                        ++k;
                    fit = k;
                }
            }
            lines.push_back(Piece(para, start, fit));
            // Blanks at a break are skipped, so they appear on neither line.
            start = s.find_first_not_of(kBlanks, fit);
        } while (start != npos && start < s.size());
        return lines;
    }

    // Shortens a line with "..." at its end, or in the path before its last component.
    void Ellipsis(Line& line, int limit) const {
        if (Width(line.text) <= limit) return;
        const std::string dots = "...";
        if (format_ & DT_PATH_ELLIPSIS) {
            size_t slash = line.text.find_last_of("\\/");
            if (slash != std::string::npos) {
                std::string last = line.text.substr(slash);
                // The head shrinks one character at a time, so the longest one that fits is kept.
                // At 10 units a character and limit 140, "C:\docs\file.txt" becomes
                // "C:...\file.txt".
                for (size_t k = slash; k-- > 0;) {
                    std::string candidate = line.text.substr(0, k) + dots + last;
                    if (Width(candidate) <= limit) {
                        line.text = candidate;
                        // An underline survives only in the kept head; in the removed part or the
                        // last component it is dropped.
                        line.prefix = line.prefix < static_cast<int>(k) ? line.prefix : -1;
                        return;
                    }
                }
                // When even the dots and last component are too wide, this text goes on to be cut
                // at its end as well.
                line.text = dots + last;
                line.prefix = -1;
                if (Width(line.text) <= limit) return;
            }
        }
        if (!(format_ & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))) return;
        std::string base = line.text;
        size_t k = base.size();
        // k can reach 0, which leaves just the dots, even if they are wider than the limit.
        while (k > 0 && Width(base.substr(0, k) + dots) > limit)
            --k;
        line.text = base.substr(0, k) + dots;
        if (line.prefix >= static_cast<int>(k)) line.prefix = -1;
    }

  private:
    const TabStops* Tabs() const { return (format_ & DT_EXPANDTABS) ? &tabs_ : nullptr; }
    // Trailing blanks are trimmed so they do not count in centring or right alignment. The prefix
    // is rebased to the piece: 10 in a piece starting at 8 becomes 2, and one outside the piece or
    // on a trimmed blank becomes -1.
    static Line Piece(const Line& para, size_t from, size_t to) {
        Line l;
        l.text = para.text.substr(from, to - from);
        while (!l.text.empty() && (l.text.back() == ' ' || l.text.back() == '\t'))
            l.text.pop_back();
        if (para.prefix >= static_cast<int>(from) && para.prefix < static_cast<int>(from + l.text.size()))
            l.prefix = para.prefix - static_cast<int>(from);
        return l;
    }

    DCObject* dc_;
    const Realized& f_;
    UINT format_;
    TabStops tabs_;
};

// CR LF, a lone CR and a lone LF each end a paragraph. "a\n" gives "a" and an empty one, so a
// final break adds a line, and an empty string gives one empty paragraph. With `single` the break
// characters stay in the text.
std::vector<std::string> Paragraphs(const std::string& s, bool single) {
    if (single) return {s};
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            out.push_back(cur);
            cur.clear();
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            continue;
        }
        cur.push_back(s[i]);
    }
    out.push_back(cur);
    return out;
}

// The one-pixel underline of a prefixed character, below the baseline.
void Underline(DCObject* dc, const Realized& f, int x0, int x1, int top, const RECT* clip) {
    Canvas canvas;
    if (!PrepareCanvas(dc, canvas)) return;
    canvas.rop2 = R2_COPYPEN - 1;
    // The mapping may mirror either axis, so the ends are ordered after conversion. The row is
    // counted in device pixels: top 20 with ascent 12 gives row 33.
    POINT a = ToDevice(dc->st, x0, top), b = ToDevice(dc->st, x1, top);
    int y = std::min(a.y, b.y) + f.tm.tmAscent + 1;
    Region r = Region::FromRect(std::min(a.x, b.x), y, std::max(a.x, b.x), y + 1);
    if (clip)
        r = r.Intersect(
            Region::FromRect(RectToDevice(dc->st, clip->left, clip->top, clip->right, clip->bottom)));
    canvas.Fill(r, SolidInk(PixelFor(dc, *canvas.surface, dc->st.textColor)));
}

} // namespace

LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR s, int n, int count, const INT* stops, int origin) {
    return Tabbed(hdc, "TabbedTextOut", true, x, y, s, n, count, stops, origin);
}

DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR s, int n, int count, const INT* stops) {
    return static_cast<DWORD>(Tabbed(hdc, "GetTabbedTextExtent", false, 0, 0, s, n, count, stops, 0));
}

int DrawTextA(HDC hdc, LPCSTR text, int n, LPRECT rc, UINT format) {
    // Any negative count means terminated text. Null text with a negative count is let through as
    // an empty string, which still has one line's height.
    if (text && n < 0) n = static_cast<int>(std::strlen(text));
    std::string s = text && n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    DCObject* dc = EnterDraw(hdc, "DrawText", Str{s.c_str()}, n, static_cast<const RECT*>(rc), Hex{format});
    if (!dc || !rc || (n > 0 && !text)) return 0;
    std::shared_ptr<const Realized> font = FontOf(dc);
    if (!font) return 0;
    const Realized& f = *font;
    const DCState& st = dc->st;
    // With DT_TABSTOP the second byte is the tab width in characters, not flags.
    int tabChars = 8;
    // The flags in this byte have to be cleared once the width is read: a width of 4 is 0x0400,
    // the same bit as DT_CALCRECT.
    if (format & DT_TABSTOP) {
        tabChars = static_cast<int>((format >> 8) & 0xFF);
        format &= ~0xFF00u;
    }
    Formatter fm(dc, f, format, tabChars);
    const bool single = (format & DT_SINGLELINE) != 0;
    const int limit = rc->right - rc->left;

    std::vector<Line> lines;
    for (const std::string& para : Paragraphs(s, single)) {
        // Prefixes go before wrapping, so '&' characters take up no width when lines are broken.
        Line stripped = (format & DT_NOPREFIX) ? Line{para, -1} : StripPrefixes(para);
        std::vector<Line> wrapped =
            (format & DT_WORDBREAK) && !single ? fm.Wrap(stripped, limit) : std::vector<Line>{stripped};
        for (Line& l : wrapped) {
            // Shortening comes before measuring, so DT_CALCRECT reports the width of the shortened
            // text.
            fm.Ellipsis(l, limit);
            lines.push_back(std::move(l));
        }
    }

    int lineHeight =
        LogicalY(st, f.tm.tmHeight + ((format & DT_EXTERNALLEADING) ? f.tm.tmExternalLeading : 0));
    // Logical y grows downwards on the device unless the mapping turns it round.
    int down = ((st.vpExt.cy < 0) != (st.winExt.cy < 0)) ? -1 : 1;
    int total = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    for (const Line& l : lines)
        widest = std::max(widest, fm.Width(l.text));

    // Only the right and bottom edges change, and nothing is drawn. With y growing upwards, top 0
    // and two lines of 16 give bottom -32, while the returned height stays 32.
    if (format & DT_CALCRECT) {
        rc->right = rc->left + widest;
        rc->bottom = rc->top + down * total;
        return total;
    }

    int y = rc->top;
    // A rectangle 40 high and a line of 16 give an offset of 12; a line taller than the rectangle
    // sticks out on both sides. DT_BOTTOM, tested next, wins if both flags are set.
    if (single && (format & DT_VCENTER))
        y = rc->top + down * ((std::abs(rc->bottom - rc->top) - lineHeight) / 2);
    if (single && (format & DT_BOTTOM)) y = rc->bottom - down * lineHeight;
    const int firstY = y;
    const bool clip = !(format & DT_NOCLIP);
    for (const Line& l : lines) {
        Run run = fm.Lay(l.text);
        int x = rc->left;
        // DT_CENTER wins over DT_RIGHT. A line wider than the rectangle gets a negative offset and
        // overhangs both edges.
        if (format & DT_CENTER)
            x = rc->left + (limit - run.width) / 2;
        else if (format & DT_RIGHT)
            x = rc->right - run.width;
        if (dc->recorder) {
            ExtTextOutA(hdc, x, y, clip ? ETO_CLIPPED : 0, clip ? rc : nullptr, run.bytes.data(),
                        static_cast<UINT>(run.bytes.size()), run.dx.data());
        } else if (Drawable(dc)) {
            if (!(format & DT_PREFIXONLY))
                DrawRun(dc, x, y, TA_LEFT | TA_TOP, clip ? ETO_CLIPPED : 0, clip ? rc : nullptr, run);
            if (l.prefix >= 0 && !(format & DT_HIDEPREFIX)) {
                int x0 = x, x1 = x;
                // Adds up advances until x0 and x1 are the edges of the marked character: with 7,
                // 8, 9 and prefix 1 they are x + 7 and x + 15.
                for (int i = 0; i <= l.prefix && i < static_cast<int>(run.dx.size()); ++i) {
                    x0 = x1;
                    x1 += run.dx[i];
                }
                Underline(dc, f, x0, x1, y, clip ? rc : nullptr);
            }
        }
        y += down * lineHeight;
    }
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return std::abs(firstY + down * lineHeight - rc->top);
    return total;
}

BOOL GrayStringA(HDC hdc, HBRUSH brush, GRAYSTRINGPROC proc, LPARAM data, int n, int x, int y, int w, int h) {
    DCObject* dc = EnterDraw(hdc, "GrayString", brush, x, y, w, h);
    if (!dc) return FALSE;
    const char* text = reinterpret_cast<const char*>(data);
    // Without a callback `data` is the text itself, and a count of 0 then means it is terminated.
    // A callback receives `data` and `n` as they came.
    if (!proc && (!text || n < 0)) return FALSE;
    if (!proc && n == 0) n = static_cast<int>(std::strlen(text));
    // Missing sizes come from the text in device units, matching the mask's pixels. Empty text
    // leaves w at 0, which succeeds below without drawing.
    if (w == 0 || h == 0) {
        std::shared_ptr<const Realized> f = FontOf(dc);
        if (!text || !f) return FALSE;
        int width = 0;
        for (int a : Advances(dc, *f, text, n))
            width += a;
        if (w == 0) w = width;
        if (h == 0) h = f->tm.tmHeight;
    }
    if (w <= 0 || h <= 0) return TRUE;
    // The text is drawn into a monochrome mask (black on white) on a DC with the same font.
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ oldBitmap = SelectObject(mem, mask);
    HGDIOBJ oldFont = SelectObject(mem, dc->st.font);
    PatBlt(mem, 0, 0, w, h, WHITENESS);
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    bool ok = proc ? proc(mem, data, n) != FALSE : TextOutA(mem, 0, 0, text, n) != FALSE;
    RegionBuilder marks;
    // Keeps pixels whose coordinates add up to an even number: columns 0, 2, 4 in row 0 and 1, 3,
    // 5 in row 1. The pattern is fixed to the mask's corner, not to the screen.
    for (int py = 0; ok && py < h; ++py)
        for (int px = 0; px < w; ++px)
            if (((px + py) & 1) == 0 && GetPixel(mem, px, py) == RGB(0, 0, 0)) marks.AddSpan(py, px, px + 1);
    // The old objects go back first, because a bitmap cannot be deleted properly while selected
    // into a DC. All cleanup comes before the returns below, so none of them leaks the mask or the
    // DC.
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteObject(mask);
    DeleteDC(mem);
    if (!ok || dc->recorder || !Drawable(dc)) return ok ? TRUE : FALSE;
    // Every other pixel of the text is painted with the brush: grey text whatever the device.
    Canvas canvas;
    if (!PrepareCanvas(dc, canvas)) return TRUE;
    canvas.rop2 = R2_COPYPEN - 1;
    Region shape = marks.Finish();
    // Only the corner is converted; the mask is already in device pixels and is moved, not scaled.
    POINT at = ToDevice(dc->st, x, y);
    shape.Offset(at.x, at.y);
    BrushObject* b = ObjectFrom<BrushObject>(brush);
    // A handle that yields no brush object paints in black. The shared pointer keeps the brush
    // data alive through the fill.
    std::shared_ptr<const BrushData> data2 = b ? b->data : SolidBrushData(RGB(0, 0, 0));
    canvas.Fill(shape, BrushInk(dc, *canvas.surface, data2.get()));
    return TRUE;
}
