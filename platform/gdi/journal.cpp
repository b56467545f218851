// The call journal: entries of journalled DCs, with their arguments formatted as text and, for
// drawing calls, the state that decides the pixels.
#include "dc.h"
#include "win32/gdi.h"
#include "win32/gdi_journal.h"

#include <cstdio>

namespace standin::gdi {

bool gJournalAll = false;

namespace {

std::vector<GdiCall>& Entries() {
    static std::vector<GdiCall> entries;
    return entries;
}

std::string HexText(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string ColorText(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", c);
    return buf;
}

const char* PenStyleName(int kind) {
    static const char* names[] = {"PS_SOLID",       "PS_DASH",       "PS_DOT",
                                  "PS_DASHDOT",     "PS_DASHDOTDOT", "PS_NULL",
                                  "PS_INSIDEFRAME", "PS_USERSTYLE",  "PS_ALTERNATE"};
    return kind >= 0 && kind <= 8 ? names[kind] : "PS_?";
}

const char* BrushStyleName(UINT style) {
    static const char* names[] = {"BS_SOLID",        "BS_NULL",       "BS_HATCHED",
                                  "BS_PATTERN",      "BS_INDEXED",    "BS_DIBPATTERN",
                                  "BS_DIBPATTERNPT", "BS_PATTERN8X8", "BS_DIBPATTERN8X8"};
    return style <= 8 ? names[style] : "BS_?";
}

} // namespace

void AppendArg(std::string& out, long long v) {
    out += std::to_string(v);
}

void AppendArg(std::string& out, Hex v) {
    out += HexText(v.v);
}

void AppendArg(std::string& out, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    out += buf;
}

void AppendArg(std::string& out, Pts v) {
    if (!v.p) {
        out += "NULL";
        return;
    }
    out += '[';
    for (long i = 0; i < v.n; ++i) {
        if (i) out.append(", ");
        out += '(';
        out.append(std::to_string(v.p[i].x)).append(", ").append(std::to_string(v.p[i].y));
        out += ')';
    }
    out += ']';
}

void AppendArg(std::string& out, Str v) {
    if (!v.s) {
        out.append("NULL");
        return;
    }
    out += '"';
    out.append(v.s);
    out += '"';
}

void AppendArg(std::string& out, const RECT* r) {
    if (!r) {
        out += "NULL";
        return;
    }
    out += '{';
    out.append(std::to_string(r->left)).append(", ").append(std::to_string(r->top)).append(", ");
    out.append(std::to_string(r->right)).append(", ").append(std::to_string(r->bottom));
    out += '}';
}

void AppendArg(std::string& out, const void* handle) {
    out += handle ? HexText(HandleValue(handle)) : std::string("NULL");
}

std::string DescribeState(DCObject* dc) {
    const DCState& st = dc->st;
    std::string s;
    if (st.penData)
        s += std::string("pen=") + PenStyleName(st.penData->Kind()) + "," +
             std::to_string(st.penData->width) + "," + ColorText(st.penData->color);
    if (st.brushData) {
        s += std::string(" brush=") + BrushStyleName(st.brushData->style);
        if (st.brushData->style == BS_SOLID || st.brushData->style == BS_HATCHED)
            s += "," + ColorText(st.brushData->color);
        if (st.brushData->style == BS_HATCHED) s += ",HS" + std::to_string(st.brushData->hatch);
    }
    s += " rop2=" + std::to_string(st.rop2);
    s +=
        std::string(" bk=") + (st.bkMode == TRANSPARENT ? "TRANSPARENT," : "OPAQUE,") + ColorText(st.bkColor);
    s += " text=" + ColorText(st.textColor);
    s += " fill=" + std::string(st.polyFill == WINDING ? "WINDING" : "ALTERNATE");
    s += " map=" + std::to_string(st.mapMode);
    if (st.mapMode != MM_TEXT)
        s += " win=" + std::to_string(st.winOrg.x) + "," + std::to_string(st.winOrg.y) + "/" +
             std::to_string(st.winExt.cx) + "," + std::to_string(st.winExt.cy) +
             " vp=" + std::to_string(st.vpOrg.x) + "," + std::to_string(st.vpOrg.y) + "/" +
             std::to_string(st.vpExt.cx) + "," + std::to_string(st.vpExt.cy);
    s += " cur=" + std::to_string(st.cur.x) + "," + std::to_string(st.cur.y);
    return s;
}

void JournalAdd(DCObject* dc, const char* name, std::string args, bool drawing) {
    GdiCall call;
    call.dc = HandleValue(dc->handle);
    call.name = name;
    call.args = std::move(args);
    if (drawing) call.state = DescribeState(dc);
    Entries().push_back(std::move(call));
}

} // namespace standin::gdi

namespace standin {

std::string GdiCall::Text() const {
    return name + "(" + args + ")";
}

void JournalDC(HDC hdc, bool on) {
    if (gdi::DCObject* dc = gdi::DCFrom(hdc)) dc->journal = on;
}

void JournalAllDCs(bool on) {
    gdi::gJournalAll = on;
}

std::vector<GdiCall> TakeGdiJournal() {
    std::vector<GdiCall> out;
    out.swap(gdi::Entries());
    return out;
}

} // namespace standin
