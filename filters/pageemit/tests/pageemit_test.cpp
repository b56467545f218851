// pageemit's interface, its tagged-text writer and its macro handlers, driven as the host drives
// them.
#include "pageemit_fixture.h"

#include "recfmt.h"

#include <string>
#include <vector>

namespace {

using pageemit_test::B;
using pageemit_test::PageEmitRun;

TEST(PageEmit, AnswersTheHostsQuestions) {
    HMODULE module = LoadLibraryA("pageemit.flt");
    ASSERT_NE(module, nullptr);
    FltPageFunctions flt;
    ASSERT_TRUE(FltBindPage(module, flt));
    for (int ordinal = 1; ordinal < 64; ++ordinal) { // the same entries by ordinal
        if (const char* name = FltPageExportName(ordinal)) {
            EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))),
                      reinterpret_cast<void*>(GetProcAddress(module, name)))
                << ordinal;
        }
    }
    EXPECT_STREQ(FltPageExportName(9), "FltWrite");

    char longName[kFltLongNameSize], shortName[kFltShortNameSize];
    int32_t kind = 0;
    uint16_t version = 0;
    EXPECT_EQ(flt.FltGetInfo(longName, shortName, &kind, &version), 7);
    EXPECT_STREQ(longName, "Zelta PAVONEX");
    EXPECT_STREQ(shortName, "PAVONEX");
    EXPECT_EQ(kind, 506);
    EXPECT_EQ(version, 0x0301);

    auto keywords = pageemit_test::KeywordIndexes(module);
    EXPECT_EQ(keywords.size(), 81u);
    EXPECT_EQ(keywords["USEOBJ"], 71);
    EXPECT_EQ(keywords["FXBEGIN"], 72);
    EXPECT_EQ(keywords["CHARTAG"], 78);
    EXPECT_EQ(keywords["COL_SETTINGS"], 80);

    const char* result = nullptr;
    EXPECT_EQ(flt.FltProcessMacro(nullptr, 4, "+", 1, &result), 0);
    EXPECT_EQ(flt.FltPostProcessData(nullptr), 0);
    flt.FltCloseEx(nullptr);
    EXPECT_EQ(flt.FltWrite(0, "x", 1), 0); // no run
    FreeLibrary(module);
}

// Every keyword template of the format, by keyword index, as the module's resources hold it ("<"
// and ">" stand for the bytes 17 and 19), and the templates 81-85 that no keyword names.
TEST(PageEmit, ResourcesHoldEveryTemplate) {
    HMODULE module = LoadLibraryA("pageemit.flt");
    ASSERT_NE(module, nullptr);
    struct Entry {
        const char* keyword; // null for a template without a keyword
        int index;
        const char* text;
    };
    const Entry entries[] = {
        {"ANCHOR", 0, "<$&%s%s>"},
        {"BLACK", 3, "<C5,0,0,0,0,0,0>"},
        {"BLUE", 5, "<C5,0,0,0,0,255,0>"},
        {"BULLET", 7, "<195>"},
        {"CLR", 11, "<C%s>"},
        {"COLRESET", 12, "<C255>"},
        {"CYAN", 14, "<C5,0,0,0,255,255,0>"},
        {"EM", 17, "<_>"},
        {"EMD", 18, "<197>"},
        {"EN", 19, "<~>"},
        {"END", 20, "<196>"},
        {"FBX", 21, "<$B1>"},
        {"FIG", 22, "<+>"},
        {"FNT", 23, "<F%s>"},
        {"FOOTNOTE", 24, "<$F%s>"},
        {"FRACTION", 25, "<$E%s>"},
        {"GREEN", 27, "<C5,0,0,0,255,0,0>"},
        {"HBX", 28, "<$B0>"},
        {"HLB", 29, "\r\n\r\n"},
        {"HYP", 30, "<->"},
        {"INDEX", 31, "<$I%s>"},
        {"JMP", 33, "<J%s>"},
        {"KRN", 35, "<K%s>"},
        {"MAGENTA", 38, "<C5,0,0,255,0,255,0>"},
        {"NBS", 40, "<N>"},
        {"NEWCOLUMN", 41, "\r\n\r\n@RCX_COLUMN = "},
        {"NEWPAGE", 42, "\r\n\r\n@RCX_PAGE = "},
        {"NRM", 43, "<D>"},
        {"RED", 45, "<C5,0,0,255,0,0,0>"},
        {"SIZ", 49, "<P%s>"},
        {"SLB", 50, "<R>"},
        {"TAB", 55, "<9>"},
        {"TAG", 58, "\r\n\r\n@%s = "},
        {"TAG NOSUFFIX", 59, "\r\n\r\n@%s = "},
        {"THN", 61, "<|>"},
        {"TRK", 62, "<\\%s>"},
        {"WHITE", 65, "<C5,0,0,255,255,255,0>"},
        {"YELLOW", 66, "<C5,0,0,255,255,0,0>"},
        {"NOTE", 69, "<$!%s>"},
        {"DEFOBJ", 70, "<$D%s>"},
        {"USEOBJ", 71, "<$O%s>"},
        {"CHARTAG", 78, "<$[%s>"},
        {"ENDCHARTAG", 79, "<$]%s>"},
        {"CT", 13, "<$!%s>"},
        {"TABLEEND", 56, "\r\n\r\n@Z_TBL_END = "},
        {"TABLESTART", 57,
         "\r\n\r\n@Z_TBL_BEG = COLUMNS(%d), DIMENSION(IN), BOX(Z_DOUBLE), HGRID(Z_SINGLE), VGRID(Z_SINGLE), "
         "KEEP(OFF)"},
        {nullptr, 81, "\r\n\r\n@Z_TBL_BODY = "},
        {nullptr, 82, "\r\n\r\n@Z_TBL_HEAD = "},
        {nullptr, 83, "[-]"},
        {nullptr, 84, "[v]"},
        {nullptr, 85, "[^]"},
    };
    for (const Entry& e : entries) {
        char text[256] = "";
        if (e.keyword) {
            LoadStringA(module, kFltKeywordFirst + e.index, text, sizeof text);
            EXPECT_STREQ(text, e.keyword) << e.index;
        }
        std::string expected = e.text;
        for (char& ch : expected)
            ch = ch == '<' ? 17 : ch == '>' ? 19 : ch;
        text[0] = 0;
        LoadStringA(module, 256 + e.index, text, sizeof text);
        EXPECT_EQ(std::string(text), expected) << (e.keyword ? e.keyword : "") << " " << e.index;
    }
    FreeLibrary(module);
}

TEST_F(PageEmitRun, TranslatesThroughTheCharacterTable) {
    EXPECT_EQ(Text("a<b>c" + B(233) + B(128) + B(255) + "@" + B(17) + "D" + B(19)), 1);
    // Translation off writes the bytes as they are; on again translates.
    EXPECT_EQ(Text(B(1) + "<x>" + B(233) + B(4) + "<"), 1);
    EXPECT_EQ(Output(), "a<<b>>c<@233><@128><@255>@<D><x>" + B(233) + "<<");
}

TEST_F(PageEmitRun, FieldDataCannotBreakOutOfTheTaggedText) {
    Macro("TAG", "Body");
    // Data that switches translation off, forges a code, ends the paragraph or starts a paragraph
    // tag is written as text: its control bytes dropped, its brackets doubled, its line breaks as
    // the line-break code, "@" as its character code.
    Data(B(1) + "<B>" + B(17) + "x" + B(19) + "\r\n\r\n@Title = " + B(233) + B(20) + B(16) + B(18));
    Text("<");
    EXPECT_EQ(Output(), "@Body = <<B>>x<R><R><@64>Title = <@233><<");
    EXPECT_STREQ(flt_.FltGetMessages(context_), "6 control characters of field data were dropped\n");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PageEmitRun, ParagraphTags) {
    EXPECT_EQ(Macro("TAG", "Head"), "@Head = "); // the first one of the file: no blank line
    Text("One");
    EXPECT_EQ(Macro("TAG", "Body"), "\r\n\r\n@Body = ");
    Macro("TAG SUFFIX", "_X");
    Macro("REPLACE TAG", "Other");
    EXPECT_EQ(Macro("TAG", "Body"), "\r\n\r\n@Other_X = ");       // the replacement, once
    EXPECT_EQ(Macro("TAG", "Body"), "\r\n\r\n@Body_X = ");        // with the suffix
    EXPECT_EQ(Macro("TAG NOSUFFIX", "Body"), "\r\n\r\n@Body = "); // without it
    EXPECT_EQ(Macro("TAG NOSUFFIX", std::string(40, 'n')), "\r\n\r\n@" + std::string(31, 'n') + " = ");
    EXPECT_EQ(Macro("NEWPAGE"), "\r\n\r\n@RCX_PAGE = "); // written in full
}

TEST_F(PageEmitRun, ATagAfterTextKeepsItsBlankLine) {
    Text("x");
    EXPECT_EQ(Macro("TAG", "Body"), "\r\n\r\n@Body = ");
}

TEST_F(PageEmitRun, CharacterAttributes) {
    struct Step {
        const char* keyword;
        const char* text;
        std::string written;
    };
    const std::vector<std::vector<Step>> cases = {
        {{"BLD", "+", "<B>"}, {"ITL", "+", "<BI>"}, {"BLD", "-", "<I>"}, {"ITL", "-", ""}},
        {{"SUB", "+", "<v>"}, {"SUP", "+", "<^>"}, {"SUP", "-", ""}},
        {{"MED", "+", "<M>"}, {"MED", "-", "<MB>"}},
        {{"DBL", "", "<M=>"}, {"BLD", "+", "<B=>"}, {"OSC", "+", "<B=O>"}},
        {{"UND", "+", "<U>"},
         {"STK", "+", "<XU>"},
         {"SML", "+", "<SXU>"},
         {"NRM", "", "<D>"},
         {"UND", "-", ""}},
        {{"BLD", "x", ""}, {"ITL", "+", "<I>"}, {"TAG", "P", "\r\n\r\n@P = "}, {"UND", "+", "<U>"}},
    };
    for (const auto& steps : cases) {
        Macro("NRM");
        for (const Step& step : steps) {
            std::string out = Macro(step.keyword, step.text);
            // The attribute codes as the file holds them.
            for (char& ch : out)
                ch = ch == 17 ? '<' : ch == 19 ? '>' : ch;
            EXPECT_EQ(out, step.written) << step.keyword << " " << step.text;
        }
    }
}

TEST_F(PageEmitRun, TemplatesWithTheirTexts) {
    Macro("SETANCHOR", B(1));
    Macro("ANCHOR", "Pic");
    Macro("SETANCHOR", B(3));
    Macro("ANCHOR", "Pic");
    Macro("CLR", "12");
    Macro("RED");
    Macro("COLRESET");
    Macro("TAB");
    Macro("BULLET");
    Macro("CHARTAG", "Emph");
    Macro("ENDCHARTAG");
    Macro("ENDCHARTAG");
    Macro("NOTE", "n");
    Macro("HLB");
    Macro("BASELINE", "3");
    EXPECT_EQ(Output(),
              "<$&Pic[v]><$&Pic><C12><C5,0,0,255,0,0,0><C255><9><195><$[Emph><$]Emph><$!n>\r\n\r\n");
}

TEST_F(PageEmitRun, MacroTextsAreCutAt255Bytes) {
    EXPECT_EQ(Macro("NOTE", std::string(300, 'a')), B(17) + "$!" + std::string(255, 'a') + B(19));
}

TEST_F(PageEmitRun, TableCodesOutsideATableAreRefused) {
    for (int code : {16, 18, 20}) {
        boxes_.clear();
        EXPECT_EQ(Text("ab" + B(code) + "cd"), 0) << code;
        EXPECT_EQ(boxes_, std::vector<std::string>{"Invalid file format"}) << code;
    }
    EXPECT_EQ(Output(), "");
}

// A field format of a frame field, made through recfmt as the host makes it.
class FrameFormat : public pageemit_test::FieldFormatTest {
  protected:
    // A text frame field sized by its tag, its files in `folder` with extension "txt".
    void TextFrame(const char* tag, const char* folder) {
        fmt_.setNumber(1, 5, format_);
        fmt_.setByte(14, 'T', format_);
        fmt_.setText(8, tag, format_);
        fmt_.setText(5, folder, format_);
        fmt_.setText(6, "txt", format_);
        fmt_.setNumber(15, 2, format_);
        fmt_.setNumber(2, 36, format_);
    }
};

TEST_F(FrameFormat, FieldsBeforeAnyRunUseTheBuiltInMarks) {
    fmt_.setNumber(1, 4, format_);
    for (auto [position, mark] : {std::pair{0, "[-]"}, {1, "[v]"}, {2, "[^]"}}) {
        fmt_.setNumber(2, position, format_);
        EXPECT_EQ(std::string(flt_.FltFileFmt("Frame12345678901234", format_)),
                  B(17) + "$&Frame12345678901" + mark + B(19));
    }
    TextFrame("Side", "C:\\text");
    EXPECT_STREQ(flt_.FltFileFmt("notes", format_), "{CREATEFRAME:Side,0,0,C:\\text\\notes.txt,0,51,0,[^]}");
}

// The frames list reads a path's commas back (see Import.CommasInAFramesPathReadBackWhole); a
// tag cannot keep its commas and a path on the same line, so the tag loses them.
TEST_F(FrameFormat, ACommaInTheFrameTagIsLeftOutAndOneInThePathKept) {
    TextFrame("Side,wide", "C:\\My, files");
    EXPECT_STREQ(flt_.FltFileFmt("notes", format_),
                 "{CREATEFRAME:Sidewide,0,0,C:\\My, files\\notes.txt,0,51,0,[^]}");
}

// A frame field's value cannot end the host's macro, start a line of the frames list or forge a
// code: control bytes and braces leave paths and tags, and brackets leave an anchor's name; the
// run tells how many went.
TEST_F(FrameFormat, FieldValuesCannotBreakAFramesText) {
    FltContext run = flt_.FltInitEx(nullptr, "", 0, "");
    ASSERT_NE(run, nullptr);
    TextFrame("Si{d}e\r\n", "C:\\t}xt");
    EXPECT_STREQ(flt_.FltFileFmt(("no\r\ntes" + B(1) + B(20) + "}{x").c_str(), format_),
                 "{CREATEFRAME:Side,0,0,C:\\txt\\notesx.txt,0,51,0,[^]}");
    fmt_.setNumber(1, 4, format_);
    fmt_.setNumber(2, 1, format_);
    EXPECT_EQ(std::string(flt_.FltFileFmt(("R<C>{X}\r" + B(19)).c_str(), format_)),
              B(17) + "$&RCX[v]" + B(19));
    EXPECT_STREQ(flt_.FltGetMessages(run),
                 "17 characters that no tag, frame name or path can hold were dropped\n");
    flt_.FltCloseEx(run);
}

// The host offers the import formats by position; each list ends with "Auto-Detect" (import
// filter 0) and a one-character entry.
TEST_F(FrameFormat, ImportFormatListsEndWithAutoDetect) {
    struct List {
        UINT first;
        int autoDetect;
    };
    for (List list : {List{1280, 42}, List{1536, 72}, List{1792, 72}}) {
        char text[64];
        for (int i = 0; i < list.autoDetect; ++i)
            EXPECT_GT(LoadStringA(module_, list.first + i, text, sizeof text), 1) << list.first + i;
        ASSERT_GT(LoadStringA(module_, list.first + list.autoDetect, text, sizeof text), 0);
        EXPECT_STREQ(text, "Auto-Detect");
        EXPECT_EQ(LoadStringA(module_, list.first + list.autoDetect + 1, text, sizeof text), 1);
    }
}

TEST_F(FrameFormat, FramesBySizeModeAndKind) {
    FltContext run = flt_.FltInitEx(nullptr, "", 0, "");
    ASSERT_NE(run, nullptr);
    fmt_.setNumber(11, 300, format_);
    fmt_.setNumber(12, 200, format_);
    fmt_.setNumber(4, 2, format_);
    struct Case {
        int kind;
        char mode;
        int position;
        int anchor;
        const char* text;
    };
    const Case cases[] = {
        {6, 'C', 21, 0, "{CREATEFRAME:,300,200,D:\\pic.bmp,1,31,0,[-]}"},
        {5, 'X', 42, 1, "{CREATEFRAME:,300,200,D:\\pic.bmp,0,0,1,[v]}"}, // the width entered
        {7, 'T', 66, 3, "{CREATEFRAME:,0,0,D:\\pic.bmp,2,101,0,}"},
        {7, 'T', 72, 3, "{CREATEFRAME:,0,0,D:\\pic.bmp,2,0,0,}"},
    };
    for (const Case& c : cases) {
        fmt_.setNumber(1, c.kind, format_);
        fmt_.setByte(14, c.mode, format_);
        fmt_.setNumber(2, c.position, format_);
        fmt_.setNumber(15, c.anchor, format_);
        EXPECT_STREQ(flt_.FltFileFmt("D:\\pic.bmp", format_), c.text) << c.kind << c.mode;
    }
    flt_.FltCloseEx(run);
}

} // namespace
