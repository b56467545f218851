/*
 * Exercises the registry through its Windows calls, with the standin controls to seed, erase and
 * forget hives, to make file operations fail and to play an ordinary user. The fixture empties the
 * four hives before each test, so each one builds its own keys. Many tests make changes, call
 * RegistryForget and look again, which forces a load from the store file and so checks memory and
 * disk with the same expectations. The hives are real files, and some tests damage them, list
 * their directory or change them from a forked process.
 */
#include "win32/registry.h"
#include "win32/standin.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Shared helpers for the tests. They use EXPECT rather than ASSERT, so a failure inside one is
// recorded and the test goes on with whatever the helper returns.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        // HKEY_CLASSES_ROOT needs no entry of its own: it lies inside the machine hive, which is
        // emptied here. Erasing does not look at the ordinary-user setting.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS, HKEY_CURRENT_CONFIG})
            standin::RegistryErase(root);
    }
    // Clears a failure that a test armed but did not use up, so that it cannot strike the next
    // test.
    void TearDown() override { standin::ResetFailures(); }

    // Returns null when the call fails. The caller closes the handle.
    static HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS,
                       DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(
            RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, disposition),
            ERROR_SUCCESS)
            << path;
        return key;
    }
    // The explicit length keeps embedded and final NULs, which a plain conversion from a C string
    // would lose.
    static std::string Bytes(const char* s, size_t n) { return std::string(s, n); }
    // The bytes in the host's own order, as a program passes them to RegSetValueExA.
    static std::string DwordBytes(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

    // The bytes of a value as RegQueryValueExA gives them, checking the size-only query agrees.
    static std::string Query(HKEY key, const char* name, DWORD* type = nullptr) {
        DWORD size = 0, t = 0;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &t, nullptr, &size), ERROR_SUCCESS) << name;
        // Filled with a byte other than NUL, so that data the second call fails to write shows up
        // in the comparison.
        std::string data(size, '\x7F');
        DWORD got = size;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &got),
                  ERROR_SUCCESS);
        EXPECT_EQ(got, size);
        if (type) *type = t;
        return data;
    }
    static std::vector<std::string> Subkeys(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            LONG rc = RegEnumKeyA(key, i, name, sizeof name);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            // Any other error would come back for each index, and the loop would not end.
            if (rc != ERROR_SUCCESS) break;
            names.push_back(name);
        }
        return names;
    }
    static std::vector<std::string> ValueNames(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // Set anew for each value: the call takes the room from it and leaves the name's
            // length in it.
            DWORD cch = sizeof name;
            LONG rc = RegEnumValueA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            if (rc != ERROR_SUCCESS) break;
            EXPECT_EQ(cch, std::strlen(name));
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(Registry, EveryTypeRoundTripsThroughMemoryAndTheStoreFile) {
    // `given` is what the program passes and `stored` what it must read back. They differ where a
    // string type lacks its terminator: "abc" goes in with 3 bytes and comes out with 4, and the
    // short list grows from 4 to 6.
    struct Case {
        const char* name;
        DWORD type;
        std::string given;
        std::string stored;
    } cases[] = {
        {"Text", REG_SZ, Bytes("C:\\ZELTA\\", 10), Bytes("C:\\ZELTA\\", 10)}, // with its NUL
        {"Unterminated", REG_SZ, "abc", Bytes("abc", 4)},                     // NUL added
        {"EmptyText", REG_SZ, "", Bytes("", 1)},
        {"Expand", REG_EXPAND_SZ, Bytes("%TEMP%\\x", 9), Bytes("%TEMP%\\x", 9)},
        {"Number", REG_DWORD, DwordBytes(0x12345678), DwordBytes(0x12345678)},
        {"Blob", REG_BINARY, Bytes("\x00\xFF\x00\x01", 4), Bytes("\x00\xFF\x00\x01", 4)},
        {"EmptyBlob", REG_BINARY, "", ""},
        {"List", REG_MULTI_SZ, Bytes("a\0bc\0\0", 6), Bytes("a\0bc\0\0", 6)},
        {"ShortList", REG_MULTI_SZ, Bytes("a\0bc", 4), Bytes("a\0bc\0\0", 6)}, // both NULs made up
        {"Nothing", REG_NONE, "", ""},
        {"", REG_SZ, Bytes("default", 8), Bytes("default", 8)}, // the default value
        {"Cp1252 \xE9t\xE9", REG_SZ, Bytes("\xC0 la", 5), Bytes("\xC0 la", 5)},
    };
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Zelta\\Types");
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.given.data()),
                                 static_cast<DWORD>(c.given.size())),
                  ERROR_SUCCESS)
            << c.name;
    for (int pass = 0; pass < 2; ++pass) {
        // The handle was opened before the trees were dropped and must go on working, so a handle
        // cannot depend on the tree it was opened on.
        if (pass == 1) standin::RegistryForget(); // read back from the store file
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pass ? " after reload" : ""));
            DWORD type = 99;
            EXPECT_EQ(Query(key, c.name, &type), c.stored);
            EXPECT_EQ(type, c.type);
        }
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, CreateMakesEveryLevelAndNamesIgnoreCaseButKeepIt) {
    DWORD disposition = 0;
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Zelta\\Ostrane\\Settings", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    // Differs from the first path in case and by a trailing backslash, which is accepted here, and
    // must still find the same key.
    key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\zelta\\OSTRANE\\settings\\", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    const char text[] = "x";
    // The size of 2 counts the "x" and its NUL.
    ASSERT_EQ(RegSetValueExA(key, "HelpPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 2),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "HELPPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 2),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{"HelpPath"}); // one value, first spelling
    RegCloseKey(key);

    HKEY zelta = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\ZELTA", 0, KEY_READ, &zelta), ERROR_SUCCESS);
    // The key was named in two spellings; the enumeration gives the one that created it.
    EXPECT_EQ(Subkeys(zelta), std::vector<std::string>{"Ostrane"});
    RegCloseKey(zelta);
}

TEST_F(Registry, ErrorsAreWindowsCodes) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Errors");
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Errors", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // Closed at once, but the value is kept to stand for a stale handle in the table below.
    HKEY closed = Create(HKEY_LOCAL_MACHINE, "Software\\Errors\\Closed");
    RegCloseKey(closed);
    // Starts as something other than null, so that a failed open has to clear it for the check at
    // the end to pass.
    HKEY out = reinterpret_cast<HKEY>(1);
    DWORD size = 4;
    BYTE buf[4];
    const BYTE one[] = {1, 0, 0, 0};

    // The calls run while the table is being built, from top to bottom, and share `out`, `size`
    // and `buf`. The loop afterwards only compares the results, so one wrong code does not hide
    // the others.
    struct Case {
        const char* what;
        LONG got;
        LONG expected;
    } cases[] = {
        {"open a missing key", RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nope", 0, KEY_READ, &out),
         ERROR_FILE_NOT_FOUND},
        {"query a missing value", RegQueryValueExA(key, "Nope", nullptr, nullptr, buf, &size),
         ERROR_FILE_NOT_FOUND},
        {"delete a missing value", RegDeleteValueA(key, "Nope"), ERROR_FILE_NOT_FOUND},
        {"delete a missing key", RegDeleteKeyA(key, "Nope"), ERROR_FILE_NOT_FOUND},
        {"a closed handle", RegQueryValueExA(closed, "x", nullptr, nullptr, nullptr, &size),
         ERROR_INVALID_HANDLE},
        {"close twice", RegCloseKey(closed), ERROR_INVALID_HANDLE},
        {"a made-up handle", RegOpenKeyExA(reinterpret_cast<HKEY>(0x1234), "x", 0, KEY_READ, &out),
         ERROR_INVALID_HANDLE},
        {"a leading backslash",
         RegCreateKeyExA(key, "\\x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
         ERROR_BAD_PATHNAME},
        {"an empty level", RegOpenKeyExA(key, "a\\\\b", 0, KEY_READ, &out), ERROR_BAD_PATHNAME},
        {"data without a size", RegQueryValueExA(key, "x", nullptr, nullptr, buf, nullptr),
         ERROR_INVALID_PARAMETER},
        {"write through a read handle", RegSetValueExA(readOnly, "x", 0, REG_DWORD, one, 4),
         ERROR_ACCESS_DENIED},
        {"create through a read handle",
         RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
         ERROR_ACCESS_DENIED},
        {"RegSetValue of a non-string", RegSetValueA(key, "Sub", REG_DWORD, "1", 2), ERROR_INVALID_PARAMETER},
        // The store could not load such a value again.
        {"a one-byte DWORD", RegSetValueExA(key, "x", 0, REG_DWORD, one, 1), ERROR_INVALID_PARAMETER},
        {"close a predefined key", RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(out, nullptr); // failed opens clear the result
    RegCloseKey(readOnly);
    RegCloseKey(key);
}

TEST_F(Registry, AnOrdinaryUserOnlyReadsTheMachineKeys) {
    // Both keys are made while the process still has full rights, since Create asks for
    // KEY_ALL_ACCESS.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "HARDWARE\\Probe"));
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Probe"));
    // The setting belongs to the process and neither SetUp nor TearDown restores it. It is
    // switched back near the end of this test, so no check in between may leave the function
    // early.
    standin::RegistrySetOrdinaryUser(true);
    struct Case {
        HKEY root;
        const char* path;
        REGSAM sam;
        LONG result;
    };
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "HARDWARE\\Probe", KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, "HARDWARE\\Probe", KEY_SET_VALUE, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, "HARDWARE\\Probe", KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "HARDWARE\\Probe", MAXIMUM_ALLOWED, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Software\\Probe", KEY_ALL_ACCESS, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(c.root, c.path, 0, c.sam, &key), c.result) << c.path << " " << c.sam;
        // A refused open leaves no handle to try.
        if (!key) continue;
        // What was granted to the user stays read-only.
        DWORD v = 1;
        // Under the machine root this must fail for MAXIMUM_ALLOWED too: such an open succeeds,
        // but what it grants holds no right to write.
        LONG set = RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        EXPECT_EQ(set, c.root == HKEY_LOCAL_MACHINE ? ERROR_ACCESS_DENIED : ERROR_SUCCESS) << c.sam;
        RegCloseKey(key);
    }
    // Creating is writing: refused, also for a key that is there; MAXIMUM_ALLOWED opens one.
    for (const char* path : {"HARDWARE\\Probe", "HARDWARE\\New"}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_ACCESS_DENIED)
            << path;
        EXPECT_EQ(key, nullptr);
    }
    HKEY probe = nullptr;
    // The short form succeeds on an existing key, where the extended call with KEY_ALL_ACCESS was
    // refused just above. The next such call fails because its key would have to be made.
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "HARDWARE\\Probe", &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "HARDWARE\\New", &probe), ERROR_ACCESS_DENIED);
    standin::RegistrySetOrdinaryUser(false);
    HKEY key = nullptr;
    // Full access comes back with the setting, so the refusals were not kept with the key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\Probe", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, ShortBuffersGetMoreDataAndTheSizeNeeded) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Sizes");
    const char text[] = "ConfigDir"; // 10 bytes with the NUL
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    // The size argument is 0, yet the whole string is stored: the checks below read 4 bytes back.
    ASSERT_EQ(RegSetValueA(key, "Sub", REG_SZ, "abc", 0), ERROR_SUCCESS);

    // `room` is the buffer size passed in and `size` what the call must report. 9 is one byte
    // short and 10 fits exactly; the answer is 10 in each case, so a caller can learn the size
    // from a failed call.
    struct Case {
        DWORD room;
        LONG rc;
        DWORD size;
    } cases[] = {
        {0, ERROR_MORE_DATA, 10}, {9, ERROR_MORE_DATA, 10}, {10, ERROR_SUCCESS, 10}, {64, ERROR_SUCCESS, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        char buf[64];
        DWORD size = c.room, type = 0;
        EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), c.rc);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)); // the type comes back even when the data does not fit
        // After ERROR_MORE_DATA the content of the buffer is not part of what is checked.
        if (c.rc == ERROR_SUCCESS) {
            EXPECT_STREQ(buf, text);
        }

        DWORD cch = sizeof buf, data = c.room;
        char name[64];
        // The same sizes go through the enumeration, which must follow the same rule for data. The
        // name has room enough here, so only the data can cause the error.
        EXPECT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &data),
                  c.rc);
        EXPECT_EQ(data, c.size);
    }
    // RegQueryValue: the subkey's default value, its size counting the NUL.
    char buf[8];
    // "abc" takes 4 bytes with its NUL, so 3 is one short.
    LONG size = 3;
    EXPECT_EQ(RegQueryValueA(key, "Sub", buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4);
    size = 4;
    EXPECT_EQ(RegQueryValueA(key, "Sub", buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "abc");
    // Names that do not fit.
    char name[4];
    DWORD cch = 5; // "Value" needs 6
    char big[8];
    EXPECT_EQ(RegEnumValueA(key, 0, big, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // The third argument is the room for the name and may be smaller than the array: 3 fails and 4
    // just fits "Sub".
    EXPECT_EQ(RegEnumKeyA(key, 0, name, 3), ERROR_MORE_DATA); // "Sub" needs 4
    EXPECT_EQ(RegEnumKeyA(key, 0, name, 4), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Sub");
    RegCloseKey(key);
}

TEST_F(Registry, SixteenBitCallsUseTheDefaultValue) {
    // One call makes all four levels and sets the default value of the last. The levels between
    // get no value, which the query further down relies on.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "NetscapeMarkup\\protocol\\StdFileEditing\\server", REG_SZ,
                           "C:\\NS\\NETSCAPE.EXE", 0),
              ERROR_SUCCESS);
    char buf[MAX_PATH];
    LONG size = sizeof buf;
    EXPECT_EQ(
        RegQueryValueA(HKEY_CLASSES_ROOT, "NetscapeMarkup\\protocol\\StdFileEditing\\server", buf, &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(buf, "C:\\NS\\NETSCAPE.EXE");
    // 18 characters and the NUL.
    EXPECT_EQ(size, 19);
    size = sizeof buf; // a key without a default value reads as ""
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "NetscapeMarkup\\protocol", buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(size, 1);
    // The call before left 1 in `size`, so the room has to be stated again.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "NetscapeMarkup\\nothing", buf, &size), ERROR_FILE_NOT_FOUND);

    // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
    HKEY key = nullptr;
    // The key written through one root is opened through the other, and with "Software" in another
    // case than the hive's own base path.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\NetscapeMarkup", &key), ERROR_SUCCESS);
    EXPECT_EQ(Subkeys(key), std::vector<std::string>{"protocol"});
    RegCloseKey(key);
}

TEST_F(Registry, EnumerationFollowsCreationOrder) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
    for (const char* name : {"Zeta", "alpha", "Mid", "beta"}) {
        RegCloseKey(Create(key, name));
        // Three bytes of each name serve as data, which gives the largest data size of 3 expected
        // below.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(name), 3),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"Zeta", "alpha", "Mid", "beta"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Zeta", "alpha", "Mid", "beta"}));
    ASSERT_EQ(RegDeleteKeyA(key, "alpha"), ERROR_SUCCESS);
    // Removes the value "Mid" in another spelling. The subkey of that name stays, as the two lists
    // are separate.
    ASSERT_EQ(RegDeleteValueA(key, "MID"), ERROR_SUCCESS);
    RegCloseKey(Create(key, "Alpha")); // a new key goes last
    // From here on the order comes from the store file, so the file has to keep it as well.
    standin::RegistryForget();
    EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"Zeta", "Mid", "beta", "Alpha"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Zeta", "alpha", "beta"}));

    DWORD subkeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 4u);
    EXPECT_EQ(maxSub, 5u); // "Alpha", without the NUL
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxData, 3u);

    char name[16], cls[16];
    DWORD cch = sizeof name, cchClass = sizeof cls;
    FILETIME written{};
    EXPECT_EQ(RegEnumKeyExA(key, 3, name, &cch, nullptr, cls, &cchClass, &written), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(cch, 5u);
    // The high half counts steps of 2^32 times 100 ns, about 430 seconds since 1601, so a real
    // time cannot have 0 there.
    EXPECT_NE(written.dwHighDateTime, 0u);
    cch = sizeof name;
    // The four subkeys have indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExA(key, 4, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(Registry, DeleteKeyRefusesSubkeysAsWindowsNtDoes) {
    HKEY top = Create(HKEY_CURRENT_USER, "Software\\Del\\Child\\Grandchild");
    RegCloseKey(top);
    HKEY child = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Del\\Child", 0, KEY_ALL_ACCESS, &child),
              ERROR_SUCCESS);
    // The key still has Grandchild. Once that is deleted, the same call succeeds.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del\\Child"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "software\\del\\child\\GRANDCHILD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del\\Child"), ERROR_SUCCESS);
    DWORD size = 0;
    // The handle opened before the deletion remains a handle, so the error names the deleted key
    // rather than an invalid handle, and the close after it still works.
    EXPECT_EQ(RegQueryValueExA(child, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED); // never a root

    HKEY self = Create(HKEY_CURRENT_USER, "Software\\Del\\Self");
    // Works through a handle to an ordinary key; the same empty name on a predefined key was
    // refused just above.
    EXPECT_EQ(RegDeleteKeyA(self, ""), ERROR_SUCCESS); // an empty name deletes the key itself
    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Del\\Self", 0, KEY_READ, &out),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(self);
}

TEST_F(Registry, AnotherProcessSeesChangesAndIsSeen) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Shared");
    const BYTE one[] = {1, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "FromParent", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child starts with the parent's hive in memory, as a copy; it reads and writes the
        // store file like any other process.
        int bad = 0;
        DWORD size = 0;
        // Failures are gathered as bits for the exit code, 1 for the read and 2 for the write,
        // because a gtest failure recorded in the child would not reach the parent.
        if (RegQueryValueExA(key, "FromParent", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) bad |= 1;
        const BYTE two[] = {2, 0, 0, 0};
        if (RegSetValueExA(key, "FromChild", 0, REG_DWORD, two, 4) != ERROR_SUCCESS) bad |= 2;
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent, so the test program does not finish twice.
        _exit(bad);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    DWORD value = 0, size = sizeof value;
    // The store file changed under this process: the next call reads it again.
    EXPECT_EQ(RegQueryValueExA(key, "FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // FromParent is still there, so the child added to the stored hive and did not replace it.
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"FromParent", "FromChild"}));
    RegCloseKey(key);
}

TEST_F(Registry, ADamagedStoreIsSetAsideAndTheHiveStartsEmpty) {
    ASSERT_TRUE(standin::RegistrySeed(HKEY_CURRENT_CONFIG, "[System\\Display]\n\"Mode\"=dword:3\n"));
    const std::string store = standin::RegistryStorePath(HKEY_CURRENT_CONFIG);
    std::string bytes;
    {
        std::ifstream in(store, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        bytes = ss.str();
    }
    // Makes sure there is a real store to damage before bytes are changed by position.
    ASSERT_GT(bytes.size(), 20u);
    bytes[bytes.size() / 2] ^= 0x5A; // a flipped byte in the middle
    // The store ends in "END.", so with two bytes gone the trailer cannot match. The file counts
    // as damaged even if the flipped byte falls where the reader would accept it.
    bytes.resize(bytes.size() - 2);  // and a cut end
    std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
    // Files set aside by earlier runs would shift the number, so the first three are cleared away.
    for (int n = 1; n < 4; ++n)
        fs::remove(store + ".damaged-" + std::to_string(n));
    // Takes the first number, so the damaged store has to go to number 2 and leave this file as it
    // is.
    std::ofstream(store + ".damaged-1") << "an earlier one";

    standin::RegistryForget();
    ::testing::internal::CaptureStderr();
    HKEY key = nullptr;
    // This open is the first use after the forget, so the load, the renaming and the message on
    // stderr happen inside it, between the start and the end of the capture.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_CONFIG, "System\\Display", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("damaged"), std::string::npos);
    EXPECT_NE(message.find(store + ".damaged-2"), std::string::npos);

    std::ifstream aside(store + ".damaged-2", std::ios::binary); // kept byte for byte
    std::stringstream kept;
    kept << aside.rdbuf();
    EXPECT_EQ(kept.str(), bytes);
    std::ifstream earlier(store + ".damaged-1");
    std::string first;
    std::getline(earlier, first);
    EXPECT_EQ(first, "an earlier one");

    // The empty hive takes new keys and saves them in a fresh store file.
    HKEY fresh = Create(HKEY_CURRENT_CONFIG, "System\\Again");
    RegCloseKey(fresh);
    standin::RegistryForget();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_CONFIG, "System\\Again", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, AFailedWriteLeavesNoTrace) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Faults");
    const BYTE one[] = {1, 0, 0, 0}, two[] = {2, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "Kept", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    const std::string store = standin::RegistryStorePath(HKEY_CURRENT_USER);

    HKEY sub = nullptr;
    // One change of each kind: replace a value, create a key, delete a value, set a default value.
    // Each tries to alter something that the checks after the loop would notice.
    std::function<LONG()> changes[] = {
        [&] { return RegSetValueExA(key, "Kept", 0, REG_DWORD, two, 4); },
        [&] { return RegCreateKeyExA(key, "Lost", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr); },
        [&] { return RegDeleteValueA(key, "Kept"); },
        [&] { return RegSetValueA(key, nullptr, REG_SZ, "lost", 0); },
    };
    for (auto& change : changes) {
        DWORD size = 0; // the hive is in memory, so the failure meets the write
        // A failed commit drops the tree, so each round has to load it again before the failure is
        // armed.
        ASSERT_EQ(RegQueryValueExA(key, "Kept", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        standin::FailFileOperation(1);
        EXPECT_EQ(change(), ERROR_REGISTRY_IO_FAILED);
    }
    EXPECT_EQ(sub, nullptr);
    DWORD value = 0, size = 4;
    // Reads the store file again, as the last failed change dropped the tree. The value must be 1,
    // not the 2 that the first change tried to write.
    EXPECT_EQ(RegQueryValueExA(key, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(Subkeys(key).empty());
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{"Kept"});
    // The failed writes must not leave temporary files beside the store.
    for (const auto& entry : fs::directory_iterator(fs::path(store).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    RegCloseKey(key);
}

TEST_F(Registry, SeedingFromText) {
    std::string error;
    // Uses each kind of line: a comment, keys of several levels, a named and a default value, and
    // the data types. 0x10 is 16, "01,ff, 0" is three bytes, "a|b" becomes five bytes with its
    // NULs, and "hex(0):" is type 0 with no data.
    EXPECT_TRUE(standin::RegistrySeed(HKEY_LOCAL_MACHINE,
                                      "; configuration of the product\n"
                                      "[SOFTWARE\\Zelta\\Zelta Pavonex\\7.0]\n"
                                      "\"ConfigDir\"=sz:C:\\ZELTA\\\n"
                                      "@=sz:default\n"
                                      "[HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor\\0]\n"
                                      "\"Count\"=dword:0x10\n"
                                      "\"Bin\"=hex:01,ff, 0\n"
                                      "\"Multi\"=multi:a|b\n"
                                      "\"Raw\"=hex(0):\n",
                                      &error))
        << error;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelta\\Zelta Pavonex\\7.0", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // The backslash at the end of the seed line is data and does not join the next line: 9
    // characters and the added NUL.
    EXPECT_EQ(Query(key, "ConfigDir"), Bytes("C:\\ZELTA\\", 10));
    EXPECT_EQ(Query(key, ""), Bytes("default", 8));
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor\\0", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(Query(key, "Count", &type), DwordBytes(16));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Query(key, "Bin", &type), Bytes("\x01\xFF\x00", 3));
    EXPECT_EQ(Query(key, "Multi", &type), Bytes("a\0b\0\0", 5));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(Query(key, "Raw", &type), "");
    EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
    RegCloseKey(key);

    // A malformed line applies nothing.
    EXPECT_FALSE(standin::RegistrySeed(HKEY_LOCAL_MACHINE, "[Software\\Half]\n\"x\"=dword:zz\n", &error));
    // Lines are counted from 1, and the message quotes the line without its line break.
    EXPECT_EQ(error, "line 2: \"x\"=dword:zz");
    // The "[Software\Half]" line was valid in itself, yet its key must be missing, because no
    // entry is applied until the whole text has parsed.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Half", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

} // namespace
