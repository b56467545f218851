// String windows (gap buffer) and byte buffers.
#include "fixture.h"
#include "text/xbytes.h"
#include "text/xwindow.h"

#include <cstring>
#include <string>

namespace {

// Builds the string from the length and not from a terminator, so bytes of value zero would
// survive the copy.
std::string B(const XBytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Length());
}

TEST(StringWindows, RemoveAndClear) {
    XString s = X(u"abcde");
    // The count is cut to what is left: from index 3 only "de" can go, although 100 is asked.
    s.Remove(3, 100);
    EXPECT_EQ(U(s), u"abc");
    s.Remove(7, 1); // beyond the end: nothing
    EXPECT_EQ(U(s), u"abc");

    XString t = X(u"abcdef");
    {
        // The window covers "cd" and clearing it empties only that part. The inner scope ends the
        // window before the whole string is read, here and in the tests below.
        XStringWindow w(t, 2, 2);
        EXPECT_EQ(U(w), u"cd");
        w.Clear();
    }
    EXPECT_EQ(U(t), u"abef");
    // The terminator follows the joined text directly: "ab" and "ef" make four characters, so
    // index 4 holds the zero.
    EXPECT_EQ(t.Data()[4], 0);
}

// Moves of the window over "abcdef", starting from the window (0, 3).
TEST(StringWindows, AdvanceRetreatAndBounds) {
    // Each row names a move, its arguments a and b, and the start and text expected afterwards.
    // Advance skips a characters at the front and takes b more at the end; retreat takes back a at
    // the front and drops b at the end. Bounds gives start and length, cut to the text: (4, 9)
    // leaves "ef".
    struct Case {
        const char* step;
        uint16_t a, b;
        uint16_t start;
        const char16_t* shown;
    } cases[] = {
        {"advance", 1, 0, 1, u"bc"},    {"advance", 2, 0, 2, u"c"},
        {"advance", 5, 0, 5, u""}, // takes from the tail as far as the skip needs
        {"advance", 9, 9, 6, u""}, // at most window + tail
        {"advance", 0, 2, 0, u"abcde"}, {"retreat", 0, 1, 0, u"ab"},
        {"retreat", 0, 9, 0, u""},      {"length", 5, 0, 0, u"abcde"},
        {"length", 1, 0, 0, u"a"},      {"bounds", 2, 3, 2, u"cde"},
        {"bounds", 4, 9, 4, u"ef"},     {"end", 0, 0, 0, u"abcdef"},
    };
    for (const Case& c : cases) {
        XString s = X(u"abcdef");
        {
            XStringWindow w(s, 0, 3);
            std::string step = c.step;
            if (step == "advance")
                w.Advance(c.a, c.b);
            else if (step == "retreat")
                w.Retreat(c.a, c.b);
            else if (step == "length")
                w.SetWindowLength(c.a);
            else if (step == "bounds")
                w.SetBounds(c.a, c.b);
            else
                w.ExtendToEnd();
            EXPECT_EQ(w.Start(), c.start) << c.step << " " << c.a << "," << c.b;
            EXPECT_EQ(U(w), c.shown) << c.step << " " << c.a << "," << c.b;
            // This holds even where text follows the window: after advance 1, 0 a zero comes
            // behind "bc", though the string goes on with "d".
            EXPECT_EQ(w.Data()[w.Length()], 0) << "the window is terminated";
            // Counts the window and the tail behind it: for "cde" at start 2 that is 3 + 1 = 4.
            EXPECT_EQ(w.Remaining(), 6 - c.start);
        }
        EXPECT_EQ(U(s), u"abcdef") << "moving a window changes no text";
    }
    XString s = X(u"abcdef");
    XStringWindow w(s, 4, 2);
    // The result is the new window length: going back 3 from start 4 gives start 1 and five
    // characters.
    EXPECT_EQ(w.Retreat(3, 0), 5);
    EXPECT_EQ(U(w), u"bcdef");
}

TEST(StringWindows, GrowingKeepsTheTail) {
    XString s = X(u"abcdef");
    // Leaves no spare room, so that the insertion below has to grow the buffer while "cdef" lies
    // behind the window.
    s.Compact();
    std::u16string inserted(300, u'x');
    {
        XStringWindow w(s, 2, 0);
        XString middle = X(inserted);
        ASSERT_TRUE(w.Assign(middle));
        // Capacity is in bytes: 300 characters and a terminator, two bytes each, make 602.
        EXPECT_GE(w.Capacity(), 602u);
    }
    EXPECT_EQ(U(s), u"ab" + inserted + u"cdef");

    // Appending is a window at the end; appending a string to itself works too.
    XString twice = X(u"ab");
    EXPECT_TRUE(twice.Append(twice));
    EXPECT_EQ(U(twice), u"abab");
}

TEST(StringWindows, CompactAndLengthClamp) {
    XString s = X(u"abcdef");
    s.Reserve(400);
    {
        XStringWindow w(s, 2, 2);
        // The four characters outside the window, "ab" and "ef", are taken off the string's
        // capacity, counted in characters and then turned back into bytes.
        EXPECT_EQ(w.Capacity(), 2u * (s.Capacity() / 2 - 4));
        w.Compact();
        EXPECT_EQ(w.Capacity(), 6u) << "window length + 1";
        // A length beyond the capacity is cut to it: 6 bytes hold two characters and the
        // terminator.
        EXPECT_EQ(w.SetLength(9), 2);
        EXPECT_EQ(U(w), u"cd");
    }
    EXPECT_EQ(s.Capacity(), 14u);
    EXPECT_EQ(U(s), u"abcdef");
}

TEST(StringWindows, AtomLength) {
    XString s = X(u"\r\nab");
    XStringWindow w(s, 0, 4);
    // Without a metric the whole window counts, 4; with the one from the environment the same
    // window gives 2.
    EXPECT_EQ(w.AtomLength(nullptr), 4);
    EnvObject* env = EnvAcquireEnvironment();
    EnvObject* metric = EnvFindService(env, "+//Quorvex//XSMETRIC Atom Length in Context//EN");
    EXPECT_EQ(w.AtomLength(EnvServicePayload<XSMetric>(metric)), 2);
    EnvRelease(metric);
    EnvRelease(env);
}

class EncodedWindows : public TextFixture {};

TEST_F(EncodedWindows, AWindowCanBeEncodedAndComesBackPlain) {
    XString s = X(u"<\u263a>");
    {
        XStringWindow w(s, 1, 1);
        w.SetType(Program());
        // U+263A is 9786 in decimal. While the type is set, data and length describe the encoded
        // bytes, hence 7 and not 1.
        EXPECT_STREQ(reinterpret_cast<const char*>(w.Data()), "&#9786;");
        EXPECT_EQ(w.Length(), 7);
    }
    EXPECT_EQ(U(s), u"<\u263a>");
}

TEST(ByteStrings, GrowthCompactAndClamp) {
    struct Case {
        // Granted capacities are multiples of 4, up to a ceiling of 65532; one byte more is
        // refused and leaves the buffer empty.
        uint32_t asked, capacity; // 0: refused
    } cases[] = {{10, 20}, {1, 12}, {100, 136}, {60000, 65532}, {65532, 65532}, {65533, 0}};
    for (const Case& c : cases) {
        ByteString b;
        uint8_t* data = b.Reserve(c.asked);
        EXPECT_EQ(b.Capacity(), c.capacity) << c.asked;
        EXPECT_EQ(data != nullptr, c.capacity != 0) << c.asked;
    }
    ByteString b;
    b.Reserve(10);
    EXPECT_EQ(b.SetLength(25), 20);
    b.SetLength(5);
    // 5 + 3 < 20 holds, so the buffer shrinks to 8, the next multiple of 4.
    b.Compact();
    EXPECT_EQ(b.Capacity(), 8u);
    b.SetLength(6);
    b.Compact(); // 6 + 3 < 8 does not hold
    EXPECT_EQ(b.Capacity(), 8u);
    b.Clear().Compact();
    EXPECT_EQ(b.Capacity(), 0u);
    EXPECT_EQ(b.Data(), nullptr);
}

TEST(ByteStrings, AssignAndWindows) {
    ByteString b;
    ASSERT_TRUE(b.AssignBytes("abcdef", 6));
    ByteString copy(b);
    EXPECT_EQ(B(copy), "abcdef");
    {
        ByteStringWindow w(b, 2, 2);
        EXPECT_EQ(B(w), "cd");
        w.Clear();
    }
    EXPECT_EQ(B(b), "abef");
    {
        // An empty window is an insertion point: the 40 bytes land between "ab" and "ef", which
        // gives the 44 checked at the end.
        ByteStringWindow w(b, 2, 0);
        ASSERT_TRUE(w.AssignBytes("0123456789012345678901234567890123456789", 40));
    }
    EXPECT_EQ(B(b), "ab0123456789012345678901234567890123456789ef");
    {
        ByteStringWindow w(b, 0, 2);
        EXPECT_EQ(w.Advance(1, 0), 1);
        EXPECT_EQ(B(w), "b");
        // Moves both ends back by one, from "b" to "a".
        EXPECT_EQ(w.Retreat(1, 1), 1);
        EXPECT_EQ(B(w), "a");
        EXPECT_EQ(w.SetWindowLength(3), 3);
        EXPECT_EQ(B(w), "ab0");
    }
    EXPECT_EQ(b.Length(), 44);
}

} // namespace
