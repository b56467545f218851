/*
 * Checks file mappings from the file handle through the mapping object to the view, and back
 * through ReadFile and WriteFile to show that both routes reach the same bytes. Size, access and
 * offset are tested at the step that decides them, with the refusals next to the calls that
 * succeed. Later tests cover a view that outlives its handles, mappings with no file behind them,
 * and injected failures.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The share mode is 0, so a test closes its handle before it opens the same path again, as the one
// for map2.bin does.
HANDLE Open(const char* path, DWORD access, DWORD disposition, DWORD flags = 0) {
    return CreateFileA(path, access, 0, nullptr, disposition, flags, nullptr);
}

TEST(Mapping, ViewAndFileSeeEachOthersWrites) {
    HANDLE file = Open("C:\\TEMP\\map1.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD n;
    WriteFile(file, "0123456789", 10, &n, nullptr);
    // A size of 0 takes the file's own length, here 10 bytes, so the data has to be written before
    // the mapping is made.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 10), "0123456789");

    view[0] = 'X';
    char buf[10];
    // ReadFile starts at the file position, which the write left at 10, so it is moved back to see
    // the byte changed through the view.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ASSERT_TRUE(ReadFile(file, buf, 10, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "X123456789");
    SetFilePointer(file, 5, nullptr, FILE_BEGIN);
    WriteFile(file, "Y", 1, &n, nullptr);
    EXPECT_EQ(view[5], 'Y');
    // Flushing accepts an address inside the view, unlike the unmapping below.
    EXPECT_TRUE(FlushViewOfFile(view + 3, 2));

    EXPECT_FALSE(UnmapViewOfFile(view + 1)); // only a view's base address
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
}

TEST(Mapping, SizeComesFromTheFileOrGrowsIt) {
    HANDLE file = Open("C:\\TEMP\\map2.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr),
              nullptr); // empty file, no size
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    // The handle itself may write, but a read-only mapping may not lengthen the empty file to 4096
    // bytes.
    EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 4096, nullptr), nullptr); // cannot grow it
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The file keeps its new length of 200000 after both handles close, which is why the read-only
    // part below can map it with size 0.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 200000, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetFileSize(file, nullptr), 200000u);
    CloseHandle(mapping);
    CloseHandle(file);

    HANDLE readOnly = Open("C:\\TEMP\\map2.bin", GENERIC_READ, OPEN_EXISTING);
    // Access can only narrow at each step: a read-only file refuses a writable mapping, and a
    // read-only mapping then refuses a writable view.
    EXPECT_EQ(CreateFileMappingA(readOnly, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    mapping = CreateFileMappingA(readOnly, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(mapping);
    CloseHandle(readOnly);
}

TEST(Mapping, ViewsAtOffsets) {
    HANDLE file = Open("C:\\TEMP\\map3.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    std::string bytes;
    // Three runs of 65536 bytes, one letter each, make 196608 bytes. A view has to start at a
    // multiple of 65536, so its first byte tells which run it began in.
    for (char c : {'a', 'b', 'c'})
        bytes += std::string(65536, c);
    DWORD n;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);

    // Length 0 from offset 65536 covers the remaining 131072 bytes, so index 131071 is the last
    // 'c' of the file.
    auto* second = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[0], 'b');
    EXPECT_EQ(second[2 * 65536 - 1], 'c'); // to the end of the mapping
    auto* copy = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 16));
    ASSERT_NE(copy, nullptr);
    copy[0] = 'Z'; // a private copy: the file keeps its byte
    char first;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ReadFile(file, &first, 1, &n, nullptr);
    EXPECT_EQ(first, 'a');

    // An offset of 100 is no multiple of 65536. An offset of 3 * 65536 is the very end, with
    // nothing left to map. The last case starts inside but would end at 65536 + 196608 = 262144,
    // past the 196608 bytes there are.
    struct Case {
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    } refused[] = {
        {100, 0, ERROR_MAPPED_ALIGNMENT},
        {3 * 65536, 0, ERROR_ACCESS_DENIED},
        {65536, 3 * 65536, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, c.offset, c.bytes), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    UnmapViewOfFile(second);
    UnmapViewOfFile(copy);
    CloseHandle(mapping);
    CloseHandle(file);
}

// A buffer backed by a temporary file that vanishes on close: the view outlives both handles.
TEST(Mapping, OverADeleteOnCloseFile) {
    char path[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    ASSERT_NE(GetTempFileNameA(folder, "qbt", 0, path), 0u);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const DWORD size = 300000;
    // Moving the position and setting the end there gives the file its length without writing
    // data, so the mapping can take its size from it.
    SetFilePointer(file, size, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file));
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Each byte depends on its offset, so misplaced data would show up. At offset 1000 the value
    // is 7000 modulo 256, which is 88, and the read through the file below expects just that.
    for (DWORD i = 0; i < size; ++i)
        view[i] = static_cast<unsigned char>(i * 7);

    unsigned char probe[4];
    DWORD n;
    SetFilePointer(file, 1000, nullptr, FILE_BEGIN);
    ASSERT_TRUE(ReadFile(file, probe, 4, &n, nullptr));
    EXPECT_EQ(probe[0], static_cast<unsigned char>(1000 * 7));
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES); // named while open

    // Closing both handles removes the name, but the view still holds the pages until it is
    // unmapped. The flush with length 0 covers the view to its end and must work without the
    // handles.
    CloseHandle(file);
    CloseHandle(mapping);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FlushViewOfFile(view, 0));
    // The result is gathered in one flag so that a damaged view gives one failure, not up to
    // 300000.
    bool intact = true;
    for (DWORD i = 0; i < size; ++i)
        intact = intact && view[i] == static_cast<unsigned char>(i * 7);
    EXPECT_TRUE(intact);
    EXPECT_TRUE(UnmapViewOfFile(view));
}

TEST(Mapping, AnonymousMappingsShareTheirPages) {
    // INVALID_HANDLE_VALUE asks for memory with no file behind it, so there is no length to fall
    // back on and size 0 is refused.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The two views are mapped separately, so text written through the first can appear in the
    // second only if they share pages.
    auto* a = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 8192));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[8191], 0); // zero-filled
    std::strcpy(a + 4096, "shared");
    EXPECT_STREQ(b + 4096, "shared");
    UnmapViewOfFile(a);
    UnmapViewOfFile(b);
    CloseHandle(mapping);
}

TEST(Mapping, InjectedFailures) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    // The count of 1 makes the next file operation fail. The mapping is created before this so
    // that the failure lands on MapViewOfFile, and the count is set again for CreateFileMappingA
    // because the first failure uses it up.
    standin::FailFileOperation(1);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    standin::FailFileOperation(1);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr), nullptr);
    standin::ResetFailures();
    CloseHandle(mapping);
}

} // namespace
