/*
 * Checks the old calls that work on an HFILE: create, write, seek, read and close first, then
 * OpenFile with its style flags and the OFSTRUCT record it fills. The steps of a test build on
 * each other, since the file position, the files on disk and the record carry over from one call
 * to the next. Failures show up as HFILE_ERROR, with the reason in GetLastError or in the record's
 * nErrCode.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

TEST(LFiles, CreateWriteSeekReadClose) {
    HFILE f = _lcreat("C:\\TEMP\\lf.bin", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "hello world", 11), 11u);
    EXPECT_EQ(_llseek(f, 0, FILE_BEGIN), 0);
    char buf[16] = {};
    EXPECT_EQ(_lread(f, buf, 5), 5u);
    EXPECT_STREQ(buf, "hello");
    // Five bytes back from the end of an 11-byte file is 11 - 5 = 6, where "world" begins.
    EXPECT_EQ(_llseek(f, -5, FILE_END), 6);
    EXPECT_EQ(_lread(f, buf, sizeof buf), 5u); // short at the end of the file
    EXPECT_EQ(std::string(buf, 5), "world");
    // The position is 11 after that read, so going back 100 would land before the start of the
    // file.
    EXPECT_EQ(_llseek(f, -100, FILE_CURRENT), HFILE_ERROR);
    EXPECT_EQ(GetFileSize(UlongToHandle(static_cast<ULONG>(f)), nullptr), 11u); // an HFILE is a file HANDLE
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);

    f = _lopen("C:\\TEMP\\lf.bin", OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "x", 1), static_cast<UINT>(HFILE_ERROR)); // opened for reading only
    EXPECT_EQ(_lread(f, buf, 5), 5u);
    _lclose(f);
    EXPECT_EQ(_lopen("C:\\TEMP\\none.bin", OF_READ), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    f = _lcreat("C:\\TEMP\\lf-ro.bin", 1); // read-only, yet open for writing this once
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "ro", 2), 2u);
    _lclose(f);
    EXPECT_TRUE(GetFileAttributesA("C:\\TEMP\\lf-ro.bin") & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(_lopen("C:\\TEMP\\lf-ro.bin", OF_WRITE), HFILE_ERROR);
    SetFileAttributesA("C:\\TEMP\\lf-ro.bin", FILE_ATTRIBUTE_NORMAL);
}

TEST(LFiles, OpenFileStylesAndTheRecord) {
    char saved[4096];
    // The current folder belongs to the whole process, so it is kept here and put back at the end.
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    CreateDirectoryA("C:\\of", nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\of"));
    OFSTRUCT of;
    // The bytes are made non-zero first, so the fields checked below match only if OpenFile filled
    // them in.
    std::memset(&of, 0xCC, sizeof of);

    EXPECT_EQ(OpenFile("new.dat", &of, OF_PARSE), 0);
    EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
    EXPECT_STREQ(of.szPathName, "C:\\of\\new.dat");
    EXPECT_EQ(of.fFixedDisk, 1);
    EXPECT_EQ(GetFileAttributesA("C:\\of\\new.dat"), INVALID_FILE_ATTRIBUTES); // parsing makes nothing

    EXPECT_EQ(OpenFile("new.dat", &of, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
    HFILE f = OpenFile("new.dat", &of, OF_CREATE | OF_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, 0);
    EXPECT_EQ(_lwrite(f, "abc", 3), 3u);
    _lclose(f);
    EXPECT_GT(OpenFile("NEW.DAT", &of, OF_EXIST), 0);

    // No name is passed, so this works only because the OF_EXIST call above left the full path in
    // the record.
    f = OpenFile(nullptr, &of, OF_REOPEN | OF_READWRITE); // the path kept in the record
    ASSERT_NE(f, HFILE_ERROR);
    char buf[4] = {};
    EXPECT_EQ(_lread(f, buf, 3), 3u);
    EXPECT_STREQ(buf, "abc");
    _lclose(f);

    EXPECT_EQ(OpenFile("C:\\of\\new.dat", &of, OF_DELETE), 1);
    EXPECT_EQ(GetFileAttributesA("C:\\of\\new.dat"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(OpenFile("C:\\of\\new.dat", &of, OF_DELETE), HFILE_ERROR);

    // A bare name not in the current folder is looked for in the system and Windows folders.
    HFILE ini = _lcreat("C:\\WINDOWS\\search.ini", 0);
    _lclose(ini);
    f = OpenFile("SEARCH.INI", &of, OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_STREQ(of.szPathName, "C:\\windows\\SEARCH.INI");
    _lclose(f);
    DeleteFileA("C:\\WINDOWS\\search.ini");
    ASSERT_EQ(::chdir(saved), 0);
}

} // namespace
