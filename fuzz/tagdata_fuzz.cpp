// Field values through pageemit's tagged-text writer, as the host hands them over: whatever the
// values hold, the text read back has the paragraphs, table rows, cells and tag names the layout
// made, each value in its place as given (control bytes dropped, line breaks as breaks).
//
// The input is a mode byte, then values, each a length byte and that many bytes. Mode bit 0 puts
// the values into table cells (two a row; bits 1-2 link or colour the second cell) instead of
// paragraphs of their own; bit 3 makes each value a paragraph tag's name too.
#include "fuzz_support.h"

#include "filter.h"
#include "tagreader.h"

#include "win32/kernel.h"
#include "win32/resources.h"
#include "win32/standin.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace {

struct Module {
    HMODULE module = nullptr;
    FltPageFunctions flt;
    std::map<std::string, int> keywords;
};

const Module& PageEmit() {
    static Module m = [] {
        Module made;
        made.module = LoadLibraryA("pageemit.flt");
        if (!made.module || !FltBindPage(made.module, made.flt)) std::abort();
        for (UINT id = kFltKeywordFirst;; ++id) {
            char text[64];
            if (LoadStringA(made.module, id, text, sizeof text) <= 0 || std::string(text) == kFltKeywordEnd)
                break;
            made.keywords[text] = static_cast<int>(id - kFltKeywordFirst);
        }
        return made;
    }();
    return m;
}

// A tag name as written: a macro's text ends at its first NUL, what would end the name is left
// out, and it is cut to 31 characters.
std::string TagName(const std::string& value) {
    std::string out;
    for (unsigned char b : value.substr(0, value.find('\0')))
        if (b >= 0x20 && b != 0x7F && b != '<' && b != '>' && b != '=' && b != ',')
            out += static_cast<char>(b);
    return out.substr(0, 31);
}

class Run {
  public:
    Run() : m_(PageEmit()) {
        context_ = m_.flt.FltInitEx(nullptr, "", 0, "");
        path_ = standin::DataRoot() + "/tagdata.txt";
        file_ = _lcreat(path_.c_str(), 0);
        if (!context_ || file_ == HFILE_ERROR) std::abort();
    }
    ~Run() {
        m_.flt.FltCloseEx(context_);
        if (file_ != HFILE_ERROR) _lclose(file_);
    }
    void Macro(const char* keyword, const std::string& text = "") {
        const char* result = nullptr;
        int32_t n = m_.flt.FltProcessMacro(context_, m_.keywords.at(keyword), text.c_str(),
                                           static_cast<int32_t>(text.size()), &result);
        if (n > 0 && !m_.flt.FltWrite(file_, result, static_cast<uint16_t>(n))) std::abort();
    }
    void Text(const std::string& text) {
        if (!m_.flt.FltWrite(file_, text.data(), static_cast<uint16_t>(text.size()))) std::abort();
    }
    void Data(const std::string& value) {
        if (!m_.flt.FltWriteData(file_, value.data(), static_cast<uint16_t>(value.size()))) std::abort();
    }
    std::string Output() {
        _lclose(file_);
        file_ = HFILE_ERROR;
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    const Module& m_;
    FltContext context_ = nullptr;
    std::string path_;
    HFILE file_ = HFILE_ERROR;
};

void Check(bool holds) {
    if (!holds) std::abort();
}

void Paragraphs(const std::vector<std::string>& values, bool tags) {
    Run run;
    for (const std::string& value : values) {
        run.Macro("TAG NOSUFFIX", tags ? value : "Body");
        run.Data(value);
        run.Macro("TAG NOSUFFIX", "Next");
        run.Text("z");
    }
    std::vector<pageemit_test::Paragraph> read = pageemit_test::Paragraphs(run.Output());
    Check(read.size() == 2 * values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (!tags) Check(read[2 * i].tag == "Body");
        if (tags) Check(pageemit_test::Shown(read[2 * i].tag) == TagName(values[i]));
        Check(pageemit_test::Shown(read[2 * i].text) == pageemit_test::ValueShown(values[i]));
        Check(read[2 * i + 1].tag == "Next" && read[2 * i + 1].text == "z");
    }
}

void Cells(const std::vector<std::string>& values, uint8_t mode) {
    Run run;
    run.Macro("TABLESTART", "2,0,");
    size_t rows = (values.size() + 1) / 2;
    for (size_t r = 0; r < rows; ++r) {
        run.Macro("ROWSTART", "0");
        run.Data(values[2 * r]);
        run.Macro("CELLSEPARATOR");
        if (mode & 2) run.Macro("CELLLINKUP");
        if (mode & 4) run.Macro("CT", "27");
        if (2 * r + 1 < values.size()) run.Data(values[2 * r + 1]);
        run.Macro("ROWEND");
    }
    run.Macro("TABLEEND");
    std::vector<pageemit_test::Paragraph> read = pageemit_test::Paragraphs(run.Output());
    Check(read.size() == rows + 2);
    for (size_t r = 0; r < rows; ++r) {
        std::vector<pageemit_test::Cell> cells = pageemit_test::Cells(read[1 + r].text);
        Check(cells.size() == 2);
        Check(cells[0].text == pageemit_test::ValueShown(values[2 * r]) && cells[0].link == 0 &&
              cells[0].colour.empty());
        Check(cells[1].text ==
              (2 * r + 1 < values.size() ? pageemit_test::ValueShown(values[2 * r + 1]) : ""));
        Check(cells[1].link == ((mode & 2) ? '^' : 0));
        Check(cells[1].colour == ((mode & 6) == 4 ? "C2,0,0,255,31,31,0" : ""));
    }
    Check(read.back().tag == "Z_TBL_END");
}

std::vector<uint8_t> Input(uint8_t mode, const std::vector<std::string>& values) {
    std::vector<uint8_t> bytes{mode};
    for (const std::string& v : values) {
        bytes.push_back(static_cast<uint8_t>(v.size()));
        bytes.insert(bytes.end(), v.begin(), v.end());
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    if (size == 0) return 0;
    uint8_t mode = data[0];
    std::vector<std::string> values;
    for (size_t at = 1; at < size;) {
        size_t n = std::min<size_t>(data[at], size - at - 1);
        values.emplace_back(reinterpret_cast<const char*>(data + at + 1), n);
        at += 1 + n;
    }
    if (values.empty()) return 0;
    if (mode & 1)
        Cells(values, mode);
    else
        Paragraphs(values, (mode & 8) != 0);
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("paragraphs", Input(0, {"plain", "two\r\n\r\nparagraphs", "@Title = x", "<B>bold</B>"}));
    fuzz::Seed("cells", Input(1, {"a,", "b", "c+", "d^", ", ", ",, ", "x\r\ry", "caf\xE9"}));
    fuzz::Seed("linked", Input(3, {"1", "2+", "3,", "4"}));
    fuzz::Seed("coloured", Input(5, {"<$!C5>", "e^", "\x01\x10\x12\x14", "f"}));
    fuzz::Seed("tags", Input(8, {"Head", "A, B = C", "<x>\r\n", "Body"}));
}
