// webemit's interface, its HTML writer and its macro handlers, driven as the host drives them.
#include "webemit_fixture.h"

#include "win32/user.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

using webemit_test::B;
using webemit_test::WebEmitRun;

// Checks what the filter answers without a run, then drives a run through the fixture: texts and
// macro results are written to a file and its bytes are compared. Macros and texts share one state
// within a run, such as open styles, a pending tag replacement or an unfinished attribute, so the
// order of calls in a test decides what is written. Output returns everything so far, which is why
// later expectations repeat the earlier text.
TEST(WebEmit, AnswersTheHostsQuestions) {
    HMODULE module = LoadLibraryA("webemit.flt");
    ASSERT_NE(module, nullptr);
    FltWebFunctions flt;
    ASSERT_TRUE(FltBindWeb(module, flt));
    for (WORD ordinal = 1; ordinal < std::size(kFltWebExportNames); ++ordinal) // the same entries by ordinal
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))),
                  reinterpret_cast<void*>(GetProcAddress(module, kFltWebExportNames[ordinal])))
            << ordinal;

    char longName[kFltLongNameSize], shortName[kFltShortNameSize];
    int32_t kind = 0;
    uint16_t version = 0;
    EXPECT_EQ(flt.GetInfo(longName, shortName, &kind, &version), 4);
    EXPECT_STREQ(longName, "HTML");
    EXPECT_STREQ(shortName, "HTML");
    EXPECT_EQ(kind, 200);
    EXPECT_EQ(version, 0x0301);

    auto keywords = webemit_test::KeywordIndexes(module);
    EXPECT_EQ(keywords.size(), 84u);
    EXPECT_EQ(keywords["USEOBJ"], 71);
    EXPECT_EQ(keywords["TITLE"], 72);
    EXPECT_EQ(keywords["TAG NOSUFFIX"], 59);
    EXPECT_EQ(keywords["COL_SETTINGS"], 83);

    HWND list =
        CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(flt.TagPalInitEx(list));
    std::vector<std::string> tags;
    for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
        char text[16];
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        tags.push_back(text);
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"P", "H1", "H2", "H3", "H4", "H5", "H6"}));
    DestroyWindow(list);

    // Without a run: no translation state, and the context-taking entries refuse null.
    EXPECT_EQ(flt.GetTranslateState(), 0);
    const char* result = nullptr;
    EXPECT_EQ(flt.ProcessMacro(nullptr, 4, "+", 1, &result), 0);
    flt.CloseEx(nullptr);
    EXPECT_EQ(flt.PostProcessData(), 1);
    FreeLibrary(module);
}

TEST_F(WebEmitRun, WritesDataAsEntitiesAndTemplatesAsMarkup) {
    struct Case {
        std::string in;
        std::string out;
    };
    // All cases run in one filter state, so each has to leave it ready for the next. Bytes 1 and 4
    // switch entity translation off and on; while it is off, bytes 17 and 19 pass through
    // unchanged instead of becoming < and >. Above 0x9F, letters with a named entity use it and
    // others a number, as 0xA1 becomes &#161;, but 0xA0 stays a plain byte. The byte 1 inside the
    // suppressed text leaves "<" untranslated, and the final byte 4 restores translation.
    const std::vector<Case> cases = {
        {"a<b & c>\"d\"", "a&lt;b &amp; c&gt;&quot;d&quot;"},
        {B(1) + "a<b & c" + B(4), "a<b & c"},
        {B(17) + "P" + B(19), "<P>"},
        {B(1) + B(17) + "P" + B(19) + B(4), "\x11P\x13"},
        {B(20) + B(21), "\"&"},
        {"\xA0\xA1\xE9\xD0\xD7\xF7\xBF\xC0\xFF", "\xA0&#161;&eacute;&#208;&#215;&#247;&#191;&Agrave;&yuml;"},
        // Text while suppressed is dropped, but the codes in it still count.
        {B(5) + "dropped" + B(1) + B(6) + "<", "<"},
        {B(4), ""},
    };
    std::string expected;
    for (const Case& c : cases) {
        Text(c.in);
        expected += c.out;
        EXPECT_EQ(Output(), expected) << "after " << c.in; // every call leaves the file up to date
    }
    EXPECT_EQ(flt_.GetTranslateState(), 1);
    Text(B(1));
    EXPECT_EQ(flt_.GetTranslateState(), 0);
    EXPECT_EQ(flt_.Write(file_, "", 0), 1);
}

TEST_F(WebEmitRun, LongTextsPassThroughTheBuffer) {
    // The input's 20003 bytes fit the 16-bit length of one write, while the translated output is
    // 100003 bytes long.
    std::string in(20000, '&');
    in += "end";
    Text(in);
    std::string out;
    for (int i = 0; i < 20000; ++i)
        out += "&amp;";
    EXPECT_EQ(Output(), out + "end");
}

TEST_F(WebEmitRun, AFailedWriteIsReported) {
    _lclose(file_);
    HFILE readOnly = _lopen(path_.c_str(), OF_READ);
    ASSERT_NE(readOnly, HFILE_ERROR);
    EXPECT_EQ(flt_.Write(readOnly, "text", 4), 0);
    _lclose(readOnly);
    // The new handle replaces the closed one in file_, so that TearDown closes the right file.
    file_ = _lopen(path_.c_str(), OF_READWRITE);
    EXPECT_EQ(flt_.Write(file_, "ok", 2), 1); // the buffer was emptied all the same
    EXPECT_EQ(Output(), "ok");
}

TEST_F(WebEmitRun, StylesCloseInReverseOrder) {
    Macro("BLD", "+");
    // An empty argument opens the style just as "+" does, whereas the "?" given to UND below
    // writes nothing.
    Macro("SML", "");
    Macro("ITL", "+");
    Text("x");
    Macro("NRM");
    EXPECT_EQ(Output(), "<B><SMALL><I>x</I></SMALL></B>");
    EXPECT_EQ(Macro("NRM"), ""); // nothing pending
    EXPECT_EQ(Macro("UND", "?"), "");
    Macro("BULLET");
    Macro("HLB");
    Macro("TITLE", "A \"quoted\" title");
    Macro("META", "NAME=\"x\"");
    EXPECT_EQ(Output(),
              "<B><SMALL><I>x</I></SMALL></B>&#183;<BR>\r\n<TITLE>A &quot;quoted&quot; title</TITLE>\r\n"
              "<META NAME=&quot;x&quot;>\r\n");
}

TEST_F(WebEmitRun, TagsTakeSuffixAndReplacement) {
    // The suffix stays in force for every later TAG, including a replaced one, but TAG NOSUFFIX
    // ignores it.
    Macro("TAG SUFFIX", " CLASS=\"intro\"");
    Macro("TAG", "P");
    Text("one");
    Macro("TAG NOSUFFIX", "H1");
    // The replacement is used up by the next TAG: the first "P" comes out as H2, the second as P
    // again.
    Macro("REPLACE TAG", "H2");
    Macro("TAG", "P");
    Macro("TAG", "P");
    EXPECT_EQ(Output(), "\r\n<P CLASS=\"intro\">one\r\n<H1>\r\n<H2 CLASS=\"intro\">\r\n<P CLASS=\"intro\">");
}

TEST_F(WebEmitRun, LinksSpanTwoFieldsAndKeepTheirAddressInside) {
    // The macro leaves the address quote open, so the next text lands inside the attribute with
    // its quotes and brackets encoded. The first FXEND closes the tag and the second writes </A>.
    EXPECT_EQ(Macro("TAG NOSUFFIX", "a href"), "\r\n" + B(17) + B(1) + "a href=\"");
    Text("http://x/?a=1&b=\"><script>");
    Macro("FXEND");
    Text("Fish & chips");
    Macro("FXEND");
    Macro("FXEND"); // nothing open
    EXPECT_EQ(Output(), "\r\n<a href=\"http://x/?a=1&amp;b=&quot;&gt;&lt;script&gt;\">Fish &amp; chips</A>");
}

TEST_F(WebEmitRun, ImagesTakeTheirAlternateTextFromTheNextField) {
    std::string frame = "SRC=" + B(20) + "pics/a.gif" + B(20) + " ALT=" + B(20) + B(1);
    Macro("CREATEFRAME", frame);
    // This FXEND ends the picture field itself and leaves ALT open; the one after the text closes
    // the quote and the tag. An image without an open ALT is closed at once.
    Macro("FXEND");
    Text("A \"big\" fish");
    Macro("FXEND");
    Macro("CREATEFRAME", "SRC=" + B(20) + "b.gif" + B(20));
    EXPECT_EQ(Output(), "<IMG SRC=\"pics/a.gif\" ALT=\"A &quot;big&quot; fish\"><IMG SRC=\"b.gif\">");
}

TEST_F(WebEmitRun, CharacterTagsCloseOnlyWhatIsOpen) {
    EXPECT_EQ(Macro("ENDCHARTAG"), "");
    EXPECT_EQ(Macro("CHARTAG", ""), "");
    Macro("CHARTAG", "CODE");
    Text("x");
    Macro("ENDCHARTAG");
    EXPECT_EQ(Macro("ENDCHARTAG"), "");
    // The tag name is cut to 63 characters, and the closing tag uses the same cut name.
    Macro("CHARTAG", std::string(100, 'K'));
    Macro("ENDCHARTAG");
    EXPECT_EQ(Output(), "<CODE>x</CODE><" + std::string(63, 'K') + "></" + std::string(63, 'K') + ">");
}

TEST_F(WebEmitRun, MacroTextsAreCutAt4191Bytes) {
    std::string text(5000, 'x');
    std::string out = Macro("INDEX", text);
    // The limit applies to the macro's text, not to the result: 4191 bytes plus "ISINDEX " and two
    // control bytes make 4201.
    EXPECT_EQ(out, B(17) + "ISINDEX " + std::string(4191, 'x') + B(19));
    // Unsupported keywords write nothing.
    EXPECT_EQ(Macro("NEWPAGE", "x"), "");
    EXPECT_EQ(Macro("HA_SETTINGS", "1,2"), "");
}

} // namespace
