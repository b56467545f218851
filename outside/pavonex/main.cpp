// The desktop-publishing application's automation server, as a stand-in: `pavonex /RegServer`
// (or no argument) writes its registration under the ProgID; started by a client (/Automation or
// -Embedding) it serves the application object until the last client lets go.
//
// Methods by number: 701 (name) opens a publication (an untitled one for ""), 702 (path, ...) opens
// a publication file, 705 the number open, 706 (i) makes publication i current, 708 (a, b) is
// only journalled, 919 (&id) the current publication's name and id, 940/941 (i) its paragraph
// tags, 956/957 (i) its character tags. 990 (window) posts the registered style message to a
// window (of any process), as the application does when a style sheet changes.
//
// The tagged-text filter calls the application's methods by name (FileNew ... ViewRedraw): they
// work on the current publication's chapters, pages, frames and text files (document.h); each
// call is journalled by its name and arguments.
#include "document.h"
#include "standin.h"

#include "classlib/app.h"
#include "classlib/ole.h"
#include "win32/win32.h"

#include "support/usage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// {4653A001-AE1A-11CF-88C8-00C0F006E85D}
const CLSID kApplicationClass = {
    0x4653a001, 0xae1a, 0x11cf, {0x88, 0xc8, 0x00, 0xc0, 0xf0, 0x06, 0xe8, 0x5d}};

// A null string is journalled as "", like an empty one.
std::string Quoted(const char* text) {
    return std::string("\"") + (text ? text : "") + "\"";
}

// The object that clients automate. It has no data members: a call that concerns the publications
// builds a State, changes it and saves it, and a call that concerns one document goes through
// Edit, which loads and saves that document around a small function. What one call leaves for the
// next, such as the selected frame or the search text, therefore passes through the state file.
// Failures reach the client as dispatch exceptions or, from the two handlers that unpack their own
// arguments, also as an HRESULT.
class CPavonexApplication : public CCmdTarget {
    DECLARE_DYNCREATE(CPavonexApplication)
  public:
    // The lock taken here and given back in the destructor keeps the server running for as long as
    // an application object exists. The two must stay paired, or the process would end under a
    // client or never end.
    CPavonexApplication() {
        EnableAutomation();
        AfxOleLockApp();
    }
    ~CPavonexApplication() override { AfxOleUnlockApp(); }

    // A null name is taken as "", which gives an untitled publication.
    void NewPublication(LPCSTR name) {
        pavonex::Journal("701 " + Quoted(name));
        pavonex::State state;
        state.Add(name ? name : "");
        state.Save();
    }
    // The unnamed parameters are there because the dispatch map's entry passes seven arguments;
    // the path alone has an effect.
    void OpenPublication(LPCSTR path, LPCSTR, BOOL, long, BOOL, BOOL, long) {
        pavonex::Journal("702 " + Quoted(path));
        // Looked for before the State is touched, so a missing file leaves the open publications
        // as they were. The journal has the call by then, failed or not.
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            AfxThrowOleDispatchException(1, "The publication cannot be opened.");
        pavonex::State state;
        state.Add(path);
        state.Save();
    }
    long PublicationCount() {
        pavonex::Journal("705");
        return static_cast<long>(pavonex::State().Open().size());
    }
    // The throw comes before Save, so a refused index changes nothing in the state file.
    void SelectPublication(long index) {
        pavonex::Journal("706 " + std::to_string(index));
        pavonex::State state;
        if (!state.Select(index)) AfxThrowOleDispatchException(2, "No such publication.");
        state.Save();
    }
    void StartUp(BOOL a, BOOL b) {
        pavonex::Journal("708 " + std::to_string(a ? 1 : 0) + " " + std::to_string(b ? 1 : 0));
    }
    // The name is the return value and the id goes out through the pointer, so that one call
    // answers both.
    CString CurrentPublication(long* id) {
        pavonex::Journal("919");
        pavonex::State state;
        // Current() counts from 1, and anything lower means that no publication is current. That
        // is an ordinary answer here, id -1 and an empty name, where Edit would fail the call.
        if (state.Current() < 1) {
            *id = -1;
            return CString();
        }
        // From the count that starts at 1 to the vector's index: current 1 is element 0.
        const pavonex::Publication& p = state.Open()[static_cast<size_t>(state.Current() - 1)];
        *id = p.id;
        return CString(p.name.c_str());
    }
    // The number given to TagCount and Tag serves the journal alone; the section name chooses the
    // list. The four methods by number and the two by name share these helpers.
    long ParagraphTagCount() { return TagCount(940, "Paragraph Tags"); }
    CString ParagraphTag(long i) { return Tag(941, "Paragraph Tags", i); }
    long CharacterTagCount() { return TagCount(956, "Character Tags"); }
    CString CharacterTag(long i) { return Tag(957, "Character Tags", i); }
    void AnnounceStyles(long window) {
        pavonex::Journal("990");
        // A window handle comes in as a signed 32-bit number. The step through uint32_t keeps its
        // top bit from being spread over the upper half of a 64-bit pointer: -2 becomes 0xFFFFFFFE
        // and not 0xFFFFFFFFFFFFFFFE.
        HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(window)));
        // Registering the same text gives the same message number in every process of the session,
        // which is how a window elsewhere can know the message. Posting does not wait for the
        // window to handle it.
        if (!PostMessageA(target, RegisterWindowMessageA(pavonex::kStyleMessage), 0, 0))
            AfxThrowOleDispatchException(4, "No such window.");
    }

    // --- the tagged-text filter's methods, called by name -----------------------------------
    void SetVisible(BOOL a, BOOL b) { pavonex::Journal("SetVisible " + Flag(a) + " " + Flag(b)); }
    // Does what NewPublication does with an empty name, but is journalled by its own name.
    void FileNew() {
        pavonex::Journal("FileNew");
        pavonex::State state;
        state.Add("");
        state.Save();
    }
    // The by-name form of OpenPublication, with the same check and the same error code, and the
    // path as its sole argument.
    void FileOpen(LPCSTR path) {
        pavonex::Journal("FileOpen " + Quoted(path));
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            AfxThrowOleDispatchException(1, "The publication cannot be opened.");
        pavonex::State state;
        state.Add(path);
        state.Save();
    }
    long CountWindows() {
        pavonex::Journal("CountWindows");
        return static_cast<long>(pavonex::State().Open().size());
    }
    void NextDocWindow() { Cycle("NextDocWindow", 1); }
    void PrevDocWindow() { Cycle("PrevDocWindow", -1); }
    void FileSave() {
        pavonex::Journal("FileSave");
        // Edit gets no line here, as the call is in the journal already and would otherwise be
        // there twice. Saving only clears the modified mark; the publication file is not written.
        Edit([](pavonex::Document& d) { d.modified = 0; });
    }
    // Both arguments are journalled and go no further: Close is called without them, and a
    // modified document is not held back.
    void FileClose(long value, BOOL save) {
        pavonex::Journal("FileClose " + std::to_string(value) + " " + Flag(save));
        pavonex::State state;
        state.Close();
        state.Save();
    }
    void FilePrintDefault() { pavonex::Journal("FilePrintDefault"); }
    void FilePrint(long how, long from, long to) {
        // The line names a chapter, which is known only once the document is loaded, so it is
        // journalled inside the function and not passed to Edit. It follows that a call refused
        // for a `from` below 1, or for want of a publication, leaves no line.
        Edit(
            [&](pavonex::Document& d) {
                pavonex::Journal("FilePrint " + std::to_string(how) + " " + std::to_string(from) + " " +
                                 std::to_string(to) + " " +
                                 Quoted(d.chapters[static_cast<size_t>(from - 1)].name.c_str()));
            },
            from < 1);
    }
    void FileRemove() { pavonex::Journal("FileRemove"); }
    void FileExit() { pavonex::Journal("FileExit"); }
    CString PublicationName() {
        pavonex::Journal("PublicationName");
        pavonex::State state;
        // Without a publication the answer is an empty name, not an error, as in
        // CurrentPublication.
        if (state.Current() < 1) return CString();
        return CString(state.Open()[static_cast<size_t>(state.Current() - 1)].name.c_str());
    }
    // The -1 makes the helper journal the method's name in place of a number.
    long ParaTagCount() { return TagCount(-1, "Paragraph Tags"); }
    CString ParaTagGetAt(long i) { return Tag(-1, "Paragraph Tags", i); }
    // This and the text methods after it, up to TextStartOfArticle, leave a journal line and
    // nothing else. They load no document, so they succeed even when no publication is open.
    void TypeText(LPCSTR text) { pavonex::Journal("TypeText " + Quoted(text)); }
    void InsertParagraph() { pavonex::Journal("InsertParagraph"); }
    void FormatParaFont(LPCSTR font) { pavonex::Journal("FormatParaFont " + Quoted(font)); }
    void FormatSetParaTag(LPCSTR tag) { pavonex::Journal("FormatSetParaTag " + Quoted(tag)); }
    void TextStartOfArticle() { pavonex::Journal("TextStartOfArticle"); }
    // The pattern of the methods that ask about the document: the function given to Edit puts the
    // answer into a local, because Edit itself returns nothing. Edit saves after a question too,
    // so the first one about a publication already writes its section to the state file.
    long ChapterCount() {
        long n = 0;
        Edit([&](pavonex::Document& d) { n = static_cast<long>(d.chapters.size()); }, false, "ChapterCount");
        return n;
    }
    CString ChapterGetAt(long i) {
        std::string name;
        // At throws for a number outside the list, which leaves Edit before it saves. The name is
        // copied out because the document is gone once Edit returns.
        Edit([&](pavonex::Document& d) { name = At(d.chapters, i).name; }, false,
             "ChapterGetAt " + std::to_string(i));
        return CString(name.c_str());
    }
    CString CurrentChapter() {
        std::string name;
        Edit([&](pavonex::Document& d) { name = d.Current().name; }, false, "CurrentChapter");
        return CString(name.c_str());
    }
    // Counts the files of the current chapter, not of the whole publication; ViewGotoPage with
    // mode 1 changes which chapter that is.
    long TextFileCount() {
        long n = 0;
        Edit([&](pavonex::Document& d) { n = static_cast<long>(d.Current().textFiles.size()); }, false,
             "TextFileCount");
        return n;
    }
    CString TextFileGetAt(long i) {
        std::string name;
        Edit([&](pavonex::Document& d) { name = At(d.Current().textFiles, i); }, false,
             "TextFileGetAt " + std::to_string(i));
        return CString(name.c_str());
    }
    CString CurrentTextFile() {
        std::string name;
        Edit(
            [&](pavonex::Document& d) {
                // The list grows at its end, so its last entry is the file added latest. A chapter
                // without text files answers an empty name.
                if (!d.Current().textFiles.empty()) name = d.Current().textFiles.back();
            },
            false, "CurrentTextFile");
        return CString(name.c_str());
    }
    // Text goes into the chapter (as one of its files) or, with mode 1 and a selected frame, into
    // the frame; a new publication's first import is its first text file.
    void FileImportText(LPCSTR path, long filter, long mode, BOOL a, BOOL add) {
        pavonex::Journal("FileImportText " + Quoted(path) + " " + std::to_string(filter) + " " +
                         std::to_string(mode) + " " + Flag(a) + " " + Flag(add));
        // A missing file is refused before Edit, so neither list gets a file that was not there at
        // the time of the import.
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            AfxThrowOleDispatchException(5, "No such file.");
        Edit([&](pavonex::Document& d) {
            std::string name = Leaf(path);
            pavonex::Chapter& c = d.Current();
            // The full path goes into the list that EditFindText reads from, once however often
            // the file is imported.
            if (std::find(c.imported.begin(), c.imported.end(), std::string(path)) == c.imported.end())
                c.imported.push_back(path);
            // The list that clients see holds bare names, and grows only when `add` is set.
            // Importing c:\a\x.txt and then c:\b\x.txt with it set gives two imported paths but
            // one text file, "x.txt".
            if (add && std::find(c.textFiles.begin(), c.textFiles.end(), name) == c.textFiles.end())
                c.textFiles.push_back(name);
            // Set on every import that gets this far, even one that found both entries already
            // there.
            d.modified = 1;
        });
    }
    // Pictures are journalled and not kept, which is why PictureFileCount answers 0. The path is
    // not checked, unlike that of a text import.
    void FileImportPicture(LPCSTR path, long filter, BOOL a, BOOL link) {
        pavonex::Journal("FileImportPicture " + Quoted(path) + " " + std::to_string(filter) + " " + Flag(a) +
                         " " + Flag(link));
    }
    // Mode 1 makes the named chapter current; mode 0 moves in it: code 0 first page, 1 last, 2 back one.
    void ViewGotoPage(long mode, LPCSTR chapter, long, long code, BOOL) {
        Edit(
            [&](pavonex::Document& d) {
                // Names are compared without regard to case, and the last match wins as the loop
                // runs on. A name that matches none leaves the chapter as it was, yet the page
                // still goes to 1.
                if (mode == 1) {
                    for (size_t i = 0; i < d.chapters.size(); ++i)
                        if (strcasecmp(d.chapters[i].name.c_str(), chapter) == 0)
                            d.chapter = static_cast<long>(i);
                    d.page = 1;
                } else if (code == 0) {
                    d.page = 1;
                } else if (code == 1) {
                    // The last page is the current chapter's own, as page numbers start again at 1
                    // in each chapter.
                    d.page = d.Current().pages;
                } else if (code == 2 && d.page > 1) {
                    --d.page;
                }
                // Frame numbers count within one page, so a selection would mean another frame
                // after the move. It is dropped even when the page stayed the same.
                d.frame = 0;
            },
            false,
            "ViewGotoPage " + std::to_string(mode) + " " + Quoted(chapter) + " " + std::to_string(code));
    }
    void FrameNext() {
        // The number is not compared with the page's frames here; FormatFrameGeneralGet turns down
        // one that is past the last. From no selection, 0, the step goes to the first frame.
        Edit([](pavonex::Document& d) { ++d.frame; }, false, "FrameNext");
    }
    long FrameCount() {
        long n = 0;
        // Asking the map for a page without frames makes an empty list for it. That does not reach
        // the state file, since Save passes over empty lists.
        Edit([&](pavonex::Document& d) { n = static_cast<long>(d.Current().frames[d.page].size()); }, false,
             "FrameCount");
        return n;
    }
    // The -1 is a mark and not a frame number: EditDelete acts on it, and FormatFrameGeneralGet
    // refuses it because it names no single frame.
    void FrameSelectAll() {
        Edit([](pavonex::Document& d) { d.frame = -1; }, false, "FrameSelectAll");
    }
    long FrameTagCount() {
        long n = 0;
        Edit([&](pavonex::Document& d) { n = static_cast<long>(d.frameTags.size()); }, false,
             "FrameTagCount");
        return n;
    }
    CString FrameTagGetAt(long i) {
        std::string name;
        Edit([&](pavonex::Document& d) { name = At(d.frameTags, i); }, false,
             "FrameTagGetAt " + std::to_string(i));
        return CString(name.c_str());
    }
    void FrameTagAddNew(LPCSTR tag, LPCSTR base) {
        // Added at the end, so the numbers that FrameTagGetAt takes for the earlier tags stay
        // valid. The base is journalled only.
        Edit([&](pavonex::Document& d) { d.frameTags.push_back(tag); }, false,
             "FrameTagAddNew " + Quoted(tag) + " " + Quoted(base));
    }
    // The new frame stands on the current page, named by its text, and is selected.
    void FormatCreateFrame(long, long, long width, long height, long, LPCSTR name) {
        Edit(
            [&](pavonex::Document& d) {
                // Must be a reference, or the new frame would go into a copy and be lost. A page
                // that had no frames gets its list here.
                auto& frames = d.Current().frames[d.page];
                frames.push_back(name);
                // The size after the addition is the new frame's number counted from 1: on a page
                // that had two frames, the new one is 3.
                d.frame = static_cast<long>(frames.size());
                d.modified = 1;
            },
            false,
            "FormatCreateFrame " + std::to_string(width) + " " + std::to_string(height) + " " + Quoted(name));
    }
    void FormatSetFrameTag(LPCSTR tag) { pavonex::Journal("FormatSetFrameTag " + Quoted(tag)); }
    // Answers an empty tag whatever FormatSetFrameTag was given, since that method keeps nothing.
    CString FormatGetFrameTag() {
        pavonex::Journal("FormatGetFrameTag");
        return CString();
    }
    void FormatAttachTextFile(LPCSTR name) { pavonex::Journal("FormatAttachTextFile " + Quoted(name)); }
    void FormatAttachPicture(LPCSTR name) { pavonex::Journal("FormatAttachPicture " + Quoted(name)); }
    long CurrentPageNumber() {
        long n = 0;
        Edit([&](pavonex::Document& d) { n = d.page; }, false, "CurrentPageNumber");
        return n;
    }
    void EditDelete() {
        Edit(
            [](pavonex::Document& d) {
                // The page's frames go when all of them are selected, as after FrameSelectAll. The
                // selection ends in either case.
                if (d.frame == -1) d.Current().frames.erase(d.page);
                d.frame = 0;
            },
            false, "EditDelete");
    }
    void PageDeletePages(long first, long last, LPCSTR chapter) {
        Edit(
            [&](pavonex::Document& d) {
                // The range is applied to the current chapter; the name passed in is for the
                // journal.
                pavonex::Chapter& c = d.Current();
                // Checked before anything is changed, and the throw also keeps Edit from saving.
                // Both ends belong to the range, so 3 to 3 is one page.
                if (first < 1 || last < first || last > c.pages)
                    AfxThrowOleDispatchException(6, "No such pages.");
                for (long p = first; p <= last; ++p)
                    c.frames.erase(p);
                // Deleting pages 2 to 4 of 10 takes away 4 - 2 + 1 = 3 and leaves 7.
                c.pages -= last - first + 1;
                // A view beyond the new end moves to the last page: with 7 pages left, page 9
                // becomes 7, while page 5 stays.
                d.page = std::min(d.page, c.pages);
            },
            false,
            "PageDeletePages " + std::to_string(first) + " " + std::to_string(last) + " " + Quoted(chapter));
    }
    long PictureFileCount() {
        pavonex::Journal("PictureFileCount");
        return 0;
    }
    // Answers an empty name for any number, without the range check of the other lists.
    CString PictureFileGetAt(long i) {
        pavonex::Journal("PictureFileGetAt " + std::to_string(i));
        return CString();
    }
    void EditSelectAll() { pavonex::Journal("EditSelectAll"); }
    void FormatFrameAnchor(BOOL a, long position, long b, long c) {
        pavonex::Journal("FormatFrameAnchor " + Flag(a) + " " + std::to_string(position) + " " +
                         std::to_string(b) + " " + std::to_string(c));
    }
    void EditInitFindText(LPCSTR text, LPCSTR, BOOL, BOOL, BOOL, BOOL, BOOL, BOOL, BOOL) {
        // The text is kept in the document, and so in the state file, because the search itself is
        // a later call, EditFindText. The options that follow the text are not used.
        Edit([&](pavonex::Document& d) { d.find = text; }, false, "EditInitFindText " + Quoted(text));
    }
    // Finds the marker in the chapter's imported text.
    BOOL EditFindText() {
        BOOL found = FALSE;
        Edit(
            [&](pavonex::Document& d) {
                // The files are read anew from their paths at each search, so a change made since
                // the import counts.
                for (const std::string& path : d.Current().imported) {
                    std::string text = pavonex::ReadWhole(path);
                    // An empty search text would be found at the start of any file, hence the test
                    // for it first. The comparison is of exact bytes, case included, and only
                    // whether there is a match is told, not where.
                    if (!d.find.empty() && text.find(d.find) != std::string::npos) found = TRUE;
                }
            },
            false, "EditFindText");
        return found;
    }
    BOOL PublicationModified() {
        BOOL modified = FALSE;
        // The stored number is reduced to yes or no. FileSave sets it to 0; a text import or a new
        // frame sets it to 1.
        Edit([&](pavonex::Document& d) { modified = d.modified != 0; }, false, "PublicationModified");
        return modified;
    }
    void ViewRedraw() { pavonex::Journal("ViewRedraw"); }
    // The colour dialog is not shown here: it answers the colour of [Colour] "Answer" of the
    // state file ("model,a,b,c,d") as if picked, or Cancel without one.
    BOOL ColorDialog(long owner, long* model, long* a, long* b, long* c, long* d) {
        // Journalled before the places are overwritten, so the line shows the colour that the
        // client came with.
        pavonex::Journal("ColorDialog " + std::to_string(owner) + " " + std::to_string(*model) + " " +
                         std::to_string(*a) + " " + std::to_string(*b) + " " + std::to_string(*c) + " " +
                         std::to_string(*d));
        char answer[128] = "";
        GetPrivateProfileStringA("Colour", "Answer", "", answer, sizeof answer, pavonex::kStateFile);
        long* places[] = {model, a, b, c, d};
        char* p = answer;
        // Cancel: the client's five places keep what they held.
        if (!*p) return FALSE;
        // Each turn reads a number, leaves `p` behind it and steps over one comma. An answer that
        // is too short fills the rest with 0, as strtol gives 0 at the end of the text: "2,5"
        // makes the first place 2, the second 5 and the other three 0.
        for (long* place : places) {
            *place = std::strtol(p, &p, 10);
            if (*p == ',') ++p;
        }
        return TRUE;
    }
    long ConvertColorToRGB(long* model, long* a, long* b, long* c, long*) {
        pavonex::Journal("ConvertColorToRGB " + std::to_string(*model));
        // Takes the three numbers as they are, whatever the model, and cuts each to its low byte.
        // RGB puts the first one lowest: 255, 128 and 0 give 255 + 128 * 256 = 33023.
        return static_cast<long>(RGB(*a & 0xFF, *b & 0xFF, *c & 0xFF));
    }
    // Either FrameFirst (select) to select the page's first frame, or FrameFirst (FALSE, n, TRUE,
    // FALSE) to select frame n of the page.
    static HRESULT FrameFirst(CCmdTarget* target, WORD, DISPPARAMS* p, VARIANT*, UINT*) {
        // A static handler gets the object as its base class and unpacks the arguments itself,
        // which lets one name accept two argument counts. An ordinary map entry has one fixed list
        // of types.
        auto* self = static_cast<CPavonexApplication*>(target);
        // With one argument its value is not looked at, and `n` stays 1.
        if (p->cArgs != 1 && p->cArgs != 4) return DISP_E_BADPARAMCOUNT;
        long n = 1;
        if (p->cArgs == 4) {
            VARIANT v;
            VariantInit(&v);
            // Automation passes arguments in reverse order, so of four the second is at index 2
            // and the first at 3. The conversion goes into a variant of our own, which accepts
            // other numeric types and leaves the client's argument alone.
            if (VariantChangeType(&v, &p->rgvarg[2], 0, VT_I4) != S_OK) return DISP_E_TYPEMISMATCH;
            n = v.lVal;
        }
        // Carries the outcome out of the function below, as Edit has no return value. Setting it
        // does not stop Edit from saving, but the selection is unchanged then.
        HRESULT hr = S_OK;
        self->Edit(
            [&](pavonex::Document& d) {
                // A frame asked for by number must be on the current page: with two frames there,
                // 1 and 2 are accepted, 0 and 3 are not.
                if (p->cArgs == 4 && (n < 1 || n > static_cast<long>(d.Current().frames[d.page].size())))
                    hr = DISP_E_EXCEPTION;
                else
                    d.frame = n;
            },
            false, p->cArgs == 1 ? "FrameFirst" : "FrameFirst " + std::to_string(n));
        return hr;
    }
    // Eleven places by reference; the selected frame's text goes into the text one (the last).
    static HRESULT FormatFrameGeneralGet(CCmdTarget* target, WORD, DISPPARAMS* p, VARIANT*, UINT*) {
        auto* self = static_cast<CPavonexApplication*>(target);
        if (p->cArgs != 11) return DISP_E_BADPARAMCOUNT;
        // The arguments are in reverse order, so index 0 is the last of the eleven. The other ten
        // are neither checked nor filled.
        VARIANT& text = p->rgvarg[0];
        // The type must be exactly a string by reference, and its pointer set, because the code
        // below frees and replaces the string behind it.
        if (text.vt != (VT_BSTR | VT_BYREF) || !text.pbstrVal) return DISP_E_TYPEMISMATCH;
        HRESULT hr = S_OK;
        self->Edit(
            [&](pavonex::Document& d) {
                const auto& frames = d.Current().frames[d.page];
                // Refuses no selection (0) and all frames (-1) as well as a number past the last,
                // since the text of one frame is wanted. The client's string is still untouched at
                // this point.
                if (d.frame < 1 || d.frame > static_cast<long>(frames.size())) {
                    hr = DISP_E_EXCEPTION;
                    return;
                }
                const std::string& name = frames[static_cast<size_t>(d.frame - 1)];
                std::u16string wide(name.begin(), name.end());
                // The place belongs to the client and may hold a string from an earlier call,
                // which would leak if it were just overwritten; freeing a null one does nothing.
                // The client then owns the new string and frees it.
                SysFreeString(*text.pbstrVal);
                *text.pbstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                                   static_cast<UINT>(wide.size()));
            },
            false, "FormatFrameGeneralGet");
        return hr;
    }

    DECLARE_DISPATCH_MAP()

  private:
    static std::string Flag(BOOL b) { return b ? "1" : "0"; }
    // Both kinds of slash separate, and the last one counts: "c:\docs/a.txt" gives "a.txt". A path
    // without a slash is returned whole, and a null one as "".
    static std::string Leaf(const char* path) {
        std::string p = path ? path : "";
        size_t slash = p.find_last_of("\\/");
        return slash == std::string::npos ? p : p.substr(slash + 1);
    }
    // Clients count from 1, and every number outside the list becomes a dispatch exception. Called
    // from within Edit, that also leaves the saved document alone. The result refers into the
    // list, so callers copy it while the document still exists.
    template <class T> static const T& At(const std::vector<T>& list, long i) {
        if (i < 1 || i > static_cast<long>(list.size())) AfxThrowOleDispatchException(3, "No such item.");
        return list[static_cast<size_t>(i - 1)];
    }
    // Moves through the open publications by `step`, 1 or -1; what happens at either end is up to
    // State::Next.
    void Cycle(const char* name, int step) {
        pavonex::Journal(name);
        pavonex::State state;
        state.Next(step);
        state.Save();
    }
    // Runs `f` on the current publication's document and keeps what it changed; journals `line`
    // first when given. Without a publication, or when `refuse`, the call fails.
    template <class F> void Edit(F f, bool refuse = false, const std::string& line = std::string()) {
        // Written ahead of the checks, so a call that fails below is in the journal too.
        if (!line.empty()) pavonex::Journal(line);
        pavonex::State state;
        // Both reasons give the client the same error code and text.
        if (state.Current() < 1 || refuse) AfxThrowOleDispatchException(2, "No publication.");
        const pavonex::Publication& p = state.Open()[static_cast<size_t>(state.Current() - 1)];
        // The publication's name doubles as the path of its file. For an untitled one it is empty,
        // and Load then starts with a single chapter.
        pavonex::Document d = pavonex::Document::Load(p.id, p.name);
        f(d);
        // Reached only when `f` returns. If it throws, the changed copy is discarded and the state
        // file keeps the document as it was before the call.
        d.Save(p.id);
    }
    // A negative number stands for the caller by name, and the journal then gets that name.
    long TagCount(int method, const char* section) {
        pavonex::Journal(method < 0 ? std::string("ParaTagCount") : std::to_string(method));
        return static_cast<long>(pavonex::State().Tags(section).size());
    }
    CString Tag(int method, const char* section, long i) {
        pavonex::Journal((method < 0 ? std::string("ParaTagGetAt") : std::to_string(method)) + " " +
                         std::to_string(i));
        std::vector<std::string> tags = pavonex::State().Tags(section);
        // The list is read afresh for this call, so the range is that of the tags as they are now,
        // not of a count that the client asked for earlier.
        if (i < 1 || i > static_cast<long>(tags.size())) AfxThrowOleDispatchException(3, "No such tag.");
        return CString(tags[static_cast<size_t>(i - 1)].c_str());
    }
};

// Lets the factory create the object from its runtime class. In the map that follows, the entries
// with a number keep it as their dispatch id, for clients that call by number; the others are
// looked up by name. The types of each entry must agree with its method's parameters and result,
// as the call is made by them and the compiler does not compare the two. FrameFirst and
// FormatFrameGeneralGet are written as plain entries because they take the raw arguments.
IMPLEMENT_DYNCREATE(CPavonexApplication, CCmdTarget)
BEGIN_DISPATCH_MAP(CPavonexApplication, CCmdTarget)
DISP_FUNCTION_ID(CPavonexApplication, "NewPublication", 701, NewPublication, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CPavonexApplication, "OpenPublication", 702, OpenPublication, VT_EMPTY,
                 VTS_BSTR VTS_BSTR VTS_BOOL VTS_I4 VTS_BOOL VTS_BOOL VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "PublicationCount", 705, PublicationCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPavonexApplication, "SelectPublication", 706, SelectPublication, VT_EMPTY, VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "StartUp", 708, StartUp, VT_EMPTY, VTS_BOOL VTS_BOOL)
DISP_FUNCTION_ID(CPavonexApplication, "CurrentPublication", 919, CurrentPublication, VT_BSTR, VTS_PI4)
DISP_FUNCTION_ID(CPavonexApplication, "ParagraphTagCount", 940, ParagraphTagCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPavonexApplication, "ParagraphTag", 941, ParagraphTag, VT_BSTR, VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "CharacterTagCount", 956, CharacterTagCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPavonexApplication, "CharacterTag", 957, CharacterTag, VT_BSTR, VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "AnnounceStyles", 990, AnnounceStyles, VT_EMPTY, VTS_I4)
DISP_FUNCTION(CPavonexApplication, "ColorDialog", ColorDialog, VT_BOOL,
              VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4)
DISP_FUNCTION(CPavonexApplication, "ConvertColorToRGB", ConvertColorToRGB, VT_I4,
              VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4)
DISP_FUNCTION(CPavonexApplication, "FileNew", FileNew, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "FileOpen", FileOpen, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION(CPavonexApplication, "CountWindows", CountWindows, VT_I4, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "NextDocWindow", NextDocWindow, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "PrevDocWindow", PrevDocWindow, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "FileSave", FileSave, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "FileClose", FileClose, VT_EMPTY, VTS_I4 VTS_BOOL)
DISP_FUNCTION(CPavonexApplication, "FilePrintDefault", FilePrintDefault, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "FilePrint", FilePrint, VT_EMPTY, VTS_I4 VTS_I4 VTS_I4)
DISP_FUNCTION(CPavonexApplication, "FileRemove", FileRemove, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "FileExit", FileExit, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "PublicationName", PublicationName, VT_BSTR, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "ParaTagCount", ParaTagCount, VT_I4, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "ParaTagGetAt", ParaTagGetAt, VT_BSTR, VTS_I4)
DISP_FUNCTION(CPavonexApplication, "TypeText", TypeText, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION(CPavonexApplication, "InsertParagraph", InsertParagraph, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "FormatParaFont", FormatParaFont, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION(CPavonexApplication, "FormatSetParaTag", FormatSetParaTag, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION(CPavonexApplication, "TextStartOfArticle", TextStartOfArticle, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "ChapterCount", ChapterCount, VT_I4, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "ChapterGetAt", ChapterGetAt, VT_BSTR, VTS_I4)
DISP_FUNCTION(CPavonexApplication, "CurrentChapter", CurrentChapter, VT_BSTR, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "TextFileCount", TextFileCount, VT_I4, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "TextFileGetAt", TextFileGetAt, VT_BSTR, VTS_I4)
DISP_FUNCTION(CPavonexApplication, "CurrentTextFile", CurrentTextFile, VT_BSTR, VTS_NONE)
DISP_FUNCTION(CPavonexApplication, "SetVisible", SetVisible, VT_EMPTY, VTS_BOOL VTS_BOOL)
DISP_FUNCTION(CPavonexApplication, "FileImportText", FileImportText, VT_EMPTY,
              VTS_BSTR VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL)
DISP_FUNCTION(CPavonexApplication, "FileImportPicture", FileImportPicture, VT_EMPTY,
              VTS_BSTR VTS_I4 VTS_BOOL VTS_BOOL)
DISP_FUNCTION(CPavonexApplication, "ViewGotoPage", ViewGotoPage, VT_EMPTY,
              VTS_I4 VTS_BSTR VTS_I4 VTS_I4 VTS_BOOL){"FrameFirst", DISPID_UNKNOWN,
                                                      &CPavonexApplication::FrameFirst},
    DISP_FUNCTION(CPavonexApplication, "FrameNext", FrameNext, VT_EMPTY,
                  VTS_NONE) DISP_FUNCTION(CPavonexApplication, "FrameCount", FrameCount, VT_I4, VTS_NONE)
        DISP_FUNCTION(CPavonexApplication, "FrameSelectAll", FrameSelectAll, VT_EMPTY,
                      VTS_NONE) DISP_FUNCTION(CPavonexApplication, "FrameTagCount", FrameTagCount, VT_I4,
                                              VTS_NONE) DISP_FUNCTION(CPavonexApplication, "FrameTagGetAt",
                                                                      FrameTagGetAt, VT_BSTR, VTS_I4)
            DISP_FUNCTION(CPavonexApplication, "FrameTagAddNew", FrameTagAddNew, VT_EMPTY,
                          VTS_BSTR VTS_BSTR) DISP_FUNCTION(CPavonexApplication, "FormatCreateFrame",
                                                           FormatCreateFrame, VT_EMPTY,
                                                           VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BSTR)
                DISP_FUNCTION(CPavonexApplication, "FormatSetFrameTag", FormatSetFrameTag, VT_EMPTY, VTS_BSTR)
                    DISP_FUNCTION(CPavonexApplication, "FormatGetFrameTag", FormatGetFrameTag, VT_BSTR,
                                  VTS_NONE) DISP_FUNCTION(CPavonexApplication, "FormatAttachTextFile",
                                                          FormatAttachTextFile, VT_EMPTY, VTS_BSTR)
                        DISP_FUNCTION(CPavonexApplication, "FormatAttachPicture", FormatAttachPicture,
                                      VT_EMPTY,
                                      VTS_BSTR) DISP_FUNCTION(CPavonexApplication, "CurrentPageNumber",
                                                              CurrentPageNumber, VT_I4, VTS_NONE)
                            DISP_FUNCTION(CPavonexApplication, "EditDelete", EditDelete, VT_EMPTY, VTS_NONE)
                                DISP_FUNCTION(CPavonexApplication, "PageDeletePages", PageDeletePages,
                                              VT_EMPTY, VTS_I4 VTS_I4 VTS_BSTR)
                                    DISP_FUNCTION(CPavonexApplication, "PictureFileCount", PictureFileCount,
                                                  VT_I4, VTS_NONE)
                                        DISP_FUNCTION(CPavonexApplication, "PictureFileGetAt",
                                                      PictureFileGetAt, VT_BSTR, VTS_I4)
                                            DISP_FUNCTION(CPavonexApplication, "EditSelectAll", EditSelectAll,
                                                          VT_EMPTY, VTS_NONE)
                                                DISP_FUNCTION(CPavonexApplication, "FormatFrameAnchor",
                                                              FormatFrameAnchor, VT_EMPTY,
                                                              VTS_BOOL VTS_I4 VTS_I4 VTS_I4){
                                                    "FormatFrameGeneralGet", DISPID_UNKNOWN,
                                                    &CPavonexApplication::FormatFrameGeneralGet},
    DISP_FUNCTION(CPavonexApplication, "EditInitFindText", EditInitFindText, VT_EMPTY,
                  VTS_BSTR VTS_BSTR VTS_BOOL VTS_BOOL VTS_BOOL VTS_BOOL VTS_BOOL VTS_BOOL VTS_BOOL)
        DISP_FUNCTION(CPavonexApplication, "EditFindText", EditFindText, VT_BOOL, VTS_NONE)
            DISP_FUNCTION(CPavonexApplication, "PublicationModified", PublicationModified, VT_BOOL, VTS_NONE)
                DISP_FUNCTION(CPavonexApplication, "ViewRedraw", ViewRedraw, VT_EMPTY, VTS_NONE)
                    END_DISPATCH_MAP()

                        class CPavonexApp : public CWinApp {
  public:
    CPavonexApp() : CWinApp("Pavonex") {}
    // The return value decides what AfxWinMain does next: TRUE goes on to the message loop, FALSE
    // ends the process.
    BOOL InitInstance() override {
        // OLE has to be set up before the factory can be offered to clients.
        if (!AfxOleInit()) return FALSE;
        CCommandLineInfo info;
        ParseCommandLine(info);
        // These flags come from the switches with which COM or a client starts the server. Any
        // other command line, not just /RegServer, goes on to the registration below.
        if (info.m_bRunEmbedded || info.m_bRunAutomated) {
            // Makes every factory object of the process, here `m_factory`, available to COM.
            // Without it the client that started the server would wait for a class that never
            // appears.
            COleTemplateServer::RegisterAll();
            return TRUE; // serves until the last client lets go
        }
        m_factory.UpdateRegistry(kDtpProgIdName);
        // FALSE here is no failure: the registration is done and there is nothing to run a message
        // loop for.
        return FALSE;
    }
    static constexpr const char* kDtpProgIdName = "ZeltaPavonex.Automation.7";
    // A member of the application object, so that it exists before InitInstance registers it or
    // writes its registry entries. The FALSE lets one running server create objects for several
    // clients, where TRUE would have a process started for each.
    COleObjectFactory m_factory{kApplicationClass, RUNTIME_CLASS(CPavonexApplication), FALSE, kDtpProgIdName};
};

// Has to be a global: its constructor runs before main and makes it known as the application that
// AfxWinMain then drives. There can be one such object only.
CPavonexApp theApp;

} // namespace

namespace {

const char kUsage[] =
    "usage: pavonex [/RegServer]\n"
    "\n"
    "The desktop-publishing application's automation server (a stand-in). With /RegServer, or with no\n"
    "argument, it enters its registration in the registry and ends; started by an automation client\n"
    "(/Automation or -Embedding) it serves the application object until the last client lets go. Its\n"
    "publications and the journal of the calls it answered are under the data root's\n"
    "drives/c/pavonex/.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered first, so that asking for help does not write the registration, which is what a
    // command line without a known switch would do.
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    // AfxWinMain expects the arguments as one writable string without the program's name, so they
    // are joined from argv[1] on with blanks between. With no arguments the string is empty, and
    // InitInstance registers the server.
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    // SW_HIDE is passed as the show state because the server has no window to show. The result
    // becomes the exit code of the process.
    return AfxWinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_HIDE);
}
