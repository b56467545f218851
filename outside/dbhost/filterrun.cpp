// Running a filter as the host does: literal text goes through FltWrite, field values as data
// through FltWriteData, every macro through FltProcessMacro and its text again through FltWrite.
#include "filterrun.h"

#include "win32/kernel_save.h"
#include "win32/standin.h"
#include "win32/resources.h"
#include "win32/user.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace dbhost {
namespace {

// The text up to `close` (not included) from `at`, with the layout's escapes resolved; false
// when `close` does not come.
bool Take(const std::string& line, size_t& at, char close, std::string& out) {
    out.clear();
    while (at < line.size()) {
        char ch = line[at++];
        if (ch == close) return true;
        if (ch == '\\' && at < line.size()) {
            char e = line[at++];
            if ((e == 'x' || e == 'X') && at + 2 <= line.size()) {
                out += static_cast<char>(std::strtol(line.substr(at, 2).c_str(), nullptr, 16));
                at += 2;
            } else {
                out += e;
            }
            continue;
        }
        out += ch;
    }
    return close == 0;
}

// A field's name in a reference, its brackets and escapes escaped.
std::string FieldReference(const std::string& name) {
    std::string out = "[";
    for (char ch : name) {
        if (ch == '\\' || ch == '[' || ch == ']' || ch == '{' || ch == '}') out += '\\';
        out += ch;
    }
    return out + "]";
}

// A default layout's table rows: the head row of the field names ([#0], [#1] ...) and the row
// of a record's fields, each without its end.
void TableRows(const std::vector<std::string>& fieldNames, std::string& head, std::string& row) {
    head = "{ROWSTART:1}", row = "{ROWSTART:0}";
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        if (i) {
            head += "{CELLSEPARATOR}";
            row += "{CELLSEPARATOR}";
        }
        head += "[#" + std::to_string(i) + "]";
        row += FieldReference(fieldNames[i]);
    }
}

} // namespace

bool ParseLayout(const std::string& text, Layout& layout, std::string& error) {
    layout = Layout{};
    std::vector<LayoutLine>* part = &layout.head;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "@record") {
            if (part != &layout.head)
                return error = "line " + std::to_string(lineNumber) + ": a second @record", false;
            part = &layout.record;
            continue;
        }
        if (line == "@end") {
            if (part != &layout.record)
                return error = "line " + std::to_string(lineNumber) + ": @end without @record", false;
            part = &layout.tail;
            continue;
        }
        bool joined =
            !line.empty() && line.back() == '\\' && (line.size() < 2 || line[line.size() - 2] != '\\');
        if (joined) line.pop_back();
        part->push_back(LayoutLine{line, !joined});
    }
    if (part == &layout.record) return error = "@record without @end", false;
    return true;
}

Layout DefaultLayout(const std::vector<std::string>& fieldNames) {
    std::string head, row;
    TableRows(fieldNames, head, row);
    head += "{ROWEND}";
    row += "{ROWEND}";
    Layout layout;
    layout.head = {
        {"\\x01<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\\x04"},
        {"\\x01<HTML><HEAD>\\x04"},
        {"\\x01<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\\x04"},
        {"\\x01<TITLE>\\x04[#table]\\x01</TITLE>\\x04"},
        {"\\x01</HEAD><BODY>\\x04"},
        {"\\x01<H1>\\x04[#table]\\x01</H1>\\x04"},
        {"{TABLESTART:" + std::to_string(fieldNames.size()) + ",0}", false},
        {head},
    };
    layout.record = {{row}};
    layout.tail = {{"{TABLEEND}", false}, {"\\x01</BODY></HTML>\\x04"}};
    return layout;
}

Layout DefaultTaggedLayout(const std::vector<std::string>& fieldNames) {
    std::string head, row;
    TableRows(fieldNames, head, row);
    Layout layout;
    layout.head = {{"{TAG NOSUFFIX:Title}[#table]"},
                   {"{TABLESTART:" + std::to_string(fieldNames.size()) + ",0,}", false},
                   {head + "{ROWEND}", false}};
    layout.record = {{row + "{ROWEND}", false}};
    layout.tail = {{"{TABLEEND}", false}};
    return layout;
}

Filter::~Filter() {
    if (module_) FreeLibrary(module_);
}

bool Filter::Load(const std::string& name, std::string& error) {
    module_ = LoadLibraryA(name.c_str());
    if (!module_) return error = "cannot load the filter " + name, false;
    if (FltBindWeb(module_, fn_)) {
        write_ = fn_.Write, writeData_ = fn_.WriteData, processMacro_ = fn_.ProcessMacro,
        closeEx_ = fn_.CloseEx;
    } else if (FltBindPage(module_, pageFn_)) {
        page_ = true;
        write_ = pageFn_.FltWrite, writeData_ = pageFn_.FltWriteData, processMacro_ = pageFn_.FltProcessMacro;
        closeEx_ = pageFn_.FltCloseEx;
    } else {
        return error = name + " is not an output filter", false;
    }
    // The keyword list: string resources upwards from the first one until the end entry.
    for (UINT id = kFltKeywordFirst; id < kFltKeywordFirst + 1024; ++id) {
        char text[64];
        if (LoadStringA(module_, id, text, sizeof text) <= 0 || std::strcmp(text, kFltKeywordEnd) == 0) break;
        keywords_[text] = static_cast<int>(id - kFltKeywordFirst);
    }
    return true;
}

int Filter::KeywordIndex(const std::string& name) const {
    auto it = keywords_.find(name);
    return it == keywords_.end() ? -1 : it->second;
}

std::string Filter::Name() const {
    char longName[kFltLongNameSize] = "", shortName[kFltShortNameSize] = "";
    int32_t kind = 0;
    uint16_t version = 0;
    (page_ ? pageFn_.FltGetInfo : fn_.GetInfo)(longName, shortName, &kind, &version);
    return longName;
}

std::vector<std::string> Filter::PaletteTags() const {
    std::vector<std::string> tags;
    HWND list =
        CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    if (!list) return tags;
    // The tagged-text filter takes its tags from a publication or style sheet; none is named here.
    if (page_ ? pageFn_.FltTagPalInitEx(list, "") : fn_.TagPalInitEx(list)) {
        LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[256] = "";
            if (SendMessageA(list, LB_GETTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof text))
                SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            tags.push_back(text);
        }
    }
    DestroyWindow(list);
    return tags;
}

bool Filter::WritePiece(FltContext context, HFILE file, const LayoutLine& layoutLine,
                        const std::map<std::string, std::string>& fields, std::string& error) {
    const std::string& line = layoutLine.text;
    auto writeBy = [&](auto writer, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 0xFFFF) {
            size_t n = std::min<size_t>(bytes.size() - at, 0xFFFF);
            if (!writer(file, bytes.data() + at, static_cast<uint16_t>(n))) return false;
        }
        return true;
    };
    auto write = [&](const std::string& bytes) { return writeBy(write_, bytes); };
    size_t at = 0;
    std::string text, piece;
    while (at < line.size()) {
        char ch = line[at];
        if (ch == '\\' && at + 1 < line.size()) {
            // One escape of the literal text.
            size_t end = line[at + 1] == 'x' || line[at + 1] == 'X' ? at + 4 : at + 2;
            std::string escape = line.substr(at, end - at);
            size_t from = 0;
            Take(escape, from, 0, piece);
            text += piece;
            at = std::min(end, line.size());
            continue;
        }
        if (ch != '{' && ch != '[') {
            text += ch;
            ++at;
            continue;
        }
        if (!text.empty() && !write(text)) return error = "the filter could not write the output", false;
        text.clear();
        ++at;
        if (!Take(line, at, ch == '{' ? '}' : ']', piece))
            return error = std::string("no closing ") + (ch == '{' ? "}" : "]") + " in: " + line, false;
        if (ch == '[') {
            auto value = fields.find(piece);
            if (value == fields.end()) return error = "no field named " + piece, false;
            if (!writeBy(writeData_, value->second))
                return error = "the filter could not write the output", false;
            continue;
        }
        size_t colon = piece.find(':');
        std::string keyword = piece.substr(0, colon);
        std::string macroText = colon == std::string::npos ? std::string() : piece.substr(colon + 1);
        int index = KeywordIndex(keyword);
        if (index < 0) return error = "the filter has no macro " + keyword, false;
        const char* result = nullptr;
        int32_t n =
            processMacro_(context, index, macroText.c_str(), static_cast<int32_t>(macroText.size()), &result);
        if (n > 0 && result && !write(std::string(result, static_cast<size_t>(n))))
            return error = "the filter could not write the output", false;
    }
    if (layoutLine.lineEnd) text += "\r\n";
    if (!text.empty() && !write(text)) return error = "the filter could not write the output", false;
    return true;
}

bool Filter::Run(const std::string& output, const Layout& layout, const RecordSource& next,
                 const std::map<std::string, std::string>& pageValues, std::vector<std::string>& warnings,
                 std::string& error) {
    warnings.clear();
    FltContext context = page_ ? pageFn_.FltInitEx(nullptr, "", 0, "") : fn_.InitEx(0, output.c_str());
    if (!context) return error = "the filter could not start a run", false;
    // The run goes to a file of its own beside the output, which it replaces only when the run
    // got to its end: a run that fails midway leaves the old output whole. An output that is not
    // a file (a device such as /dev/null, a pipe) is written as it stands.
    std::error_code ec;
    const auto kind = std::filesystem::status(standin::HostPath(output), ec).type();
    const bool direct = kind != std::filesystem::file_type::not_found &&
                        kind != std::filesystem::file_type::regular &&
                        kind != std::filesystem::file_type::directory && !ec;
    SaveAside save(direct ? "" : output.c_str(), "flt");
    HFILE file = direct         ? _lcreat(output.c_str(), 0)
                 : save.Ready() ? _lcreat(save.TempName(), 0)
                                : HFILE_ERROR;
    if (file == HFILE_ERROR) {
        closeEx_(context);
        return error = "cannot create " + output, false;
    }
    bool ok = true;
    for (const LayoutLine& line : layout.head)
        ok = ok && WritePiece(context, file, line, pageValues, error);
    std::map<std::string, std::string> fields;
    while (ok && next(fields, error))
        for (const LayoutLine& line : layout.record)
            ok = ok && WritePiece(context, file, line, fields, error);
    ok = ok && error.empty();
    for (const LayoutLine& line : layout.tail)
        ok = ok && WritePiece(context, file, line, pageValues, error);
    int posted = page_ ? pageFn_.FltPostProcessData(context) : fn_.PostProcessData();
    if (!posted && ok) ok = (error = "the filter could not write the output", false);
    for (const char* text = page_ ? pageFn_.FltGetMessages(context) : fn_.GetMessages(context); *text;) {
        const char* end = std::strchr(text, '\n');
        if (!end) end = text + std::strlen(text);
        warnings.emplace_back(text, end);
        text = *end ? end + 1 : end;
    }
    closeEx_(context);
    if (!direct) ok = FlushFileBuffers(UlongToHandle(static_cast<ULONG>(file))) && ok;
    ok = _lclose(file) != HFILE_ERROR && ok;
    if (ok && !direct && !save.Commit()) ok = (error = "cannot replace " + output, false);
    return ok;
}

} // namespace dbhost
