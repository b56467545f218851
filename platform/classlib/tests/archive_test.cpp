// Archives: every stored type round-trips, object graphs keep their sharing, and damaged input
// is refused with the archive exception's cause.
#include "classlib/classlib.h"
#include "classlib_test.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the archive format in both directions by storing into a memory file, inspecting the raw
// bytes and loading them again. Stored turns a writing callback into bytes and Load feeds bytes to
// a reading callback, so a test can compare or damage the bytes in between. Node is a serialisable
// object that points to another, which gives shared and cyclic graphs; Plain is a class that can
// be asked for by a reader but cannot be stored. The refusal tests compare the cause carried by
// the exception, and -1 stands for nothing thrown.
class Node : public CObject {
    DECLARE_SERIAL(Node)
  public:
    CString m_name;
    LONG m_value = 0;
    Node* m_next = nullptr; // not owned
    UINT m_schemaRead = 0;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_name << m_value;
            ar << m_next;
        } else {
            // Taken before m_next is read, because that read can start another object with a
            // schema of its own.
            m_schemaRead = ar.GetObjectSchema();
            ar >> m_name >> m_value;
            ar >> m_next;
        }
    }
};
IMPLEMENT_SERIAL(Node, CObject, 3)

class Plain : public CObject {
    // DYNAMIC and not SERIAL: the class has run-time type information but no schema, so an archive
    // has no way to store it.
    DECLARE_DYNAMIC(Plain)
};
IMPLEMENT_DYNAMIC(Plain, CObject)

std::string Stored(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // Closing flushes what the archive still buffers; without it the file could lack the last
        // fields when Bytes is called.
        ar.Close();
    }
    return file.Bytes();
}

// Runs `read` over the bytes with a loading archive.
void Load(const std::string& bytes, const std::function<void(CArchive&)>& read) {
    CMemFile file(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
}

TEST(ClasslibArchive, NumbersAndStringsRoundTripLittleEndian) {
    // Lengths on both sides of the format's steps: 254 is the longest that fits the single length
    // byte, 255 is the first to need 0xFF and a word, and 70000 is too big for a word and needs a
    // further 32-bit length.
    std::string lengths[] = {"", std::string(254, 'a'), std::string(255, 'b'), std::string(70000, 'c')};
    std::string bytes = Stored([&](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<LONG>(-2)
           << static_cast<DWORD>(0xDEADBEEF) << 1.5 << 0.25f << static_cast<LONGLONG>(-1) << 'z';
        for (auto& s : lengths)
            ar << CString(s);
        ar.WriteCount(3);
        ar.WriteCount(70000);
    });
    // The first fields as stored, and the three length forms of the strings.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\xAB\x34\x12\xFE\xFF\xFF\xFF", 7));
    // Sizes of the eight fields in the order written, 32 bytes in all. The empty string is then
    // the single zero byte at 32, the 254 string has its length at 33 and its text from 34, and
    // the 255 string starts at 288.
    size_t strings = 1 + 2 + 4 + 4 + 8 + 4 + 8 + 1;
    EXPECT_EQ(bytes[strings], '\0');
    EXPECT_EQ(static_cast<unsigned char>(bytes[strings + 1]), 254);
    EXPECT_EQ(bytes.substr(strings + 1 + 1 + 254, 3), std::string("\xFF\xFF\x00", 3));
    // 32 + 1 + 255 + 3 + 255 = 546, where the longest string starts. Its prefix is 0xFF, the word
    // 0xFFFF and then 70000, which is 0x00011170, low byte first.
    size_t third = strings + 1 + 255 + 3 + 255;
    EXPECT_EQ(bytes.substr(third, 7), std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7));

    Load(bytes, [&](CArchive& ar) {
        BYTE b;
        WORD w;
        LONG l;
        DWORD d;
        double x;
        float f;
        LONGLONG big;
        char c;
        ar >> b >> w >> l >> d >> x >> f >> big >> c;
        EXPECT_EQ(b, 0xAB);
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(d, 0xDEADBEEFu);
        EXPECT_EQ(x, 1.5);
        EXPECT_EQ(f, 0.25f);
        EXPECT_EQ(big, -1);
        EXPECT_EQ(c, 'z');
        for (auto& s : lengths) {
            CString got;
            ar >> got;
            EXPECT_EQ(got.str(), s);
        }
        EXPECT_EQ(ar.ReadCount(), 3u);
        EXPECT_EQ(ar.ReadCount(), 70000u);
        // One more read must fail, which shows that the reads above used up exactly the bytes that
        // were stored.
        EXPECT_EQ(CauseOf<CArchiveException>([&] { ar >> b; }), CArchiveException::endOfFile);
    });
}

// In the word form a length of 0xFFFE would be stored as FF FE FF, the mark that readers take for
// a Unicode string. That length must therefore go to the 32-bit form already, as 0xFFFF does, and
// 0xFFFD is the last one to use the word.
TEST(ClasslibArchive, StringLengthsNearTheWordLimitTakeTheFormReadersExpect) {
    struct Case {
        size_t length;
        std::string prefix;
    } cases[] = {
        {0xFFFD, std::string("\xFF\xFD\xFF", 3)},
        {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {0xFFFF, std::string("\xFF\xFF\xFF\xFF\xFF\x00\x00", 7)},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'q');
        std::string bytes = Stored([&](CArchive& ar) { ar << CString(text); });
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(bytes.size(), c.prefix.size() + c.length);
        Load(bytes, [&](CArchive& ar) {
            CString got;
            ar >> got;
            EXPECT_EQ(got.str(), text);
        });
    }
}

TEST(ClasslibArchive, ObjectGraphsKeepSharingAndCollectionsRoundTrip) {
    Node a, b;
    a.m_name = "a";
    a.m_value = 1;
    a.m_next = &b;
    b.m_name = "b";
    b.m_value = 2;
    b.m_next = &a; // a cycle
    CObArray objects;
    objects.Add(&a);
    objects.Add(nullptr);
    objects.Add(&b);
    CStringList strings;
    strings.AddTail("x");
    strings.AddTail("y");
    CMapStringToString map;
    map["k1"] = "v1";
    map["k2"] = "v2";
    CDWordArray numbers;
    numbers.Add(7);
    numbers.Add(0xFFFFFFFF);

    std::string bytes = Stored([&](CArchive& ar) {
        // Storing a reaches b through m_next, and b leads back to a. The archive has to know a
        // before its fields are written, or the cycle would never end; the array's third element
        // is then only a reference to b.
        objects.Serialize(ar);
        strings.Serialize(ar);
        map.Serialize(ar);
        numbers.Serialize(ar);
    });
    Load(bytes, [&](CArchive& ar) {
        CObArray o;
        CStringList s;
        CMapStringToString m;
        CDWordArray n;
        o.Serialize(ar);
        s.Serialize(ar);
        m.Serialize(ar);
        n.Serialize(ar);
        ASSERT_EQ(o.GetSize(), 3);
        auto* ra = DYNAMIC_DOWNCAST(Node, o[0]);
        auto* rb = DYNAMIC_DOWNCAST(Node, o[2]);
        ASSERT_TRUE(ra && rb);
        EXPECT_EQ(o[1], nullptr);
        EXPECT_STREQ(ra->m_name, "a");
        EXPECT_EQ(rb->m_value, 2);
        EXPECT_EQ(ra->m_next, rb);
        EXPECT_EQ(rb->m_next, ra) << "one object for each one stored";
        EXPECT_EQ(ra->m_schemaRead, 3u);
        // Loading created the two nodes and neither the array nor m_next frees them. Since each
        // was loaded once, one delete for each is right.
        delete ra;
        delete rb;
        EXPECT_EQ(s.GetCount(), 2);
        EXPECT_STREQ(s.GetTail(), "y");
        CString v;
        EXPECT_TRUE(m.Lookup("k2", v));
        EXPECT_STREQ(v, "v2");
        EXPECT_EQ(m.GetCount(), 2);
        ASSERT_EQ(n.GetSize(), 2);
        EXPECT_EQ(n[1], 0xFFFFFFFFu);
    });
}

TEST(ClasslibArchive, DamagedArchivesAreRefused) {
    Node one;
    std::string good = Stored([&](CArchive& ar) { ar << &one; });
    auto loadObject = [](const std::string& bytes) {
        return CauseOf<CArchiveException>([&] {
            Load(bytes, [](CArchive& ar) {
                CObject* ob = ar.ReadObject(nullptr);
                delete ob;
            });
        });
    };
    std::string otherName = good;
    // The new name has the same length, so the stored name length and the offsets after it stay
    // valid and only the class lookup can fail.
    otherName.replace(otherName.find("Node"), 4, "Nope");
    std::string otherSchema = good;
    // A new class starts with a two-byte tag followed by its schema, so index 2 is the low byte of
    // the schema: 3 becomes 4.
    otherSchema[2] = 4;
    struct {
        const char* what;
        std::string bytes;
        int cause;
    } cases[] = {
        {"intact", good, -1},
        {"cut short", good.substr(0, good.size() - 3), CArchiveException::endOfFile},
        {"unknown class", otherName, CArchiveException::badClass},
        {"other schema", otherSchema, CArchiveException::badSchema},
        {"object index never seen", std::string("\x05\x00", 2), CArchiveException::badIndex},
        {"class index never seen", std::string("\x01\x80", 2), CArchiveException::badIndex},
        {"a huge string length", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7),
         CArchiveException::endOfFile},
    };
    for (auto& c : cases) {
        // These bytes hold a string and no object: 0xFF, the word 0xFFFF, then the length
        // 0x7FFFFFFF with no text behind it.
        if (std::string(c.what) == "a huge string length") {
            EXPECT_EQ(CauseOf<CArchiveException>([&] {
                          Load(c.bytes, [](CArchive& ar) {
                              CString s;
                              ar >> s;
                          });
                      }),
                      c.cause)
                << c.what;
        } else {
            EXPECT_EQ(loadObject(c.bytes), c.cause) << c.what;
        }
    }
    // A huge element count in front of two elements: the array stops at the end of the file.
    EXPECT_EQ(CauseOf<CArchiveException>([&] {
                  // The word 0xFFFF announces a 32-bit count, here 0xFFFFFFF0, and only the
                  // elements 1 and 2 follow: 2 + 4 + 8 = 14 bytes.
                  Load(std::string("\xFF\xFF\xF0\xFF\xFF\xFF\x01\x00\x00\x00\x02\x00\x00\x00", 14),
                       [](CArchive& ar) {
                           CDWordArray a;
                           a.Serialize(ar);
                       });
              }),
              CArchiveException::endOfFile);
    // An object of another class than the one asked for.
    EXPECT_EQ(CauseOf<CArchiveException>(
                  [&] { Load(good, [](CArchive& ar) { ar.ReadObject(RUNTIME_CLASS(Plain)); }); }),
              CArchiveException::badClass);
    // Writing to a loading archive, and storing an object that does not serialise.
    EXPECT_EQ(CauseOf<CArchiveException>([&] { Load(good, [](CArchive& ar) { ar << 1; }); }),
              CArchiveException::readOnly);
    Plain plain;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    try {
        ar << &plain;
        ADD_FAILURE() << "stored";
    } catch (CNotSupportedException* e) {
        // The exception is thrown by pointer, so the handler that stops it has to free it.
        e->Delete();
    }
}

} // namespace
