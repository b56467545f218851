// The clipboard: open and owner rules, delayed rendering, and one clipboard shared by the
// programs of a data root.
#include "clipboard_data.h"
#include "detail/handles.h"
#include "user/clipstore.h"
#include "user_test.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace usertest;

namespace {

class Clipboard : public UserTest {
  protected:
    void TearDown() override {
        while (GetOpenClipboardWindow() || CloseClipboard()) {
        }
        standin::SetClipboardFailure(false);
        UserTest::TearDown();
    }
};

// A program of the clipboard tests (clipboard_child.cpp) with its stdin and stdout.
class Program {
  public:
    explicit Program(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::string path = suite_test::ProgramFolder() + "/win32_clipboard_child";
            std::vector<char*> argv{path.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = fdopen(in[1], "w");
        fromChild_ = fdopen(out[0], "r");
    }
    ~Program() {
        if (toChild_) fclose(toChild_);
        if (fromChild_) fclose(fromChild_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The next line the child writes, without its newline; while waiting, serves what the
    // child sends to this process's windows.
    std::string Line() {
        std::string line;
        for (;;) {
            int c = fgetc(fromChild_);
            if (c == EOF || c == '\n') return line;
            line.push_back(static_cast<char>(c));
        }
    }
    void Say(const char* text) {
        std::fputs(text, toChild_);
        std::fflush(toChild_);
    }
    // Its exit code, serving its messages meanwhile.
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            standin::PumpMessages();
            usleep(2000);
        }
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
    FILE* toChild_ = nullptr;
    FILE* fromChild_ = nullptr;
};

// Replaces the clipboard's record as another program of the data root would.
void WriteBoard(const std::string& bytes) {
    std::string folder = standin::DataRoot() + "/clipboard";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/board", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FromHex(const char* hex) {
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

std::string Picture() {
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 1, 2, 30, 40);
    HMETAFILE mf = CloseMetaFile(dc);
    std::string bits(GetMetaFileBitsEx(mf, 0, nullptr), '\0');
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    return std::string("\x08\0\0\0\x64\0\0\0\x32\0\0\0", 12) + bits;
}

std::string Paste(UINT format) {
    Program child({"paste", std::to_string(format)});
    std::string line = child.Line();
    child.Wait();
    return line;
}

TEST_F(Clipboard, OpenAndOwnerRules) {
    HWND a = Top("a"), b = Top("b");
    EXPECT_EQ(SetClipboardData(CF_TEXT, cliptest::TextBlock("x")), nullptr) << "not open";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);

    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_TRUE(OpenClipboard(a)) << "the opener may open it again";
    EXPECT_FALSE(OpenClipboard(b)) << "one opener at a time";
    EXPECT_EQ(GetOpenClipboardWindow(), a);
    HGLOBAL early = cliptest::TextBlock("early");
    EXPECT_EQ(SetClipboardData(CF_TEXT, early), nullptr) << "only the owner sets data";
    GlobalFree(early);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), a);
    HGLOBAL text = cliptest::TextBlock("hello");
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
    EXPECT_NE(SetClipboardData(CF_OEMTEXT, cliptest::TextBlock("oem")), nullptr);
    HGLOBAL again = cliptest::TextBlock("hello again");
    EXPECT_EQ(SetClipboardData(CF_TEXT, again), again) << "a format set again replaces its data";
    EXPECT_EQ(GetClipboardData(CF_TEXT), again) << "the owner gets its own handle back";
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), static_cast<UINT>(CF_OEMTEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_OEMTEXT), static_cast<UINT>(CF_UNICODETEXT)) << "made from the text";
    EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the end, not a failure";
    EXPECT_TRUE(CloseClipboard());

    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(EnumClipboardFormats(0), 0u) << "enumerating needs the clipboard open";
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);

    // The owner may add to its data later; another window may not.
    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_NE(SetClipboardData(CF_SYLK, cliptest::TextBlock("sylk")), nullptr);
    CloseClipboard();
    ASSERT_TRUE(OpenClipboard(b));
    HGLOBAL foreign = cliptest::TextBlock("foreign");
    EXPECT_EQ(SetClipboardData(CF_DIF, foreign), nullptr);
    GlobalFree(foreign);
    CloseClipboard();
    EXPECT_EQ(CountClipboardFormats(), 4);

    // Another window empties it: the old owner hears of it once, and the data goes.
    Log().clear();
    ASSERT_TRUE(OpenClipboard(b));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(Messages({WM_DESTROYCLIPBOARD}, a).size(), 1u);
    EXPECT_EQ(GetClipboardOwner(), b);
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_TRUE(CloseClipboard());

    // Opened without a window, the clipboard has no owner after emptying and takes no data.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    HGLOBAL orphan = cliptest::TextBlock("orphan");
    EXPECT_EQ(SetClipboardData(CF_TEXT, orphan), nullptr);
    GlobalFree(orphan);
    EXPECT_TRUE(CloseClipboard());

    standin::SetClipboardFailure(true);
    EXPECT_FALSE(OpenClipboard(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Clipboard, TextOfEachKindIsMadeFromAnyOther) {
    HWND a = Top("a");
    // "café" in each form: é is 0xE9 in the ANSI code page and 0x82 in the OEM one.
    const std::string ansi = "caf\xE9", oem = "caf\x82";
    const std::vector<WCHAR> wide{'c', 'a', 'f', 0xE9, 0};
    auto wideBlock = [&] {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, wide.size() * sizeof(WCHAR));
        std::memcpy(GlobalLock(h), wide.data(), wide.size() * sizeof(WCHAR));
        GlobalUnlock(h);
        return h;
    };
    auto bytesOf = [](HANDLE h) {
        std::string s(static_cast<const char*>(GlobalLock(h)));
        GlobalUnlock(h);
        return s;
    };
    struct Case {
        UINT given;
        HANDLE data;
    } cases[] = {{CF_TEXT, cliptest::TextBlock(ansi)},
                 {CF_OEMTEXT, cliptest::TextBlock(oem)},
                 {CF_UNICODETEXT, wideBlock()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(OpenClipboard(a));
        ASSERT_TRUE(EmptyClipboard());
        SetClipboardData(c.given, c.data);
        CloseClipboard();
        for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
            EXPECT_TRUE(IsClipboardFormatAvailable(f)) << f;
        EXPECT_EQ(CountClipboardFormats(), 3);
        ASSERT_TRUE(OpenClipboard(a));
        EXPECT_EQ(EnumClipboardFormats(0), c.given) << "the given format comes first";
        EXPECT_EQ(bytesOf(GetClipboardData(CF_TEXT)), ansi);
        EXPECT_EQ(bytesOf(GetClipboardData(CF_OEMTEXT)), oem);
        HANDLE w = GetClipboardData(CF_UNICODETEXT);
        ASSERT_NE(w, nullptr);
        ASSERT_GE(GlobalSize(w), wide.size() * sizeof(WCHAR));
        EXPECT_EQ(std::memcmp(GlobalLock(w), wide.data(), wide.size() * sizeof(WCHAR)), 0);
        GlobalUnlock(w);
        EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), w) << "made once while the text stays";
        CloseClipboard();
    }
}

TEST_F(Clipboard, BitmapsAndDibsAreMadeFromEachOther) {
    HWND a = Top("a");
    ASSERT_TRUE(OpenClipboard(a));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_BITMAP, cliptest::Make(CF_BITMAP, ""));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(info->biWidth, 3);
    EXPECT_EQ(info->biHeight, 2);
    EXPECT_EQ(info->biBitCount, 32);
    // Bottom-up: the second row of the bitmap comes first; each pixel as blue, green, red.
    const BYTE* bits = reinterpret_cast<const BYTE*>(info) + info->biSize;
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 3), (std::vector<BYTE>{13, 14, 15}));
    EXPECT_EQ(std::vector<BYTE>(bits + 12, bits + 15), (std::vector<BYTE>{1, 2, 3}));
    // And back: a bitmap from the DIB alone.
    std::vector<BYTE> packed(reinterpret_cast<const BYTE*>(info),
                             reinterpret_cast<const BYTE*>(info) + GlobalSize(dib));
    GlobalUnlock(dib);
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, packed.size());
    std::memcpy(GlobalLock(copy), packed.data(), packed.size());
    GlobalUnlock(copy);
    SetClipboardData(CF_DIB, copy);
    HANDLE bitmap = GetClipboardData(CF_BITMAP);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectA(bitmap, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(3, 2, 1));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(15, 14, 13));
    SelectObject(dc, old);
    DeleteDC(dc);
    // A DIB whose bits are cut short (another program's damage) makes no bitmap.
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL cut = GlobalAlloc(GMEM_MOVEABLE, packed.size() - 12);
    std::memcpy(GlobalLock(cut), packed.data(), packed.size() - 12);
    GlobalUnlock(cut);
    SetClipboardData(CF_DIB, cut);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    CloseClipboard();
}

TEST_F(Clipboard, DelayedRenderingHappensOncePerRequestAndOnlyWhenAsked) {
    HWND owner = Top("owner"), reader = Top("reader");
    const UINT custom = RegisterClipboardFormatA("Zelta 32-bit Vexilla Data");
    ASSERT_GE(custom, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("zelta 32-BIT vexilla data"), custom);
    char name[64];
    EXPECT_EQ(GetClipboardFormatNameA(custom, name, sizeof name), 25);
    EXPECT_STREQ(name, "Zelta 32-bit Vexilla Data");

    std::vector<WPARAM> renders;
    int all = 0;
    SetHook([&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT& r) {
        if (h != owner) return false;
        if (m == WM_RENDERFORMAT) {
            renders.push_back(w);
            if (w == custom) SetClipboardData(custom, cliptest::TextBlock("kvx bytes"));
        } else if (m == WM_RENDERALLFORMATS) {
            ++all;
            OpenClipboard(owner);
            SetClipboardData(CF_TEXT, cliptest::TextBlock("rendered at the end"));
            CloseClipboard();
        } else {
            return false;
        }
        r = 0;
        return true;
    });
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    for (UINT f : {custom, static_cast<UINT>(CF_DIB), static_cast<UINT>(CF_TEXT)})
        EXPECT_EQ(SetClipboardData(f, nullptr), nullptr);
    CloseClipboard();
    EXPECT_TRUE(renders.empty()) << "nothing is rendered when the data is copied";
    EXPECT_EQ(CountClipboardFormats(), 6) << "with a bitmap and two texts that can be made";

    ASSERT_TRUE(OpenClipboard(reader));
    EXPECT_EQ(cliptest::Describe(custom, GetClipboardData(custom)), "kvx bytes");
    EXPECT_EQ(cliptest::Describe(custom, GetClipboardData(custom)), "kvx bytes");
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr) << "the owner did not render it";
    CloseClipboard();
    EXPECT_EQ(renders, (std::vector<WPARAM>{custom, CF_DIB})) << "one request, one rendering";

    // The owner goes: it renders what is still promised once; what it leaves is gone.
    DestroyWindow(owner);
    EXPECT_EQ(all, 1);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsClipboardFormatAvailable(custom));
    ASSERT_TRUE(OpenClipboard(reader));
    EXPECT_EQ(cliptest::Describe(CF_TEXT, GetClipboardData(CF_TEXT)), "rendered at the end");
    CloseClipboard();
}

TEST_F(Clipboard, ACopyInOneProgramPastesInAnother) {
    HWND mine = Top("mine");
    const UINT custom = RegisterClipboardFormatA("Zelta 32-bit Vexilla Data");
    struct Case {
        UINT format;
        const char* text;
    } cases[] = {{CF_TEXT, "from the other side"},
                 {custom, "kvx"},
                 {1018, "model block"},
                 {CF_BITMAP, ""},
                 {CF_METAFILEPICT, "line"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Theirs to ours.
        Program copier({"copy", std::to_string(c.format), c.text});
        ASSERT_EQ(copier.Wait(), 0);
        HANDLE expected = cliptest::Make(c.format, c.text);
        ASSERT_TRUE(OpenClipboard(mine));
        HANDLE got = GetClipboardData(c.format);
        EXPECT_EQ(cliptest::Describe(c.format, got), cliptest::Describe(c.format, expected));
        EXPECT_EQ(GetClipboardData(c.format), got) << "one handle for as long as the data lasts";
        // Ours to theirs.
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_NE(SetClipboardData(c.format, expected), nullptr);
        CloseClipboard();
        EXPECT_EQ(Paste(c.format), cliptest::Describe(c.format, expected));
    }
}

// What a pasted handle is comes from how the record holds it, not from its format number:
// programs put plain memory under the numbers of pictures and objects, and objects under others.
TEST_F(Clipboard, PastedDataIsFreedAsWhatItIsWhateverItsFormat) {
    using standin::user::ClipKind;
    const std::string bitmap =
        std::string("\x02\0\0\0\x01\0\0\0\x01\0\0\0\x20\0\0\0", 16) + std::string(8, '\x7f');
    struct Case {
        UINT format;
        ClipKind kind;
        std::string bytes;
    } cases[] = {
        {CF_METAFILEPICT, ClipKind::Memory, std::string("text\0", 5)}, // smaller than a picture
        {CF_DSPMETAFILEPICT, ClipKind::Memory, std::string(40, 'm')},
        {CF_BITMAP, ClipKind::Memory, "not a bitmap"},
        {CF_PALETTE, ClipKind::Memory, "not a palette"},
        {CF_TEXT, ClipKind::Bitmap, bitmap},
        {0xC321, ClipKind::Palette, std::string("\x01\x02\x03\0", 4)},
        {CF_METAFILEPICT, ClipKind::MetafilePict, Picture()},
        {CF_BITMAP, ClipKind::Bitmap, bitmap},
    };
    // The record a failing run left last: CF_METAFILEPICT held as five bytes of memory.
    const std::string last =
        FromHex("5a4c434202000000030000000900000035120100000000000000000001000000030000000100"
                "000001080000010000000000000000050000007465787400");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " kind " << static_cast<int>(c.kind));
        standin::user::ClipBoard board;
        board.generation = 2;
        board.serial = 5;
        board.formats.push_back({c.format, c.kind, 5, 0, 0, "", c.bytes});
        WriteBoard(standin::user::WriteClipBoard(board));
        EXPECT_TRUE(IsClipboardFormatAvailable(c.format)); // what this process held before goes now
        size_t before = standin::HandleCount();
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE pasted = GetClipboardData(c.format);
        CloseClipboard();
        ASSERT_NE(pasted, nullptr);
        EXPECT_GT(standin::HandleCount(), before);
        // Another program empties the clipboard and copies: what this one held goes.
        WriteBoard(last);
        EXPECT_EQ(CountClipboardFormats(), 1);
        EXPECT_EQ(standin::HandleCount(), before) << "freed, whole";
    }
}

TEST_F(Clipboard, ABlockTooSmallForAPictureIsFreedAsMemory) {
    HWND owner = Top("owner");
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    size_t before = standin::HandleCount();
    HGLOBAL small = cliptest::TextBlock("picture");
    EXPECT_EQ(SetClipboardData(CF_METAFILEPICT, small), small);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(standin::HandleCount(), before);
    CloseClipboard();
}

TEST_F(Clipboard, AProcessThatForgetsTheClipboardStartsOverAsANewOne) {
    standin::user::ClipBoard board;
    board.formats.push_back(
        {CF_TEXT, standin::user::ClipKind::Memory, 1, 0, 0, "", std::string("pasted", 7)});
    WriteBoard(standin::user::WriteClipBoard(board));
    EXPECT_EQ(CountClipboardFormats(), 3) << "CF_TEXT, and the two text forms made from it";
    size_t before = standin::HandleCount();
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_NE(GetClipboardData(CF_TEXT), nullptr);
    standin::ForgetClipboard();
    EXPECT_EQ(standin::HandleCount(), before);
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr) << "no longer open";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(cliptest::Describe(CF_TEXT, GetClipboardData(CF_TEXT)), "pasted") << "the record stays";
    CloseClipboard();
}

// Another program may rewrite the record within one tick of the file clock, keeping its size.
TEST_F(Clipboard, TheSequenceNumberFollowsEveryRewriteOfTheRecord) {
    standin::user::ClipBoard board;
    board.formats.push_back({CF_TEXT, standin::user::ClipKind::Memory, 1, 0, 0, "", "abc"});
    std::string path = standin::DataRoot() + "/clipboard/board";
    timespec stamp[2] = {{1000, 0}, {1000, 0}};
    for (uint32_t serial : {7u, 8u, 9u}) {
        board.serial = serial;
        WriteBoard(standin::user::WriteClipBoard(board));
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), stamp, 0), 0);
        EXPECT_EQ(GetClipboardSequenceNumber(), serial);
    }
    WriteBoard("damaged");
    EXPECT_EQ(GetClipboardSequenceNumber(), 0u);
}

TEST_F(Clipboard, AFormatAnotherProgramRegisteredIsNamedByTheClipboard) {
    Program copier({"copy", "Zelta Private Format", "private"});
    ASSERT_EQ(copier.Wait(), 0);
    HWND mine = Top("mine");
    ASSERT_TRUE(OpenClipboard(mine));
    UINT theirs = EnumClipboardFormats(0);
    CloseClipboard();
    ASSERT_GE(theirs, 0xC000u);
    char name[64] = {};
    EXPECT_EQ(GetClipboardFormatNameA(theirs, name, sizeof name), 20) << "never registered here";
    EXPECT_STREQ(name, "Zelta Private Format");
    EXPECT_EQ(RegisterClipboardFormatA("zelta private format"), theirs);
    EXPECT_EQ(GetClipboardFormatNameA(0xBFFF, name, sizeof name), 0);
}

TEST_F(Clipboard, AnotherProgramRendersOnRequestAndHoldsTheClipboardOpen) {
    HWND mine = Top("mine");
    const UINT format = RegisterClipboardFormatA("Zelta Test Promise");
    {
        Program owner({"promise", std::to_string(format)});
        ASSERT_FALSE(owner.Line().empty());
        EXPECT_TRUE(IsClipboardFormatAvailable(format));
        ASSERT_TRUE(OpenClipboard(mine));
        EXPECT_EQ(cliptest::Describe(format, GetClipboardData(format)), "rendered 1");
        EXPECT_EQ(cliptest::Describe(format, GetClipboardData(format)), "rendered 1");
        CloseClipboard();
        EXPECT_EQ(Paste(format), "rendered 1") << "rendered once for every program";
        HWND theirs = GetClipboardOwner();
        ASSERT_NE(theirs, nullptr);
        PostMessageA(theirs, WM_CLOSE, 0, 0);
        EXPECT_EQ(owner.Line(), "1");
        EXPECT_EQ(owner.Wait(), 0);
        EXPECT_EQ(Paste(format), "rendered 1") << "rendered data outlives its owner";
    }
    {
        Program owner({"promise", std::to_string(format)});
        ASSERT_FALSE(owner.Line().empty());
        PostMessageA(GetClipboardOwner(), WM_CLOSE, 0, 0);
        EXPECT_EQ(owner.Line(), "0") << "nobody pasted, nothing was rendered";
        EXPECT_EQ(owner.Wait(), 0);
        EXPECT_FALSE(IsClipboardFormatAvailable(format));
    }
    {
        Program holder({"hold"});
        ASSERT_EQ(holder.Line(), "open");
        EXPECT_FALSE(OpenClipboard(mine));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(Paste(CF_TEXT), "busy");
        holder.Say("done\n");
        EXPECT_EQ(holder.Wait(), 0);
        EXPECT_TRUE(OpenClipboard(mine));
        CloseClipboard();
    }
    {
        Program holder({"hold"});
        ASSERT_EQ(holder.Line(), "open");
    } // killed with the clipboard open: its lock goes with it
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
    EXPECT_TRUE(OpenClipboard(mine));
    CloseClipboard();
}

} // namespace
