/*
 * Checks how settings values become text, are stored in a private profile file and come back,
 * including what is left when writing fails. The fixture gives each test a folder of its own, and
 * results are compared either with the raw text from the profile API or with what IniFile reads
 * back. Held values are byte strings whose length normally counts a closing zero, so the expected
 * values carry that zero explicitly. Typed values and lists are also tested without a file, since
 * their text forms are what the file layer then escapes.
 */
#include "text/inifile.h"

#include "win32/standin.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include "suite_test.h"

#include <string>

namespace {

// Numbers that IniFile turns into names: the tests find 4600 as section Options, 4601 as key Value
// and 4602 as Recent. kMissing is expected to have no name, which makes a write answer 0.
constexpr UINT kFileName = 4503, kSection = 4600, kKey = 4601, kRecent = 4602, kMissing = 4999;

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        standin::ResetFailures();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ConfigFolder = "C:\\settings\\" + name;
        // The result is ignored because an earlier test may have made the parent. The test's own
        // folder must be new, as CreateDirectoryA fails on an existing one, so no settings are
        // left over from another run.
        CreateDirectoryA("C:\\settings", nullptr);
        ASSERT_TRUE(CreateDirectoryA(ConfigFolder.c_str(), nullptr));
    }
    std::string Stored(const char* key = "Value") {
        char text[2048] = "";
        GetPrivateProfileStringA("Options", key, "<none>", text, sizeof text, SettingsPath.c_str());
        return text;
    }
};

ByteString Bytes(const std::string& s) {
    ByteString b;
    // The length is cut to 16 bits, so test values must stay below 65536 bytes.
    b.AssignBytes(s.data(), static_cast<uint16_t>(s.size()));
    return b;
}

std::string Text(const XBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()), b.Length());
}

// The length must be given: built from the literal alone, the string would end at the zero and be
// empty.
const std::string Z("\0", 1);

TEST_F(IniFileTest, EscapesRoundTripThroughTheFile) {
    struct Case {
        std::string value; // as held, the zero counted
        std::string stored;
    };
    // The closing zero is implied, and a final $ says that there is none, so "no zero" is stored
    // as "no zero$". A value that itself ends in $ needs its zero spelled out: "price$" becomes
    // "price$&#0$". An escape drops its semicolon at the end of the text, as in "Tab&#9". Leading
    // and trailing spaces are escaped because the profile API would strip them.
    const Case cases[] = {
        {"Tab\t" + Z, "Tab&#9"},
        {" lead" + Z, "&#32;lead"},
        {"trail " + Z, "trail&#32"},
        {"say \"hi\"" + Z, "say &#34;hi&#34;"},
        {"A\x01"
         "1" +
             Z,
         "A&#1;1"},
        {"price$" + Z, "price$&#0$"},
        {Z, "&#0$"},
        {"&#65 stays" + Z, "&#38#65 stays"},
        {"caf\xE9;" + Z, "caf&#233;;"},
        {"no zero", "no zero$"},
    };
    IniFile ini(kFileName);
    ASSERT_NE(ini.Path().Length(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(ini.Write(Bytes(c.value), kSection, kKey), 1);
        EXPECT_EQ(Stored(), c.stored);
        ByteString back;
        ASSERT_EQ(ini.Read(back, kSection, kKey), 1);
        EXPECT_EQ(Text(back), c.value);
    }
}

TEST_F(IniFileTest, HandWrittenTextsDecode) {
    struct Case {
        std::string stored;
        std::string value;
    };
    // Decoding is lenient with texts typed by hand. An escape without a semicolon still counts,
    // one without digits stays as text, and a number is cut to a byte: 300 - 256 = 44, the comma.
    // Outer spaces and quotes are dropped.
    const Case cases[] = {
        {"&#34", "\"" + Z},           {"&#", "&#" + Z},    {"x&#300;y", "x,y" + Z},
        {"  padded  ", "padded" + Z}, {"typed$", "typed"}, {"\"quoted\"", "quoted" + Z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(IniFile::Decode(c.stored), c.value);
    }
}

TEST_F(IniFileTest, ValuesLongerThanTheOldBufferComeBackWhole) {
    IniFile ini(kFileName);
    std::string longValue;
    // This makes 900 bytes. Each tab grows to four characters when escaped, the last one to three,
    // so about 1800 characters are stored.
    for (int i = 0; i < 300; ++i)
        longValue += "ab\t";
    ASSERT_EQ(ini.Write(Bytes(longValue + Z), kSection, kKey), 1);
    ByteString back;
    ASSERT_EQ(ini.Read(back, kSection, kKey), 1);
    EXPECT_EQ(Text(back), longValue + Z);
}

TEST_F(IniFileTest, MissingEntriesNamesAndIndexes) {
    IniFile ini(kFileName);
    IniInt out(7);
    EXPECT_EQ(ini.Read(out, kSection, kKey), 0);
    EXPECT_EQ(out.Get(), 7); // unchanged
    EXPECT_EQ(ini.Write(IniInt(1), kMissing, kKey), 0);
    EXPECT_EQ(ini.Write(IniInt(1), kSection, kMissing), 0);
    // Written past IniFile to get an entry that exists without text. Reading it answers 0, just as
    // for a missing one.
    WritePrivateProfileStringA("Options", "Value", "", SettingsPath.c_str());
    EXPECT_EQ(ini.Read(out, kSection, kKey), 0); // present but empty

    // The index is appended to the key name, giving Recent3.
    ASSERT_EQ(ini.Write(IniInt(-40), kSection, kRecent, 3), 1);
    EXPECT_EQ(Stored("Recent3"), "-40");
    ASSERT_EQ(ini.Write(IniInt(5), kSection, kRecent, 65536 + 2), 1); // the index as 16 bits
    EXPECT_EQ(Stored("Recent2"), "5");
    ASSERT_EQ(ini.Read(out, kSection, kRecent, 3), 1);
    EXPECT_EQ(out.Get(), -40);
    // A name longer than 79 characters is cut, not refused.
    EXPECT_EQ(ini.Write(IniBool(true), 4603, kKey), 1);
}

TEST_F(IniFileTest, AReadOnlyFileGivesAStoreWithoutPath) {
    std::string path = ConfigFolder + "\\schemora.ini";
    HANDLE f =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The handle was opened without sharing, so leaving it open would block the store for a reason
    // other than the read-only attribute.
    CloseHandle(f);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    IniFile ini(kFileName);
    // The store reports an empty path and refuses writes, yet SettingsPath still names the file.
    EXPECT_EQ(ini.Path().Length(), 0);
    EXPECT_EQ(SettingsPath, path);
    EXPECT_EQ(ini.Write(IniInt(1), kSection, kKey), 0);
    // Cleared again because Windows refuses to delete a read-only file.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(IniFileTest, TheProbeLeavesNoFileBehind) {
    IniFile ini(kFileName);
    EXPECT_NE(ini.Path().Length(), 0);
    // The constructor finds out whether the file can be written, and must remove what it created
    // for that.
    EXPECT_EQ(GetFileAttributesA(SettingsPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(IniValueTest, TypedValues) {
    EXPECT_EQ(IniHex(255).Text(), "FF");
    EXPECT_EQ(IniHex(0).Text(), "0");
    EXPECT_EQ(IniInt(-40).Text(), "-40");
    EXPECT_EQ(IniBool(true).Text(), "True");
    // The second argument is the number of decimals, so 0.25 with none gives "0".
    EXPECT_EQ(IniFloat(2.5, 3).Text(), "2.500");
    EXPECT_EQ(IniFloat(0.25, 0).Text(), "0");

    struct Case {
        const char* text;
        int asBool, asInt;
        unsigned asHex;
    };
    // Numbers are read up to the first character that does not fit: "1aF" is 1 as an integer but
    // 0x1AF as hex, and "False" gives 0xFA because reading stops at the l. As a boolean, "on" is
    // true but a lone "O" is not, and "+3" is false although it reads as 3.
    const Case cases[] = {
        {"on", 1, 0, 0}, {"OK", 1, 0, 0},      {"Off", 0, 0, 0}, {"0", 0, 0, 0},
        {"", 0, 0, 0},   {"yes", 1, 0, 0},     {"7", 1, 7, 7},   {"-12x", 0, -12, 0},
        {"+3", 0, 3, 0}, {"1aF", 1, 1, 0x1AF}, {"O", 0, 0, 0},   {"False", 0, 0, 0xFA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniBool b;
        b.SetText(c.text);
        EXPECT_EQ(b.Get(), c.asBool);
        IniInt i;
        i.SetText(c.text);
        EXPECT_EQ(i.Get(), c.asInt);
        IniHex h;
        h.SetText(c.text);
        EXPECT_EQ(h.Get(), c.asHex);
    }
    IniFloat f;
    f.SetText("3.25");
    EXPECT_DOUBLE_EQ(f.Get(), 3.25);
}

TEST(IniValueTest, Lists) {
    IniList list;
    // The tilde keeps the next comma inside its item, so the items are a, then b,c, then d.
    list.SetText("a,b~,c,d");
    EXPECT_EQ(list.Count(), 3);
    ByteString item;
    ASSERT_EQ(list.GetItem(1, item), 1);
    EXPECT_EQ(Text(item), "b,c" + Z);
    EXPECT_EQ(list.GetItem(3, item), 0);

    struct Case {
        const char* before;
        int n;
        const char* after;
    };
    // SetItem inserts and does not replace: x at 1 in "a,b" gives "a,x,b". An index past the end
    // appends, and an empty list gets no leading comma.
    const Case cases[] = {
        {"a,b", 1, "a,x,b"}, {"a", 1, "a,x"}, {"", 1, "x"}, {"a,b", 0, "x,a,b"}, {"a", 9, "a,x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        IniList l;
        l.SetText(c.before);
        ASSERT_EQ(l.SetItem(c.n, Bytes("x" + Z)), 1);
        EXPECT_EQ(l.Text(), c.after);
    }

    // Items with separators, escapes, a "$" end and nothing at all keep their bytes.
    IniList kept;
    const std::string values[] = {"1,2" + Z, "~" + Z, "cost$" + Z, Z};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(kept.SetItem(i, Bytes(values[i])), 1);
    EXPECT_EQ(kept.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(kept.GetItem(i, item), 1);
        EXPECT_EQ(Text(item), values[i]);
    }
    EXPECT_EQ(list.Count(), 3);

    IniList empty;
    EXPECT_EQ(empty.Count(), 0);
    ByteString none; // length 0: not even the zero
    // Assigning through the base class leaves the list with length 0. SetItem refuses that state,
    // and SetEmpty restores the single zero of an empty text.
    static_cast<ByteString&>(empty) = none;
    EXPECT_EQ(empty.SetItem(0, Bytes("x" + Z)), 0);
    empty.SetEmpty();
    EXPECT_EQ(empty.Length(), 1);
}

TEST_F(IniFileTest, AListSurvivesTheFile) {
    IniList list;
    // The values pass through two layers of escapes, the list's for the comma and the file's for
    // outer spaces and quotes, which must be undone in reverse order.
    const std::string values[] = {"one" + Z, " two, three " + Z, "\"q\"" + Z};
    for (int i = 0; i < 3; ++i)
        list.SetItem(i, Bytes(values[i]));
    IniFile ini(kFileName);
    ASSERT_EQ(ini.Write(list, kSection, kKey), 1);
    IniList back;
    ASSERT_EQ(ini.Read(back, kSection, kKey), 1);
    ASSERT_EQ(back.Count(), 3);
    ByteString item;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(back.GetItem(i, item), 1);
        EXPECT_EQ(Text(item), values[i]);
    }
}

} // namespace

namespace {

TEST_F(IniFileTest, AFailedWriteLeavesTheLastGoodFile) {
    IniFile ini(kFileName);
    ASSERT_EQ(ini.Write(IniInt(1), kSection, kKey), 1);
    int failures = 0;
    // Makes the first file operation fail, then the second and so on up to the sixth. Each attempt
    // must either store the new value or leave the file as it was byte for byte.
    for (unsigned nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE(nth);
        std::string before = suite_test::ReadSystemFile(SettingsPath);
        standin::FailFileOperation(nth);
        // The number differs in each round, so a value left by an earlier one cannot pass for the
        // new one.
        int written = ini.Write(IniInt(100 + nth), kSection, kKey);
        // Reset before the file is inspected, or the failure could hit the test's own reading.
        standin::ResetFailures();
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, SettingsPath.c_str()); // no cached copy
        if (written) {
            EXPECT_EQ(Stored(), std::to_string(100 + nth));
        } else {
            ++failures;
            EXPECT_EQ(suite_test::ReadSystemFile(SettingsPath), before);
        }
    }
    // Guards against a loop in which no failure took effect and nothing was proved.
    EXPECT_GT(failures, 0);
}

} // namespace
