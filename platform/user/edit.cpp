// The EDIT class: single- and multi-line text with a caret and a selection set by mouse and
// keyboard, typing that replaces the selection, the text limit, the modified flag, one level of
// undo, password, number, upper- and lower-case and read-only edits, word wrapping, scrolling
// and the clipboard keys; EN_ notifications in Windows' order (EN_UPDATE before the change is
// shown, EN_CHANGE after).
#include "controls.h"

#include "win32/kernel.h"
#include "win32/standin.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace standin::user {
namespace {

constexpr int kDefaultLimit = 32767;
constexpr int kDefaultTabUnits = 32; // dialog units between default tab stops

// One displayed line. `next` minus the end of the shown characters is what the line hides: a hard
// line break, or the blanks at a soft break.
struct Line {
    int start = 0;  // offset of the first character
    int length = 0; // characters shown, without the line break
    int next = 0;   // offset of the next line
};

// The whole state of one edit control. Offsets are byte offsets into `text`, and both selection
// ends stay within 0 and its length. `lines` and `format` are derived, so a change to text, font,
// margins, tabs or size has to go through Relayout before anything measures a position.
struct EditData : ControlData {
    std::string text;
    int anchor = 0, caret = 0; // the selection runs between them; the caret is the moving end
    // -1 stands for no limit, which EM_LIMITTEXT stores in a multi-line edit when given 0.
    int limit = kDefaultLimit;
    bool modified = false;
    // One level of undo: the text and selection before the last edit; typing runs group.
    bool canUndo = false;
    std::string undoText;
    int undoAnchor = 0, undoCaret = 0;
    // True while the last edit was typing and the selection has not been moved since. Replace then
    // keeps the older undo snapshot, so one undo takes back the whole run.
    bool typingRun = false;
    char password = 0;
    HFONT font = nullptr;
    int leftMargin = 1, rightMargin = 1;
    RECT format{};           // formatting rectangle (client coordinates)
    bool formatSet = false;  // EM_SETRECT fixed it
    int firstLine = 0;       // multi-line: the top visible line
    int xOffset = 0;         // pixels scrolled horizontally
    std::vector<int> tabs;   // pixels; empty: the default stops
    std::vector<Line> lines; // multi-line layout
    bool focused = false;
    bool tracking = false;
    bool caretShown = false;
};

EditData* DataOf(HWND h) {
    return ControlRecord<EditData>(h);
}

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}
bool Multi(HWND h) {
    return (Style(h) & ES_MULTILINE) != 0;
}
int Length(const EditData* d) {
    return static_cast<int>(d->text.size());
}
int SelStart(const EditData* d) {
    return std::min(d->anchor, d->caret);
}
int SelEnd(const EditData* d) {
    return std::max(d->anchor, d->caret);
}

void Notify(HWND h, WORD code) {
    NotifyParent(h, code);
}

// --- measuring ------------------------------------------------------------------------------

// A memory DC with the edit's font, for measuring.
class MeasureDC {
  public:
    // Selects the font for as long as the object lives. The destructor puts the old object back
    // before deleting the DC, because a font still selected into a DC cannot be deleted by its
    // owner.
    explicit MeasureDC(const EditData* d) : dc_(CreateCompatibleDC(nullptr)) {
        old_ = SelectObject(dc_, ControlFont(d->font));
    }
    ~MeasureDC() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    MeasureDC(const MeasureDC&) = delete;
    MeasureDC& operator=(const MeasureDC&) = delete;
    HDC get() const { return dc_; }

  private:
    HDC dc_;
    HGDIOBJ old_;
};

int LineHeight(const EditData* d) {
    return FontHeight(ControlFont(d->font));
}

// Gives the x of the next tab stop after x, measured from the line start. Several stops are
// searched in order, so they must ascend, and past the last a tab is one pixel wide. A single stop
// or the default repeats: with a unit of 8 the default is 32 * 8 / 4 = 64, so x = 70 goes to 128
// and x = 64 also to 128.
int TabWidth(const EditData* d, int x) {
    int unit = FontBaseUnits(ControlFont(d->font)).cx; // tab stops come in quarters of it
    if (d->tabs.size() > 1) {
        for (int t : d->tabs)
            if (t > x) return t;
        return x + 1;
    }
    int every = d->tabs.empty() ? kDefaultTabUnits * unit / 4 : d->tabs[0];
    every = std::max(1, every);
    return (x / every + 1) * every;
}

// The text as shown: password characters instead of the text.
std::string Shown(const EditData* d, int start, int length) {
    // The mask has one character per byte of text, so offsets into the shown string and into
    // `text` stay interchangeable.
    if (d->password) return std::string(static_cast<size_t>(length), d->password);
    return d->text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

// x of each character boundary of a piece of one line, from 0 (size length + 1).
std::vector<int> Positions(const EditData* d, HDC dc, int start, int length) {
    std::string s = Shown(d, start, length);
    // Entry 0 is the left edge and entry k the right edge of character k - 1, so even an empty
    // piece has one entry and back() in TextWidth is valid.
    std::vector<int> x(s.size() + 1, 0);
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\t') {
            x[i + 1] = TabWidth(d, x[i]);
            ++i;
            continue;
        }
        // Text between tabs is measured as one run. GetTextExtentExPointA returns extents counted
        // from the start of the run, so x[i] is added to turn them into positions on the line.
        size_t j = i;
        while (j < s.size() && s[j] != '\t')
            ++j;
        std::vector<int> dx(j - i);
        SIZE size{};
        GetTextExtentExPointA(dc, s.c_str() + i, static_cast<int>(j - i), INT_MAX, nullptr, dx.data(), &size);
        for (size_t k = i; k < j; ++k)
            x[k + 1] = x[i] + dx[k - i];
        i = j;
    }
    return x;
}

int TextWidth(const EditData* d, HDC dc, int start, int length) {
    return Positions(d, dc, start, length).back();
}

// Derives the text rectangle from the client area and margins, unless EM_SETRECT has fixed it. The
// result is the wrapping width, the clip and the origin for all positions.
void ComputeFormat(HWND h, EditData* d) {
    if (d->formatSet) return;
    RECT r;
    GetClientRect(h, &r);
    r.left += d->leftMargin;
    r.right -= d->rightMargin;
    if (!Multi(h)) {
        // A single line sits in the middle of a control taller than the text.
        int lh = LineHeight(d);
        // With a client height of 20 and a line height of 16 the text starts at y = 2, or at 1 if
        // the control has a plain border. A control lower than its text starts at 0 and cuts the
        // bottom.
        int top = std::max(0, (r.bottom - lh) / 2);
        if ((Style(h) & WS_BORDER) && !(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
            top = std::min(top, 1);
        r.top = top;
        r.bottom = top + lh;
    }
    // Margins wider than the control would give a negative width; this makes it zero.
    if (r.right < r.left) r.right = r.left;
    d->format = r;
}

// Multi-line layout: hard breaks at "\r\n" (or a lone '\n'), and without ES_AUTOHSCROLL soft
// breaks at the last blank that fits the width.
void Layout(HWND h, EditData* d) {
    // Rebuilds `lines` from scratch. At least one entry results even for empty text, and LineOf,
    // PosOf and KeyDown index the vector relying on that.
    d->lines.clear();
    if (!Multi(h)) {
        d->lines.push_back(Line{0, Length(d), Length(d)});
        return;
    }
    bool wrap = !(Style(h) & ES_AUTOHSCROLL);
    int width = d->format.right - d->format.left;
    MeasureDC mdc(d);
    int at = 0, n = Length(d);
    for (;;) {
        int end = at;
        while (end < n && d->text[static_cast<size_t>(end)] != '\r' &&
               d->text[static_cast<size_t>(end)] != '\n')
            ++end;
        int breakLen = 0;
        // A "\r\n" pair counts as one break of two characters, a lone '\r' or '\n' as one of a
        // single character. For "ab\r\ncd" the lines become {0, 2, 4} and {4, 2, 6}.
        if (end < n)
            breakLen = (d->text[static_cast<size_t>(end)] == '\r' && end + 1 < n &&
                        d->text[static_cast<size_t>(end) + 1] == '\n')
                           ? 2
                           : 1;
        int start = at;
        if (wrap && width > 0) {
            // Cuts one displayed line at a time off the front of the paragraph. The rest is
            // measured again from its new start, because tab stops depend on the distance from the
            // line's left edge.
            while (start < end) {
                std::vector<int> x = Positions(d, mdc.get(), start, end - start);
                int fit = 0;
                while (fit < end - start && x[static_cast<size_t>(fit) + 1] <= width)
                    ++fit;
                if (fit == end - start) break;
                int cut = start + fit;
                // If "hello world" has room for 8 characters, the search runs back from offset 8
                // to the blank at 5. The cut is then 6, giving {0, 5, 6} and leaving "world" for
                // the next line.
                int blank = cut;
                while (blank > start && d->text[static_cast<size_t>(blank)] != ' ')
                    --blank;
                if (blank > start)
                    cut = blank + 1; // the blank stays at the end of the line
                else
                    cut = std::max(cut, start + 1);
                int shown = cut - start;
                while (shown > 0 && d->text[static_cast<size_t>(start + shown - 1)] == ' ')
                    --shown;
                d->lines.push_back(Line{start, shown, cut});
                start = cut;
            }
        }
        d->lines.push_back(Line{start, end - start, end + breakLen});
        if (end >= n) break;
        at = end + breakLen;
        // Text ending in a line break gets one more empty line, so the caret has somewhere to
        // stand after the final Return.
        if (at >= n) {
            d->lines.push_back(Line{n, 0, n});
            break;
        }
    }
}

// Searches from the end for the last line starting at or before the offset. An offset at a soft
// break therefore belongs to the lower line, and the end of text after a final line break belongs
// to the empty last line.
int LineOf(const EditData* d, int offset) {
    for (int i = static_cast<int>(d->lines.size()) - 1; i >= 0; --i)
        if (d->lines[static_cast<size_t>(i)].start <= offset) return i;
    return 0;
}

int VisibleLines(const EditData* d) {
    // Whole lines only, and at least one, so paging moves even in a control lower than a line.
    return std::max(1, (d->format.bottom - d->format.top) / std::max(1, LineHeight(d)));
}

// Client position of a character boundary.
POINT PosOf(HWND h, const EditData* d, int offset) {
    // Combines the position within the line, the alignment shift and both scroll offsets. The
    // result can lie outside the formatting rectangle, and ScrollToCaret uses that to see how far
    // to scroll.
    MeasureDC mdc(d);
    int li = LineOf(d, offset);
    const Line& l = d->lines[static_cast<size_t>(li)];
    // An offset in the blanks hidden at a soft break, or inside a line break, is shown at the end
    // of the visible text.
    int col = std::clamp(offset - l.start, 0, l.length);
    int x = Positions(d, mdc.get(), l.start, l.length)[static_cast<size_t>(col)];
    int lineWidth = TextWidth(d, mdc.get(), l.start, l.length);
    int width = d->format.right - d->format.left;
    DWORD align = Style(h) & (ES_CENTER | ES_RIGHT);
    int shift = 0;
    if (align == ES_CENTER) shift = std::max(0, (width - lineWidth) / 2);
    if (align == ES_RIGHT) shift = std::max(0, width - lineWidth);
    int y = d->format.top + (li - d->firstLine) * LineHeight(d);
    return POINT{d->format.left + shift + x - d->xOffset, y};
}

// The character boundary nearest a client point.
int OffsetAt(HWND h, const EditData* d, POINT p) {
    // Turns the height into a line and then takes the nearest boundary on it; points beyond the
    // text end up on the first or last line.
    int li = d->firstLine + (p.y - d->format.top) / std::max(1, LineHeight(d));
    // Integer division rounds toward zero, so a point a few pixels above the top would still give
    // the first visible line. Naming the line above it lets a drag past the top edge select and
    // scroll upward.
    if (p.y < d->format.top) li = d->firstLine - 1;
    li = std::clamp(li, 0, static_cast<int>(d->lines.size()) - 1);
    const Line& l = d->lines[static_cast<size_t>(li)];
    MeasureDC mdc(d);
    std::vector<int> x = Positions(d, mdc.get(), l.start, l.length);
    // The start of the line as drawn already includes alignment and scrolling, so the difference
    // can be compared directly with Positions.
    int x0 = PosOf(h, d, l.start).x;
    int want = p.x - x0;
    int best = 0;
    for (int k = 0; k <= l.length; ++k)
        if (std::abs(x[static_cast<size_t>(k)] - want) < std::abs(x[static_cast<size_t>(best)] - want))
            best = k;
    return l.start + best;
}

// --- caret and scrolling --------------------------------------------------------------------

void PlaceCaret(HWND h, EditData* d) {
    // The caret belongs to the window with the focus, so an unfocused edit must not move it.
    if (!d->focused) return;
    POINT p = PosOf(h, d, d->caret);
    SetCaretPos(p.x, p.y);
}

// A multi-line edit keeps the scroll bars it was made with, disabled while there is nothing to
// scroll, as Windows' edit does.
void UpdateScrollBars(HWND h, EditData* d) {
    DWORD style = Style(h);
    if (!Multi(h)) return;
    if (style & WS_VSCROLL) {
        // The range counts lines from 0 and the page is the number of visible ones, so the thumb
        // size shows the visible share. SIF_DISABLENOSCROLL greys the bar where it would otherwise
        // be hidden.
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                      0,
                      static_cast<int>(d->lines.size()) - 1,
                      static_cast<UINT>(VisibleLines(d)),
                      d->firstLine,
                      0};
        SetScrollInfo(h, SB_VERT, &si, TRUE);
    }
    if (style & WS_HSCROLL) {
        MeasureDC mdc(d);
        int widest = 0;
        // Measures every line on each call, so the cost grows with the whole text and not just
        // with the part in view.
        for (const Line& l : d->lines)
            widest = std::max(widest, TextWidth(d, mdc.get(), l.start, l.length));
        int width = d->format.right - d->format.left;
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                      0,
                      std::max(widest, width),
                      static_cast<UINT>(std::max(1, width)),
                      d->xOffset,
                      0};
        SetScrollInfo(h, SB_HORZ, &si, TRUE);
    }
}

// Scrolls so that the caret shows; returns true when anything moved.
bool ScrollToCaret(HWND h, EditData* d) {
    // Scrolls vertically by the least number of lines that shows the caret's line, then
    // horizontally from the caret's pixel position. The caret is placed again even if nothing
    // scrolled, because the text may have changed under it.
    bool moved = false;
    int li = LineOf(d, d->caret);
    if (Multi(h)) {
        int visible = VisibleLines(d);
        int first = d->firstLine;
        if (li < first) first = li;
        if (li >= first + visible) first = li - visible + 1;
        if (first != d->firstLine) {
            d->firstLine = first;
            moved = true;
        }
    }
    int width = d->format.right - d->format.left;
    POINT p = PosOf(h, d, d->caret);
    int rel = p.x - d->format.left;
    // Scrolling by an extra third of the width keeps the view from moving at each typed character.
    // With a width of 90 and the caret at 100 the offset grows by 100 - 90 + 30 = 40, and the
    // caret lands at 60.
    int step = std::max(width / 3, 1);
    if (rel < 0) {
        // Going left, a single line also takes the extra third while a multi-line edit moves just
        // far enough. The offset stops at 0.
        d->xOffset = std::max(0, d->xOffset + rel - (Multi(h) ? 0 : step));
        moved = true;
    } else if (rel >= width && width > 0) {
        d->xOffset += rel - width + step;
        moved = true;
    }
    if (moved) {
        InvalidateRect(h, nullptr, TRUE);
        UpdateScrollBars(h, d);
    }
    PlaceCaret(h, d);
    return moved;
}

void Redraw(HWND h, EditData* d) {
    InvalidateRect(h, nullptr, TRUE);
    PlaceCaret(h, d);
}

void Relayout(HWND h, EditData* d) {
    // The order matters: Layout wraps to the width that ComputeFormat sets, the top line can be
    // clamped once the new line count is known, and the scroll bars report both.
    ComputeFormat(h, d);
    Layout(h, d);
    d->firstLine = std::clamp(d->firstLine, 0, std::max(0, static_cast<int>(d->lines.size()) - 1));
    UpdateScrollBars(h, d);
}

// --- editing --------------------------------------------------------------------------------

void SaveUndo(EditData* d) {
    // Copies the whole text, so it must run before the edit changes it. An earlier snapshot is
    // lost.
    d->undoText = d->text;
    d->undoAnchor = d->anchor;
    d->undoCaret = d->caret;
    d->canUndo = true;
}

// Input as the edit's style takes it: cases changed, line breaks of a single line cut.
std::string Filter(HWND h, const std::string& in) {
    DWORD style = Style(h);
    std::string s = in;
    if (!(style & ES_MULTILINE)) {
        // Keeps what comes before the first break, so pasting "one\r\ntwo" into a single line
        // inserts "one".
        size_t cut = s.find_first_of("\r\n");
        if (cut != std::string::npos) s.resize(cut);
    }
    if (!s.empty() && (style & ES_UPPERCASE)) CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
    if (!s.empty() && (style & ES_LOWERCASE)) CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// Replaces the selection; false when nothing could be inserted. `user` marks typing, pasting
// and the like (they honour ES_AUTOHSCROLL's width limit and count as modifications).
bool Replace(HWND h, EditData* d, const std::string& input, bool undoable, bool user, bool typing) {
    // The path by which typing, deleting, pasting and EM_REPLACESEL change the text. All checks
    // come before the first change to the record, so a false result leaves text, selection and
    // undo as they were. Filtering comes first because the limit applies to what would really go
    // in.
    std::string s = Filter(h, input);
    int start = SelStart(d), end = SelEnd(d);
    // A multiline edit limited with 0 holds -1: no limit short of memory.
    int limit = d->limit < 0 ? INT_MAX : d->limit;
    // The selected characters are about to go, so their space counts as free. With a limit of 10,
    // a length of 8 and 3 selected, room is 10 - 5 = 5. It can be negative, as SetText does not
    // apply the limit; nothing is inserted then.
    int room = limit - (Length(d) - (end - start));
    bool truncated = false;
    if (static_cast<int>(s.size()) > std::max(0, room)) {
        s.resize(static_cast<size_t>(std::max(0, room)));
        truncated = true;
    }
    // Nothing to insert and nothing to delete. With a selection the function goes on even for
    // empty input, which is how Delete, Backspace, cut and clear work.
    if (s.empty() && start == end) {
        if (truncated) Notify(h, EN_MAXTEXT);
        return false;
    }
    std::string next =
        d->text.substr(0, static_cast<size_t>(start)) + s + d->text.substr(static_cast<size_t>(end));
    // A single line without ES_AUTOHSCROLL takes no more than fits.
    if (user && !Multi(h) && !(Style(h) & ES_AUTOHSCROLL) && !s.empty()) {
        // A throwaway record holding the candidate text lets TextWidth measure it with the same
        // tabs and password character before the real one is touched. If it is too wide, the whole
        // input is refused, not shortened.
        EditData probe;
        probe.text = next;
        probe.font = d->font;
        probe.password = d->password;
        probe.tabs = d->tabs;
        MeasureDC mdc(d);
        if (TextWidth(&probe, mdc.get(), 0, static_cast<int>(next.size())) >
            d->format.right - d->format.left) {
            Notify(h, EN_MAXTEXT);
            return false;
        }
    }
    if (!AllocationAllowed(next.size())) {
        Notify(h, EN_ERRSPACE);
        return false;
    }
    // The snapshot is skipped while a typing run continues, so it still holds the text from before
    // the run. Any other undoable edit takes a new one.
    if (undoable && !(typing && d->typingRun)) SaveUndo(d);
    d->typingRun = typing;
    d->text = std::move(next);
    // The selection collapses behind the inserted text. This has to precede Relayout and
    // ScrollToCaret, which need offsets valid in the new text.
    d->anchor = d->caret = start + static_cast<int>(s.size());
    if (user) d->modified = true;
    Relayout(h, d);
    // The parent hears EN_UPDATE with text and layout already new but before scrolling and
    // repainting, and EN_CHANGE after them. EN_MAXTEXT comes last if part of the input was cut.
    Notify(h, EN_UPDATE);
    ScrollToCaret(h, d);
    Redraw(h, d);
    Notify(h, EN_CHANGE);
    if (truncated) Notify(h, EN_MAXTEXT);
    return true;
}

// Clamps both ends, so callers may pass offsets beyond the text. It does not scroll; callers that
// want the caret in view call ScrollToCaret afterwards.
void SetSel(HWND h, EditData* d, int anchor, int caret) {
    anchor = std::clamp(anchor, 0, Length(d));
    caret = std::clamp(caret, 0, Length(d));
    // Never between the two characters of a line break.
    auto fix = [d](int& v) {
        // In "ab\r\ncd" offset 3 becomes 2, before the '\r'. Otherwise an insertion could split
        // the pair.
        if (v > 0 && v < Length(d) && d->text[static_cast<size_t>(v)] == '\n' &&
            d->text[static_cast<size_t>(v) - 1] == '\r')
            --v;
    };
    fix(anchor);
    fix(caret);
    if (anchor == d->anchor && caret == d->caret) return;
    d->anchor = anchor;
    d->caret = caret;
    // Moving the caret ends the typing run, so the next typed character starts a new undo step. An
    // unchanged selection returns above and leaves the run going.
    d->typingRun = false;
    Redraw(h, d);
}

void Copy(HWND h, EditData* d) {
    // A password edit gives nothing to the clipboard, and without a selection the clipboard keeps
    // what it has.
    if (d->password || SelStart(d) == SelEnd(d)) return;
    std::string s =
        d->text.substr(static_cast<size_t>(SelStart(d)), static_cast<size_t>(SelEnd(d) - SelStart(d)));
    if (!OpenClipboard(h)) return;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
    if (mem) {
        std::memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
        GlobalUnlock(mem);
        // Once SetClipboardData succeeds the system owns the memory and it must not be freed here;
        // on failure it is still ours.
        if (!SetClipboardData(CF_TEXT, mem)) GlobalFree(mem);
    }
    CloseClipboard();
}

std::string ClipboardText(HWND h) {
    std::string s;
    if (!OpenClipboard(h)) return s;
    HANDLE mem = GetClipboardData(CF_TEXT);
    if (mem) {
        const char* p = static_cast<const char*>(GlobalLock(mem));
        // The search for the terminator is bounded by the block's size, so a block without one is
        // not read past its end.
        if (p) s.assign(p, strnlen(p, GlobalSize(mem)));
        GlobalUnlock(mem);
    }
    CloseClipboard();
    return s;
}

bool ReadOnly(HWND h) {
    return (Style(h) & ES_READONLY) != 0;
}

void Undo(HWND h, EditData* d) {
    if (!d->canUndo) return;
    // Swapping instead of copying leaves the undone state as the new snapshot, so a second undo
    // brings the edit back. For that reason canUndo stays true.
    std::swap(d->text, d->undoText);
    std::swap(d->anchor, d->undoAnchor);
    std::swap(d->caret, d->undoCaret);
    d->typingRun = false;
    d->modified = true;
    Relayout(h, d);
    Notify(h, EN_UPDATE);
    ScrollToCaret(h, d);
    Redraw(h, d);
    Notify(h, EN_CHANGE);
}

// --- keyboard -------------------------------------------------------------------------------

int WordLeft(const EditData* d, int at) {
    // Skips blanks and punctuation first and then the word before them: in "foo bar" offset 7 goes
    // to 4, and 4 goes to 0.
    while (at > 0 && !IsWordChar(d->text[static_cast<size_t>(at) - 1]))
        --at;
    while (at > 0 && IsWordChar(d->text[static_cast<size_t>(at) - 1]))
        --at;
    return at;
}
int WordRight(const EditData* d, int at) {
    int n = Length(d);
    // Leaves the current word and then the gap behind it, landing on the start of the next word:
    // in "foo bar" offset 0 goes to 4.
    while (at < n && IsWordChar(d->text[static_cast<size_t>(at)]))
        ++at;
    while (at < n && !IsWordChar(d->text[static_cast<size_t>(at)]))
        ++at;
    return at;
}

// One character left or right, over a line break as one step.
int StepLeft(const EditData* d, int at) {
    // In "ab\r\ncd" offset 4 goes to 2, so Backspace at the start of a line removes both
    // characters of the break.
    if (at >= 2 && d->text.compare(static_cast<size_t>(at) - 2, 2, "\r\n") == 0) return at - 2;
    return std::max(0, at - 1);
}
int StepRight(const EditData* d, int at) {
    if (at + 2 <= Length(d) && d->text.compare(static_cast<size_t>(at), 2, "\r\n") == 0) return at + 2;
    return std::min(Length(d), at + 1);
}

int LineMove(HWND h, EditData* d, int at, int delta) {
    int li = LineOf(d, at);
    int target = std::clamp(li + delta, 0, static_cast<int>(d->lines.size()) - 1);
    if (target == li) return delta < 0 ? (li == 0 ? at : at) : at;
    // Keeps the pixel column, not the character count, which matters with proportional fonts. The
    // column is taken anew from the current position at each move, so passing through a short line
    // loses the old one.
    int x = PosOf(h, d, at).x;
    POINT p{x, d->format.top + (target - d->firstLine) * LineHeight(d)};
    return OffsetAt(h, d, p);
}

// Movement keys compute a target in `to` and share the code at the end, while the editing keys act
// and return. Ignored keys return as well and leave selection and scrolling alone.
void KeyDown(HWND h, EditData* d, UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    int to = -1;
    const Line* line = &d->lines[static_cast<size_t>(LineOf(d, d->caret))];
    switch (vk) {
    case VK_LEFT:
        // Ctrl moves by words. Without Shift an existing selection collapses to its edge instead
        // of moving: with 2 to 5 selected, Left goes to 2 and not to 1.
        to = ctrl                                ? WordLeft(d, d->caret)
             : (!shift && d->anchor != d->caret) ? SelStart(d)
                                                 : StepLeft(d, d->caret);
        break;
    case VK_RIGHT:
        to = ctrl                                ? WordRight(d, d->caret)
             : (!shift && d->anchor != d->caret) ? SelEnd(d)
                                                 : StepRight(d, d->caret);
        break;
    case VK_HOME:
        to = ctrl || !Multi(h) ? 0 : line->start;
        break;
    case VK_END:
        to = ctrl || !Multi(h) ? Length(d) : line->start + line->length;
        break;
    case VK_UP:
        if (!Multi(h)) {
            to = StepLeft(d, d->caret);
            break;
        }
        to = LineMove(h, d, d->caret, -1);
        break;
    case VK_DOWN:
        if (!Multi(h)) {
            to = StepRight(d, d->caret);
            break;
        }
        to = LineMove(h, d, d->caret, 1);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (!Multi(h)) return;
        to = LineMove(h, d, d->caret, vk == VK_PRIOR ? -VisibleLines(d) : VisibleLines(d));
        break;
    case VK_DELETE:
        // Sent before the read-only test because the WM_CUT handler does its own, and it refuses
        // password edits too.
        if (shift) {
            SendMessageA(h, WM_CUT, 0, 0);
            return;
        }
        if (ReadOnly(h)) return;
        // With no selection, the character or line break after the caret is selected first and
        // Replace deletes it. At the end of the text the selection stays empty and Replace does
        // nothing.
        if (d->anchor == d->caret) d->caret = StepRight(d, d->caret);
        Replace(h, d, "", true, true, false);
        return;
    case VK_INSERT:
        if (ctrl) SendMessageA(h, WM_COPY, 0, 0);
        if (shift) SendMessageA(h, WM_PASTE, 0, 0);
        return;
    default:
        return;
    }
    // With Shift the anchor stays and the selection stretches to the target; without it both ends
    // move there.
    SetSel(h, d, shift ? d->anchor : to, to);
    ScrollToCaret(h, d);
}

void Char(HWND h, EditData* d, unsigned char ch) {
    DWORD style = Style(h);
    // The clipboard and undo codes come before the read-only test, so copying works in a read-only
    // edit.
    switch (ch) {
    case 0x03: // Ctrl+C
        SendMessageA(h, WM_COPY, 0, 0);
        return;
    case 0x16: // Ctrl+V
        SendMessageA(h, WM_PASTE, 0, 0);
        return;
    case 0x18: // Ctrl+X
        SendMessageA(h, WM_CUT, 0, 0);
        return;
    case 0x1A: // Ctrl+Z
        SendMessageA(h, WM_UNDO, 0, 0);
        return;
    default:
        break;
    }
    if (ReadOnly(h)) {
        MessageBeep(static_cast<UINT>(-1));
        return;
    }
    if (ch == '\b') {
        if (d->anchor == d->caret) {
            if (d->caret == 0) return;
            // Sets the caret directly instead of through SetSel, which would end the typing run.
            // Backspaces therefore share an undo step with the typing around them.
            d->caret = StepLeft(d, d->caret);
        }
        Replace(h, d, "", true, true, true);
        return;
    }
    if (ch == '\r' || ch == '\n') {
        if (!Multi(h)) return;
        // Either code is stored as the full "\r\n" pair, the form that StepLeft, StepRight and
        // SetSel treat as one break.
        Replace(h, d, "\r\n", true, true, true);
        return;
    }
    if (ch == '\t' && !Multi(h)) return;
    if (ch < ' ' && ch != '\t') return;
    // Applies to typed characters; Replace has no such test, so pasted text is not checked for
    // digits. `ch` is unsigned, which isdigit needs for bytes above 127.
    if ((style & ES_NUMBER) && !std::isdigit(ch)) {
        MessageBeep(static_cast<UINT>(-1));
        return;
    }
    Replace(h, d, std::string(1, static_cast<char>(ch)), true, true, true);
}

// --- painting -------------------------------------------------------------------------------

void Paint(HWND h, EditData* d, HDC dc) {
    RECT client;
    GetClientRect(h, &client);
    bool enabled = IsWindowEnabled(h) != 0;
    // Disabled and read-only edits ask for their colours with the message for static controls, so
    // they take on the look of a label.
    UINT colourMsg = (!enabled || ReadOnly(h)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH back = ControlBrush(h, dc, colourMsg);
    FillRect(dc, &client, back);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(d->font));
    // Read after ControlBrush has had the DC, so a text colour set on it in answer to the colour
    // message is used. A disabled edit overrides it with grey.
    COLORREF normal = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HRGN clip = CreateRectRgn(d->format.left, d->format.top, d->format.right, d->format.bottom);
    if (!Multi(h)) {
        DeleteObject(clip);
        // A single line clips at the sides but uses the full client height, so a font taller than
        // the rectangle is not cut at the rectangle's edge.
        clip = CreateRectRgn(d->format.left, 0, d->format.right, client.bottom);
    }
    // RGN_AND narrows the clip the DC already has. The DC keeps its own copy, so the region can be
    // deleted at once.
    ExtSelectClipRgn(dc, clip, RGN_AND);
    DeleteObject(clip);
    bool showSel = (d->focused || (Style(h) & ES_NOHIDESEL)) && d->anchor != d->caret;
    int lh = LineHeight(d);
    for (int li = d->firstLine; li < static_cast<int>(d->lines.size()); ++li) {
        const Line& l = d->lines[static_cast<size_t>(li)];
        POINT at = PosOf(h, d, l.start);
        if (at.y >= d->format.bottom && Multi(h)) break;
        std::vector<int> x = Positions(d, dc, l.start, l.length);
        std::string s = Shown(d, l.start, l.length);
        // Set again for each line, because drawing the selection on the line before leaves the
        // highlight colour in the DC.
        SetTextColor(dc, normal);
        std::vector<int> tabs = d->tabs;
        // A single stop is repeated across the line by TabbedTextOutA, which matches the default
        // stops TabWidth computes. Passing at.x as the origin counts the stops from the line
        // start, as Positions does.
        if (tabs.empty()) tabs.push_back(TabWidth(d, 0));
        TabbedTextOutA(dc, at.x, at.y, s.c_str(), static_cast<int>(s.size()), static_cast<int>(tabs.size()),
                       tabs.data(), at.x);
        if (!showSel) continue;
        // Cuts the selection down to this line. With 3 to 12 selected, a line starting at 6 with 5
        // characters gets a = 0 and b = 5.
        int a = std::clamp(SelStart(d) - l.start, 0, l.length),
            b = std::clamp(SelEnd(d) - l.start, 0, l.length);
        if (a >= b) continue;
        RECT sel{at.x + x[static_cast<size_t>(a)], at.y, at.x + x[static_cast<size_t>(b)], at.y + lh};
        FillSolid(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        // Redraws the selected characters one by one over the highlight, at the measured
        // positions, so they cover the text drawn above. A tab shows as highlight alone.
        for (int k = a; k < b; ++k) {
            char c = s[static_cast<size_t>(k)];
            if (c != '\t') TextOutA(dc, at.x + x[static_cast<size_t>(k)], at.y, &c, 1);
        }
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// --- messages -------------------------------------------------------------------------------

LRESULT LineMessage(HWND h, EditData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    int count = static_cast<int>(d->lines.size());
    switch (msg) {
    case EM_GETLINECOUNT:
        return Multi(h) ? count : 1;
    case EM_LINEINDEX: {
        int li = static_cast<int>(static_cast<INT_PTR>(wParam));
        // -1 means the line with the caret.
        if (li == -1) li = LineOf(d, d->caret);
        if (li < 0 || li >= count) return -1;
        return d->lines[static_cast<size_t>(li)].start;
    }
    case EM_LINEFROMCHAR: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        // With a selection, -1 means the line where the selection starts, whichever end the caret
        // is at.
        if (at == -1) at = d->anchor != d->caret ? SelStart(d) : d->caret;
        return LineOf(d, std::clamp(at, 0, Length(d)));
    }
    case EM_LINELENGTH: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at == -1) {
            // The characters of the selected lines that are not selected.
            const Line& first = d->lines[static_cast<size_t>(LineOf(d, SelStart(d)))];
            const Line& last = d->lines[static_cast<size_t>(LineOf(d, SelEnd(d)))];
            // With 2 to 5 selected in the single line "hello world" this gives 2 + (11 - 5) = 8.
            return (SelStart(d) - first.start) + (last.start + last.length - SelEnd(d));
        }
        if (at < 0 || at > Length(d)) return 0;
        return d->lines[static_cast<size_t>(LineOf(d, at))].length;
    }
    case EM_GETLINE: {
        int li = Multi(h) ? static_cast<int>(wParam) : 0;
        if (li < 0 || li >= count || !lParam) return 0;
        const Line& l = d->lines[static_cast<size_t>(li)];
        char* out = reinterpret_cast<char*>(lParam);
        // The caller puts the buffer's size into its first two bytes, low byte first. It must be
        // read before the text is copied over it. The terminator is added only if there is room
        // left, so callers must go by the returned length.
        WORD room =
            static_cast<WORD>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        int n = std::min<int>(room, l.length);
        std::memcpy(out, d->text.data() + l.start, static_cast<size_t>(n));
        if (n < room) out[n] = 0;
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        if (Multi(h)) return d->firstLine;
        // In a single line the answer is the first visible character instead, found from the left
        // edge of the text.
        return OffsetAt(h, d, POINT{d->format.left, d->format.top});
    default:
        return 0;
    }
}

// Moves the view by lines and pixels and leaves the caret's offset alone, so the caret may scroll
// out of sight. The top line stops at the first and last line and the horizontal offset at 0.
void ScrollLines(HWND h, EditData* d, int lines, int pixels) {
    int first = std::clamp(d->firstLine + lines, 0, std::max(0, static_cast<int>(d->lines.size()) - 1));
    int x = std::max(0, d->xOffset + pixels);
    if (first == d->firstLine && x == d->xOffset) return;
    d->firstLine = first;
    d->xOffset = x;
    UpdateScrollBars(h, d);
    Redraw(h, d);
}

LRESULT ScrollMessage(HWND h, EditData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    int avg = FontBaseUnits(ControlFont(d->font)).cx;
    switch (msg) {
    case EM_LINESCROLL:
        if (!Multi(h)) return FALSE;
        // wParam counts characters across, converted to pixels with the font's base width; lParam
        // counts lines.
        ScrollLines(h, d, static_cast<int>(lParam), static_cast<int>(static_cast<INT_PTR>(wParam)) * avg);
        return TRUE;
    case EM_SCROLL: {
        if (!Multi(h)) return FALSE;
        int before = d->firstLine, page = VisibleLines(d);
        int delta = wParam == SB_LINEUP     ? -1
                    : wParam == SB_LINEDOWN ? 1
                    : wParam == SB_PAGEUP   ? -page
                    : wParam == SB_PAGEDOWN ? page
                                            : 0;
        ScrollLines(h, d, delta, 0);
        return MAKELONG(static_cast<WORD>(d->firstLine - before), TRUE);
    }
    case EM_SCROLLCARET:
        ScrollToCaret(h, d);
        return TRUE;
    case WM_VSCROLL: {
        WORD code = LOWORD(wParam);
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
            // The thumb position is absolute, while ScrollLines takes a distance.
            ScrollLines(h, d, static_cast<short>(HIWORD(wParam)) - d->firstLine, 0);
        } else if (code == SB_TOP || code == SB_BOTTOM) {
            // For SB_BOTTOM the whole line count is passed as the distance, and ScrollLines cuts
            // it to the last line.
            ScrollLines(h, d, code == SB_TOP ? -d->firstLine : static_cast<int>(d->lines.size()), 0);
        } else if (code != SB_ENDSCROLL) {
            // The remaining codes have the same values for EM_SCROLL, so its handling of line and
            // page steps is reused.
            ScrollMessage(h, d, EM_SCROLL, code, 0);
        }
        // The parent is not told while the thumb is being dragged, but when it is released, and
        // not at all for the closing SB_ENDSCROLL.
        if (code != SB_ENDSCROLL && code != SB_THUMBTRACK) Notify(h, EN_VSCROLL);
        return 0;
    }
    case WM_HSCROLL: {
        WORD code = LOWORD(wParam);
        int width = d->format.right - d->format.left;
        int delta = code == SB_LINELEFT    ? -avg
                    : code == SB_LINERIGHT ? avg
                    : code == SB_PAGELEFT  ? -width
                    : code == SB_PAGERIGHT ? width
                    : (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
                        ? static_cast<short>(HIWORD(wParam)) - d->xOffset
                        : 0;
        ScrollLines(h, d, 0, delta);
        if (code != SB_ENDSCROLL && code != SB_THUMBTRACK) Notify(h, EN_HSCROLL);
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT EditMessage(HWND h, EditData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart(d));
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd(d));
        // The packed result has 16 bits for each end, so larger offsets are capped at 65535. The
        // DWORDs behind the pointers get the full values.
        return MAKELONG(std::min(SelStart(d), 0xFFFF), std::min(SelEnd(d), 0xFFFF));
    }
    case EM_SETSEL: {
        int start = static_cast<int>(static_cast<INT_PTR>(wParam)), end = static_cast<int>(lParam);
        if (start == -1) {
            SetSel(h, d, d->caret, d->caret); // -1 takes the selection away
            return 0;
        }
        // A negative end means the end of the text, so 0 and -1 select everything. The end becomes
        // the caret.
        if (end < 0) end = Length(d);
        if (start < 0) start = Length(d);
        SetSel(h, d, start, end);
        return 0;
    }
    case EM_REPLACESEL:
        // wParam decides whether the change can be undone. It is not passed as user input, so the
        // modified flag stays and the width check is skipped, but the text limit still holds.
        Replace(h, d, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0, false, false);
        return 0;
    case EM_GETMODIFY:
        return d->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        d->modified = wParam != 0;
        return 0;
    case EM_LIMITTEXT: {
        int limit = static_cast<int>(wParam);
        // 0 lifts the limit, in a different form for each kind: -1 for multi-line, a very large
        // number for a single line. Text already longer is not cut.
        d->limit = limit > 0 ? limit : (Multi(h) ? -1 : 0x7FFFFFFE);
        return 0;
    }
    case EM_GETLIMITTEXT:
        return d->limit;
    case EM_CANUNDO:
        return d->canUndo ? TRUE : FALSE;
    case EM_UNDO:
        Undo(h, d);
        return d->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        d->canUndo = false;
        d->typingRun = false;
        return 0;
    case EM_SETPASSWORDCHAR:
        if (Multi(h)) return 0;
        d->password = static_cast<char>(wParam);
        Relayout(h, d);
        Redraw(h, d);
        return 0;
    case EM_GETPASSWORDCHAR:
        return static_cast<unsigned char>(d->password);
    case EM_SETREADONLY: {
        Window* w = Get(h);
        // Sets the style bit that ReadOnly tests, so keyboard, clipboard messages and painting all
        // follow from the next message on.
        if (w) w->style = wParam ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
        Redraw(h, d);
        return TRUE;
    }
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = d->format;
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (!lParam) {
            // A null rectangle gives control back to ComputeFormat, which Relayout calls next.
            d->formatSet = false;
        } else {
            d->format = *reinterpret_cast<const RECT*>(lParam);
            d->formatSet = true;
        }
        Relayout(h, d);
        if (msg == EM_SETRECT) Redraw(h, d);
        return 0;
    case EM_SETMARGINS: {
        int avg = FontBaseUnits(ControlFont(d->font)).cx / 2;
        if (wParam & EC_LEFTMARGIN) d->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? avg : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN) d->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? avg : HIWORD(lParam);
        // New margins have no effect on a fixed rectangle, so setting them also drops one given by
        // EM_SETRECT.
        d->formatSet = false;
        Relayout(h, d);
        Redraw(h, d);
        return 0;
    }
    case EM_GETMARGINS:
        return MAKELONG(d->leftMargin, d->rightMargin);
    case EM_SETTABSTOPS: {
        int unit = FontBaseUnits(ControlFont(d->font)).cx;
        d->tabs.clear();
        const int* stops = reinterpret_cast<const int*>(lParam);
        // Stops arrive in quarters of the base width and are stored as pixels: 16 with a unit of 8
        // becomes 32. A count of 0 leaves the list empty, which brings back the default stops.
        for (WPARAM k = 0; stops && k < wParam; ++k)
            d->tabs.push_back(stops[k] * unit / 4);
        Relayout(h, d);
        return Multi(h) ? TRUE : FALSE;
    }
    case EM_POSFROMCHAR: {
        // The offset just past the last character is allowed and gives the place where typed text
        // would be added.
        if (static_cast<int>(wParam) > Length(d)) return -1;
        POINT p = PosOf(h, d, static_cast<int>(wParam));
        return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    }
    case EM_CHARFROMPOS: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int at = OffsetAt(h, d, p);
        return MAKELONG(static_cast<WORD>(at), static_cast<WORD>(LineOf(d, at)));
    }
    case EM_GETTHUMB:
        return d->firstLine;
    case EM_FMTLINES:
    case EM_GETHANDLE:
    case EM_SETHANDLE:
        return 0;
    default:
        // The three scroll messages have consecutive numbers, so a range test picks them out; the
        // rest of the edit messages go to LineMessage.
        if (msg >= EM_SCROLL && msg <= EM_SCROLLCARET) return ScrollMessage(h, d, msg, wParam, lParam);
        return LineMessage(h, d, msg, wParam, lParam);
    }
}

// Replaces everything and starts afresh: caret and view at the beginning, not modified, nothing to
// undo. It neither applies the text limit nor notifies the parent; WM_SETTEXT sends the
// notifications itself, and creation sends none.
void SetText(HWND h, EditData* d, const char* text) {
    d->text = Filter(h, text ? text : "");
    if (!Multi(h)) {
        size_t cut = d->text.find_first_of("\r\n");
        if (cut != std::string::npos) d->text.resize(cut);
    }
    d->anchor = d->caret = 0;
    d->firstLine = 0;
    d->xOffset = 0;
    d->modified = false;
    d->canUndo = false;
    d->typingRun = false;
    Relayout(h, d);
    Redraw(h, d);
}

void Focus(HWND h, EditData* d, bool on) {
    // Must be set before PlaceCaret, which does nothing for an edit without the focus.
    d->focused = on;
    if (on) {
        // A new caret starts hidden, so it is moved into place first and then shown.
        CreateCaret(h, nullptr, 1, LineHeight(d));
        PlaceCaret(h, d);
        ShowCaret(h);
    } else {
        DestroyCaret();
    }
    InvalidateRect(h, nullptr, TRUE);
    Notify(h, on ? EN_SETFOCUS : EN_KILLFOCUS);
}

void SelectWord(HWND h, EditData* d, int at) {
    // Grows both ways from the clicked boundary. In "foo bar" offset 3 selects "foo", as the
    // character before it is a word character; between two blanks nothing is selected.
    int start = at, end = at;
    while (start > 0 && IsWordChar(d->text[static_cast<size_t>(start) - 1]))
        --start;
    while (end < Length(d) && IsWordChar(d->text[static_cast<size_t>(end)]))
        ++end;
    SetSel(h, d, start, end);
}

} // namespace

// Edit messages go to EditMessage by number range, the rest is handled here. Without a record the
// result is 0 and not even DefWindowProcA is called.
LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    EditData* d = DataOf(h);
    if (!d) return 0;
    if (msg >= EM_GETSEL && msg <= EM_CHARFROMPOS) return EditMessage(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (Style(h) & ES_PASSWORD) d->password = '*';
        if (Multi(h)) d->limit = kDefaultLimit;
        SetText(h, d, cs ? cs->lpszName : "");
        return 0;
    }
    case WM_SIZE:
        // A new size changes the wrapping width and the vertical centring, so the layout is
        // rebuilt and not just repainted.
        Relayout(h, d);
        Redraw(h, d);
        return 0;
    case WM_SETTEXT:
        SetText(h, d, reinterpret_cast<const char*>(lParam));
        DefWindowProcA(h, msg, 0, reinterpret_cast<LPARAM>(""));
        if (!Multi(h)) {
            Notify(h, EN_UPDATE);
            Notify(h, EN_CHANGE);
        }
        return TRUE;
    case WM_GETTEXT: {
        if (!lParam || wParam == 0) return 0;
        // One byte of the buffer is kept for the terminator: with room for 6, "hello world" gives
        // "hello" and 5.
        size_t n = std::min<size_t>(d->text.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), d->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return Length(d);
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        Relayout(h, d);
        if (d->focused) {
            // A caret's height is fixed when it is created, so a new font needs a new caret.
            DestroyCaret();
            CreateCaret(h, nullptr, 1, LineHeight(d));
            PlaceCaret(h, d);
            ShowCaret(h);
        }
        if (lParam) Redraw(h, d);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_ENABLE:
        Redraw(h, d);
        return 0;
    case WM_SETFOCUS:
        Focus(h, d, true);
        return 0;
    case WM_KILLFOCUS:
        Focus(h, d, false);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (!Multi(h)) return code;
        code |= DLGC_WANTALLKEYS;
        // In a dialog, Return goes to the default button unless ES_WANTRETURN; Tab and Escape
        // always go to the dialog.
        auto* m = reinterpret_cast<const MSG*>(lParam);
        if (m && m->message == WM_KEYDOWN &&
            ((m->wParam == VK_RETURN && !(Style(h) & ES_WANTRETURN)) || m->wParam == VK_TAB ||
             m->wParam == VK_ESCAPE))
            code &= ~DLGC_WANTALLKEYS;
        if (m && m->message == WM_CHAR && (m->wParam == '\t' || m->wParam == 27)) code &= ~DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        KeyDown(h, d, static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        Char(h, d, static_cast<unsigned char>(wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != h) SetFocus(h);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int at = OffsetAt(h, d, p);
        // Shift+click keeps the anchor and extends the selection; a plain click puts both ends at
        // the point.
        SetSel(h, d, (wParam & MK_SHIFT) ? d->anchor : at, at);
        d->tracking = true;
        // With the capture held, mouse moves keep arriving outside the window, so a drag can go
        // past the edges.
        SetCapture(h);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        SelectWord(h, d, OffsetAt(h, d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        return 0;
    case WM_MOUSEMOVE:
        if (d->tracking && GetCapture() == h) {
            int at = OffsetAt(h, d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // The anchor stays where the button went down. A point outside the text is brought to
            // the nearest line by OffsetAt, and the view then follows the caret.
            SetSel(h, d, d->anchor, at);
            ScrollToCaret(h, d);
        }
        return 0;
    case WM_LBUTTONUP:
        if (d->tracking) {
            // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED to this window.
            d->tracking = false;
            if (GetCapture() == h) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // If the capture is taken away in mid-drag no button-up may arrive, so the drag ends here.
        d->tracking = false;
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        return ScrollMessage(h, d, msg, wParam, lParam);
    case WM_COPY:
        Copy(h, d);
        return 0;
    case WM_CUT:
        // Copy refuses password edits, so without this test the selection would be deleted and not
        // be on the clipboard.
        if (ReadOnly(h) || d->password) return 0;
        Copy(h, d);
        Replace(h, d, "", true, true, false);
        return 0;
    case WM_CLEAR:
        if (ReadOnly(h)) return 0;
        Replace(h, d, "", true, true, false);
        return 0;
    case WM_PASTE:
        if (ReadOnly(h)) return 0;
        Replace(h, d, ClipboardText(h), true, true, false);
        return 0;
    case WM_UNDO:
        Undo(h, d);
        return d->canUndo ? TRUE : FALSE;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

void RegisterEditClass() {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive; without it a double click would not
    // select a word.
    RegisterSystemClass("Edit", CS_DBLCLKS | CS_PARENTDC, EditProc, 0, nullptr, IDC_IBEAM);
}

} // namespace standin::user
