// The class library's core: run-time classes, strings, rectangles, collections and files.
#include "classlib/classlib.h"
#include "classlib_test.h"

#include "win32/kernel.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Exercises the library's basic classes directly, comparing each result with a value worked out by
// hand. The small classes at the top form a hierarchy for the run-time class test: two can be
// created by name, one only identified. Strings, rectangles and collections are tested in memory,
// while the file tests write into a folder made by their fixture, then reopen what they wrote.
// File errors are checked through the cause code, whether reported in an exception object or
// thrown.
class Shape : public CObject {
    DECLARE_DYNCREATE(Shape)
};
// Naming the base here links the two run-time classes, and IsKindOf follows that link upwards.
IMPLEMENT_DYNCREATE(Shape, CObject)

class Circle : public Shape {
    DECLARE_DYNCREATE(Circle)
};
IMPLEMENT_DYNCREATE(Circle, Shape)

class Abstractish : public CObject {
    DECLARE_DYNAMIC(Abstractish)
};
// The dynamic form gives type information but no way to create an object by name, so CreateObject
// returns null for this class.
IMPLEMENT_DYNAMIC(Abstractish, CObject)

TEST(ClasslibObjects, RuntimeClassesKnowTheirBasesAndAreMadeByName) {
    CObject* made = CRuntimeClass::CreateObject("Circle");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "Circle");
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Shape)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(Abstractish)));
    EXPECT_NE(DYNAMIC_DOWNCAST(Shape, made), nullptr);
    EXPECT_EQ(DYNAMIC_DOWNCAST(Abstractish, made), nullptr);
    // The object made by name belongs to the caller.
    delete made;

    EXPECT_EQ(CRuntimeClass::CreateObject("Abstractish"), nullptr) << "declared dynamic only";
    EXPECT_EQ(CRuntimeClass::CreateObject("circle"), nullptr) << "names match with case";
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    // Neither macro used above is the serial one, so the class does not count as serializable.
    EXPECT_FALSE(Shape().IsSerializable());
    EXPECT_TRUE(Abstractish().IsKindOf(RUNTIME_CLASS(CObject)));
}

TEST(ClasslibStrings, Pieces) {
    CString s("Hello, World");
    // Out-of-range arguments are clamped: Mid(-3, 2) starts at 0 and gives "He", Left(99) gives
    // the whole text and Right(-1) nothing. SpanIncluding takes a set of characters, so "leH"
    // accepts H, e, l, l and stops at the first o.
    struct {
        CString got;
        const char* want;
    } cases[] = {
        {s.Mid(7), "World"},
        {s.Mid(7, 3), "Wor"},
        {s.Mid(20), ""},
        {s.Mid(-3, 2), "He"},
        {s.Left(5), "Hello"},
        {s.Left(99), "Hello, World"},
        {s.Right(5), "World"},
        {s.Right(-1), ""},
        {s.SpanIncluding("leH"), "Hell"},
        {s.SpanExcluding(","), "Hello"},
    };
    for (auto& c : cases)
        EXPECT_STREQ(c.got, c.want);
    EXPECT_EQ(s.Find('o'), 4);
    // The search begins at index 5, past the o at 4, and finds the one in "World" at 8.
    EXPECT_EQ(s.Find('o', 5), 8);
    EXPECT_EQ(s.Find("World"), 7);
    EXPECT_EQ(s.Find("world"), -1);
    EXPECT_EQ(s.Find('o', 99), -1);
    EXPECT_EQ(s.ReverseFind('l'), 10);
    // Any character of the set will do: the comma at 5 comes before the W at 7.
    EXPECT_EQ(s.FindOneOf(",W"), 5);
}

TEST(ClasslibStrings, Editing) {
    CString s("a-b--c");
    // The result is the number of replacements; the text may grow, here from 6 to 9 characters.
    EXPECT_EQ(s.Replace("-", "+="), 3);
    EXPECT_STREQ(s, "a+=b+=+=c");
    // An empty search text matches nothing and leaves the string alone.
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Remove('='), 3);
    EXPECT_STREQ(s, "a+b++c");
    // A position past the end appends.
    s.Insert(100, '!');
    s.Insert(0, ">>");
    EXPECT_STREQ(s, ">>a+b++c!");
    // Four characters from index 2, "a+b+", go; the second plus of the pair stays.
    s.Delete(2, 4);
    EXPECT_STREQ(s, ">>+c!");
    s.Delete(50, 1);
    EXPECT_STREQ(s, ">>+c!");

    CString t("  \t padded \r\n");
    EXPECT_STREQ(t.Trim(), "padded");
    CString u("xxkeepxx");
    // Trimming works in place and returns the string itself, which is what allows the chain.
    EXPECT_STREQ(u.TrimLeft('x').TrimRight("x"), "keep");

    // Case by the code page: e acute and its capital are a pair.
    CString accented("caf\xe9");
    EXPECT_STREQ(accented.MakeUpper(), "CAF\xc9");
    EXPECT_STREQ(accented.MakeLower(), "caf\xe9");
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    // Compare goes by character code, where small letters come after capitals.
    EXPECT_GT(CString("b").Compare("B"), 0);
    EXPECT_TRUE(CString("x") == "x");
    EXPECT_TRUE("x" != CString("y"));
}

TEST(ClasslibStrings, FormatUsesTheWindowsSizesAndBuffersWork) {
    CString s;
    // %ld takes a 32-bit long and %I64d a 64-bit integer; 1 is widened before the shift because
    // 2^40 does not fit 32 bits. 2.25 is exact in binary, so one decimal rounds the tie to the
    // even digit, 2.2, padded to five places.
    s.Format("%ld|%I64d|%5.1f|%s", -5L, static_cast<long long>(1) << 40, 2.25, "tail");
    EXPECT_STREQ(s, "-5|1099511627776|  2.2|tail");
    std::string long_text(5000, 'q');
    s.Format("<%s>", long_text.c_str());
    EXPECT_EQ(s.GetLength(), 5002);

    CString b;
    char* p = b.GetBuffer(10);
    std::strcpy(p, "abc");
    // Without an argument the length is measured up to the terminating null, so one must have been
    // written: "abc" gives 3.
    b.ReleaseBuffer();
    EXPECT_EQ(b.GetLength(), 3);
    // Fixes the length at 2 and keeps the text already there.
    p = b.GetBufferSetLength(2);
    EXPECT_EQ(p[0], 'a');
    // An explicit length cuts the text there without looking for a null.
    b.ReleaseBuffer(1);
    EXPECT_STREQ(b, "a");

    CString none("stale");
    // A missing resource id also empties the string, so the old text cannot be taken for a loaded
    // one.
    EXPECT_FALSE(none.LoadString(64999));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(ClasslibGeometry, RectangleArithmetic) {
    CRect r(10, 20, 0, 5);
    // Both pairs are reversed, left 10 with right 0 and top 20 with bottom 5, and each is swapped.
    r.NormalizeRect();
    EXPECT_EQ(r, CRect(0, 5, 10, 20));
    EXPECT_EQ(r.Size(), CSize(10, 15));
    EXPECT_TRUE(r.PtInRect(CPoint(0, 5)));
    EXPECT_FALSE(r.PtInRect(CPoint(10, 5))) << "the right edge is outside";
    CRect apart = r & CRect(50, 50, 60, 60);
    EXPECT_TRUE(apart.IsRectNull()) << "no overlap leaves an all-zero rectangle";
    // The union takes the smaller left and top and the larger right and bottom of the two.
    EXPECT_EQ(r | CRect(20, 0, 30, 1), CRect(0, 0, 30, 20));
    r.InflateRect(1, 2);
    EXPECT_EQ(r, CRect(-1, 3, 11, 22));
    // Each side moves inwards by its own amount: (-1, 3, 11, 22) becomes (0, 4, 10, 21).
    r.DeflateRect(CRect(1, 1, 1, 1));
    EXPECT_EQ(r.TopLeft(), CPoint(0, 4));
    EXPECT_EQ(CPoint(5, 5) - CPoint(2, 1), CSize(3, 4));
    EXPECT_EQ(r + CPoint(1, 1), CRect(1, 5, 11, 22));
}

TEST(ClasslibCollections, ArraysAndLists) {
    CStringArray a;
    a.Add("one");
    a.InsertAt(3, "four"); // past the end: grows with empty strings
    ASSERT_EQ(a.GetSize(), 4);
    EXPECT_STREQ(a[1], "");
    EXPECT_STREQ(a.GetAt(3), "four");
    // Index 5 makes the size 6, with an empty string filling index 4.
    a.SetAtGrow(5, "six");
    EXPECT_EQ(a.GetUpperBound(), 5);
    // Removes indexes 1 to 3; the empty string and "six" move down to 1 and 2.
    a.RemoveAt(1, 3);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_STREQ(a[2], "six");

    CStringList l;
    // The position stays usable while other elements are added around it.
    POSITION two = l.AddTail("2");
    l.AddHead("1");
    l.AddTail("4");
    l.InsertAfter(two, "3");
    // With a null position the element goes to the head.
    l.InsertBefore(nullptr, "0");
    std::vector<std::string> order;
    // GetNext returns the current element and advances the position, which becomes null after the
    // last one.
    for (POSITION p = l.GetHeadPosition(); p;)
        order.push_back(static_cast<LPCSTR>(l.GetNext(p)));
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(l.Find("3"), l.FindIndex(3));
    EXPECT_EQ(l.Find("2", l.Find("2")), nullptr) << "the search starts after the position";
    l.RemoveAt(l.Find("0"));
    EXPECT_STREQ(l.RemoveTail(), "4");
    EXPECT_STREQ(l.GetHead(), "1");
    EXPECT_EQ(l.GetCount(), 3);
    EXPECT_EQ(l.FindIndex(3), nullptr);
}

TEST(ClasslibCollections, MapsHashInto17BucketsAndVisitEveryKeyOnce) {
    CMap<DWORD, DWORD, DWORD, DWORD> m;
    EXPECT_EQ(m.GetHashTableSize(), 17u);
    EXPECT_EQ(m.GetStartPosition(), nullptr);
    // The keys 0, 5 to 495 make 100 entries; reading through the index operator inserts a missing
    // key.
    for (DWORD k = 0; k < 500; k += 5)
        m[k] = k * 2;
    // The key exists already, so its value changes and the count stays at 100.
    m.SetAt(10, 7);
    EXPECT_EQ(m.GetCount(), 100);
    DWORD v = 0;
    ASSERT_TRUE(m.Lookup(10, v));
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(m.Lookup(11, v));
    EXPECT_TRUE(m.RemoveKey(15));
    EXPECT_FALSE(m.RemoveKey(15));
    // Visiting order depends on the hashing, so a set checks instead that no key comes twice and
    // that 99 remain after the removal.
    std::set<DWORD> seen;
    for (POSITION p = m.GetStartPosition(); p;) {
        DWORD k, value;
        m.GetNextAssoc(p, k, value);
        EXPECT_TRUE(seen.insert(k).second);
    }
    EXPECT_EQ(seen.size(), 99u);

    CMapStringToString names;
    // The table size can be chosen only while the map has no entries.
    names.InitHashTable(3);
    EXPECT_EQ(names.GetHashTableSize(), 3u);
    names["alpha"] = "a";
    names.InitHashTable(31);
    EXPECT_EQ(names.GetHashTableSize(), 3u) << "a map in use keeps its table";
    CString got;
    EXPECT_TRUE(names.Lookup("alpha", got));
    EXPECT_STREQ(got, "a");
    EXPECT_FALSE(names.Lookup("Alpha", got));
}

class ClasslibFiles : public ::testing::Test {
  protected:
    // The folder may remain from an earlier test, so the result is not checked.
    void SetUp() override { CreateDirectoryA("C:\\classlib", nullptr); }
};

TEST_F(ClasslibFiles, OpenFailuresAndRoundTrip) {
    CFileException e;
    CFile missing;
    // Given an exception object, Open fills it and returns FALSE; the constructor used below has
    // no such argument and throws.
    EXPECT_FALSE(missing.Open("C:\\classlib\\none.bin", CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_STREQ(e.m_strFileName, "C:\\classlib\\none.bin");
    try {
        CFile thrown("C:\\no\\such\\folder\\x.bin", CFile::modeRead);
        FAIL() << "no exception";
    } catch (CFileException* f) {
        EXPECT_EQ(f->m_cause, CFileException::badPath);
        char text[256];
        EXPECT_TRUE(f->GetErrorMessage(text, sizeof text));
        EXPECT_NE(std::string(text).find("x.bin"), std::string::npos) << text;
        // The exception is thrown as a pointer, and whoever catches it has to release it.
        f->Delete();
    }

    {
        // The enclosing block closes the file before it is opened again for reading.
        CFile f("C:\\classlib\\data.bin", CFile::modeCreate | CFile::modeWrite);
        f.Write("abcdef", 6);
        EXPECT_EQ(f.GetLength(), 6u);
        f.SetLength(4);
        EXPECT_STREQ(f.GetFileName(), "data.bin");
        EXPECT_STREQ(f.GetFileTitle(), "data");
    }
    CFile f("C:\\classlib\\data.bin", CFile::modeRead | CFile::shareDenyWrite);
    char buf[16] = {};
    // Reading 16 bytes from a file cut to 4 returns 4; the zeroed buffer terminates the text.
    EXPECT_EQ(f.Read(buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "abcd");
    // Two back from the end of 4 bytes is position 2, where 'c' stands.
    EXPECT_EQ(f.Seek(-2, CFile::end), 2u);
    EXPECT_EQ(f.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], 'c');
    // The file is closed first so that the open handle does not block its removal.
    f.Close();
    CFile::Remove("C:\\classlib\\data.bin");
    EXPECT_EQ(CauseOf<CFileException>([] { CFile::Remove("C:\\classlib\\data.bin"); }),
              CFileException::fileNotFound);
}

TEST_F(ClasslibFiles, TextLinesAndMemoryFiles) {
    {
        CStdioFile out("C:\\classlib\\lines.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        out.WriteString("first\nsecond\n\nlast");
    }
    CFile raw("C:\\classlib\\lines.txt", CFile::modeRead);
    // The four texts hold 15 characters, and three line ends of two bytes each make 21.
    EXPECT_EQ(raw.GetLength(), 21u) << "each line end written as CR LF";
    raw.Close();
    CStdioFile in("C:\\classlib\\lines.txt", CFile::modeRead);
    std::vector<std::string> lines;
    CString line;
    // An empty line still counts as read, and so does a last line without a line end; only the end
    // of the file stops the loop.
    while (in.ReadString(line))
        lines.push_back(static_cast<LPCSTR>(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"}));

    CMemFile mem;
    mem.Write("12345", 5);
    mem.Seek(2, CFile::begin);
    // Writing in the middle replaces bytes and does not insert, so the length stays 5.
    mem.Write("xy", 2);
    EXPECT_EQ(mem.Bytes(), "12xy5");
    char buf[8] = {};
    mem.SeekToBegin();
    EXPECT_EQ(mem.Read(buf, 8), 5u);
    // At the end a read returns 0 and does not throw.
    EXPECT_EQ(mem.Read(buf, 8), 0u);
    EXPECT_EQ(CauseOf<CFileException>([&] { mem.Seek(-1, CFile::begin); }), CFileException::badSeek);
}

} // namespace
