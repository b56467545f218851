/*
 * Exercises path splitting and joining, access checks, stat and stdio streams on Windows-style
 * paths, mostly as tables with the expected values beside the inputs. The path tests are pure
 * string work. The file tests create what they need on drive C: and then look at it by a second
 * route: text-mode streams are judged by the raw bytes that RawBytes and PutRawBytes move in
 * binary mode. The files stay on disk after a test, so a read-only mark or a requested failure is
 * undone before the test ends.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Separators stay with the folder and the dot with the extension, which is what makes the way back
// exact: "C:name.tar.gz" splits into "C:", "", "name.tar" and ".gz".
TEST(CrtPaths, SplitPath) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"C:\\dir\\sub\\name.ext", "C:", "\\dir\\sub\\", "name", ".ext"},
        {"name", "", "", "name", ""},
        {"C:name.tar.gz", "C:", "", "name.tar", ".gz"}, // the last dot starts the extension
        {"\\\\srv\\share\\f.txt", "", "\\\\srv\\share\\", "f", ".txt"},
        {"dir.d/file", "", "dir.d/", "file", ""}, // a dot in a folder is no extension
        {"C:\\dir\\.profile", "C:", "\\dir\\", "", ".profile"},
        {"C:\\dir\\", "C:", "\\dir\\", "", ""},
        {"a/b\\c.", "", "a/b\\", "c", "."},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // _splitpath is given no buffer sizes, so each array must have the full _MAX_ length for
        // its part.
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(fname, c.fname);
        EXPECT_STREQ(ext, c.ext);
        char whole[_MAX_PATH];
        _makepath(whole, drive, dir, fname, ext);
        EXPECT_STREQ(whole, c.path); // the parts put back give the path again
    }
    char fname[_MAX_FNAME];
    _splitpath("C:\\x\\only.name", nullptr, nullptr, fname, nullptr); // parts not wanted may be null
    EXPECT_STREQ(fname, "only");
}

// The colon, the separator after the folder and the dot are added only where they are missing.
// Null and empty parts add nothing, so "D" with only the extension "txt" becomes "D:.txt".
TEST(CrtPaths, MakePathAddsWhatIsMissing) {
    struct Case {
        const char *drive, *dir, *fname, *ext, *path;
    } cases[] = {
        {"C", "\\dir", "name", "ext", "C:\\dir\\name.ext"},
        {"C:", "\\dir\\", "name", ".ext", "C:\\dir\\name.ext"},
        {nullptr, "dir/", "f", nullptr, "dir/f"},
        {"", "", "f", "", "f"},
        {"D", nullptr, nullptr, "txt", "D:.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char path[_MAX_PATH];
        _makepath(path, c.drive, c.dir, c.fname, c.ext);
        EXPECT_STREQ(path, c.path);
    }
}

TEST(CrtFiles, AccessAndStat) {
    CreateDirectoryA("C:\\crt", nullptr);
    FILE* f = WinFopen("C:\\crt\\Tool.EXE", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f); // text mode: the line ends in CR LF
    std::fclose(f);
    // Lower case and forward slashes reach the same folder as "C:\\crt"; the rows below also look
    // up Tool.EXE as tool.exe.
    FILE* ro = WinFopen("c:/crt/ro.txt", "w");
    std::fclose(ro);
    SetFileAttributesA("C:\\crt\\ro.txt", FILE_ATTRIBUTE_READONLY);

    struct Case {
        const char* path;
        // 0 asks whether the path exists, 2 asks for writing, 4 for reading and 6 for both; 1 is
        // refused with EINVAL even for a file that exists.
        int mode;
        int result;
        int error;
    } access[] = {
        {"C:\\crt\\tool.exe", 0, 0, 0},       {"C:\\crt\\tool.exe", 6, 0, 0},   {"C:\\crt\\ro.txt", 4, 0, 0},
        {"C:\\crt\\ro.txt", 2, -1, EACCES},   {"C:\\crt\\none", 0, -1, ENOENT}, {"C:\\crt", 2, 0, 0},
        {"C:\\crt\\tool.exe", 1, -1, EINVAL},
    };
    for (const Case& c : access) {
        SCOPED_TRACE(::testing::Message() << c.path << " " << c.mode);
        // Cleared so that an error left by the row before cannot pass for this row's error.
        errno = 0;
        EXPECT_EQ(_access(c.path, c.mode), c.result);
        if (c.result) {
            EXPECT_EQ(errno, c.error);
        }
    }

    struct _stat32 st;
    ASSERT_EQ(_stat("C:\\crt\\tool.exe", &st), 0);
    // "line\n" is five characters, and the added CR makes six bytes on disk.
    EXPECT_EQ(st.st_size, 6);
    // Drives count from A: as 0.
    EXPECT_EQ(st.st_dev, 2u); // C:
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFREG);
    EXPECT_EQ(st.st_mode & 0777, 0700 | 0070 | 0007); // readable, writable, executable by its extension
    ASSERT_EQ(_stat("C:\\crt\\ro.txt", &st), 0);
    // Only the three read bits are left: the attribute takes away writing, and .txt earns no
    // execute bit.
    EXPECT_EQ(st.st_mode & 0777, 0444);
    ASSERT_EQ(_stat("C:\\crt", &st), 0);
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFDIR);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(_stat("C:\\crt\\none", &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_stat("C:\\crt\\*.exe", &st), -1); // no wildcards

    errno = 0;
    EXPECT_EQ(WinFopen("C:\\crt\\ro.txt", "a"), nullptr); // read-only
    EXPECT_EQ(errno, EACCES);
    // While the attribute is set, opening this file for writing fails, as just shown, and so would
    // the "w" open at the top of this test.
    SetFileAttributesA("C:\\crt\\ro.txt", FILE_ATTRIBUTE_NORMAL);
}

// Sharing is checked in both directions: the new stream's access must fit what the open handle
// shares, and what the new stream denies must not be something the handle already does.
TEST(CrtFiles, FsopenHonoursShareFlagsOfOpenHandles) {
    FILE* f = _fsopen("C:\\crt2.txt", "w+t", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    HANDLE h = CreateFileA("C:\\crt2.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILE* reader = _fsopen("C:\\crt2.txt", "rt", _SH_DENYWR);
    ASSERT_NE(reader, nullptr); // reading fits; denying writes fits a reader
    char buf[8] = {};
    // Eight bytes are asked for and three exist; the zeroed rest of buf terminates the string for
    // the next check.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, reader), 3u);
    EXPECT_STREQ(buf, "abc");
    std::fclose(reader);
    EXPECT_EQ(_fsopen("C:\\crt2.txt", "r+", _SH_DENYNO), nullptr); // the handle does not share writing
    EXPECT_EQ(_fsopen("C:\\crt2.txt", "r", _SH_DENYRD), nullptr);  // would deny the handle's reading
    // 0x99 is none of the _SH_ values, so the call fails on its argument.
    EXPECT_EQ(_fsopen("C:\\crt2.txt", "r", 0x99), nullptr);
    EXPECT_EQ(errno, EINVAL);
    CloseHandle(h);
    // With h closed nothing else blocks this open, so the null below comes from the requested
    // failure.
    standin::FailFileOperation(1);
    EXPECT_EQ(WinFopen("C:\\crt2.txt", "r"), nullptr);
    standin::ResetFailures();
}

// Binary mode keeps CR, LF and Ctrl+Z as they are on disk. A failed open gives "<missing>", which
// keeps it apart from an empty file's "".
std::string RawBytes(const char* path) {
    std::string bytes;
    FILE* f = WinFopen(path, "rb");
    if (!f) return "<missing>";
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Returns nothing because ASSERT_NE needs a void function; a failure there ends this helper only,
// and the calling test runs on.
void PutRawBytes(const char* path, const std::string& bytes) {
    FILE* f = WinFopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(CrtFiles, TextModeReadsLineEndsAsWindowsDoes) {
    CreateDirectoryA("C:\\text", nullptr);
    // The CR sits at offset 4095 and its LF at 4096, so the reader must look into the next block
    // before it can tell whether the CR belongs to a line end.
    const std::string longLine(4095, 'x'); // its CR is the last byte of a read-ahead block
    // The Ctrl+Z literal is written in two pieces because a hex escape takes all hex digits that
    // follow: "\x1Acd" would be one escape.
    struct Case {
        std::string raw;
        std::string text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\n", "a\rb\n"}, // a CR alone stays
        {"end\r", "end\r"},   // also at the end of the file
        {"x\r\r\n", "x\r\n"},
        {"ab\x1A"
         "cd\r\n",
         "ab"}, // Ctrl+Z ends the text
        {longLine + "\r\ny", longLine + "\ny"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The size stands in for the text, which holds control characters and in one row runs to
        // 4098 bytes.
        SCOPED_TRACE(::testing::Message() << "raw size " << c.raw.size());
        PutRawBytes("C:\\text\\in.txt", c.raw);
        for (const char* mode : {"r", "rt"}) {
            FILE* f = WinFopen("C:\\text\\in.txt", mode);
            ASSERT_NE(f, nullptr);
            std::string text;
            // An int, so that EOF stays distinct from a byte of 0xFF.
            int ch;
            while ((ch = std::fgetc(f)) != EOF)
                text += static_cast<char>(ch);
            EXPECT_EQ(text, c.text) << mode;
            // Ctrl+Z must count as the end of the file too, although bytes follow it on disk.
            EXPECT_TRUE(std::feof(f));
            std::fclose(f);
        }
        FILE* binary = WinFopen("C:\\text\\in.txt", "rb"); // binary mode reads the bytes
        ASSERT_NE(binary, nullptr);
        // One byte more than expected, so that a surplus byte would show up as a difference.
        std::string bytes(c.raw.size() + 1, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), binary));
        EXPECT_EQ(bytes, c.raw);
        std::fclose(binary);
    }
}

TEST(CrtFiles, TextModeWritesCrLfAndPositionsAreFileOffsets) {
    CreateDirectoryA("C:\\text", nullptr);
    struct Case {
        const char* mode;
        const char* before; // the file's bytes first (null: no file)
        const char* written;
        const char* after;
    } cases[] = {
        {"w", nullptr, "a\nb", "a\r\nb"},
        {"wt", "old", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"w", nullptr, "cr\r\n", "cr\r\r\n"}, // an LF after a CR still gets its own CR
        {"wb", nullptr, "a\nb", "a\nb"},
        {"a", "x\r\n", "y\n", "x\r\ny\r\n"},
        {"w+", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Rows without earlier bytes must start with no file, and the previous row has left one.
        DeleteFileA("C:\\text\\out.txt");
        if (c.before) PutRawBytes("C:\\text\\out.txt", c.before);
        // _SH_DENYNO lets RawBytes open the file a second time while f is still open.
        FILE* f = _fsopen("C:\\text\\out.txt", c.mode, _SH_DENYNO);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fputs(c.written, f) >= 0, true);
        EXPECT_EQ(std::fflush(f), 0);
        EXPECT_EQ(RawBytes("C:\\text\\out.txt"), c.after); // on disk once flushed
        EXPECT_EQ(std::fclose(f), 0);
    }

    // ftell is the file offset of the next character, and fseek to it comes back there.
    PutRawBytes("C:\\text\\pos.txt", "ab\r\ncd\r\n");
    FILE* f = WinFopen("C:\\text\\pos.txt", "r+");
    ASSERT_NE(f, nullptr);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ab\n");
    long second = std::ftell(f);
    // fgets returned three characters, but "ab\r\n" takes four bytes on disk, and the offset
    // counts those.
    EXPECT_EQ(second, 4);
    EXPECT_EQ(std::fgetc(f), 'c');
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ab\n");
    EXPECT_EQ(std::fseek(f, second, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(f), 'c');
    EXPECT_EQ(std::fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(f), 8);
    // From offset 8 this would land at -12.
    EXPECT_NE(std::fseek(f, -20, SEEK_CUR), 0); // before the start
    // Writing after reading (with the seek the C run-time asks for) writes at the position.
    EXPECT_EQ(std::fseek(f, second, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(f), 'c');
    EXPECT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
    std::fputs("Z\n", f);
    std::fclose(f);
    // The write began at offset 5 and its three bytes, "Z\r\n", replaced "d\r\n", so the length is
    // still 8.
    EXPECT_EQ(RawBytes("C:\\text\\pos.txt"), "ab\r\ncZ\r\n");
}

} // namespace
