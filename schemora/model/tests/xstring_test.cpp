// XString: storage and growth, length clamps, type switching, the encoded view, resources,
// token tests, comparisons and rewriting.
#include "fixture.h"
#include "text/textindex.h"
#include "text/xbytes.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Tests that need the type and comparison services use this fixture; the XStringStorage tests pass
// no type and do without it.
class Strings : public TextFixture {};

TEST(XStringStorage, EmptyStringsAllocateNothing) {
    XString s;
    EXPECT_EQ(s.Capacity(), 0u);
    EXPECT_EQ(s.Length(), 0);
    // Data may be read even with no buffer: it points at a terminator, and ByteSize counts that
    // one unit as 2 bytes.
    ASSERT_NE(s.Data(), nullptr);
    EXPECT_EQ(s.Data()[0], 0);
    EXPECT_EQ(s.ByteSize(), 2u);
    s.Compact().Clear().Truncate(0);
    EXPECT_EQ(s.Capacity(), 0u);
    // A length can only be set within the room there is, and here there is none.
    EXPECT_EQ(s.SetLength(10), 0);
    EXPECT_EQ(s.Resync(), 0);
}

// Growth is n + n/4 + 8 units, computed without wrapping and capped at 65535 units.
TEST(XStringStorage, GrowthRule) {
    // For 100 units the sum is 100 + 25 + 8 = 133. For 53000 it is 66258, which is cut to 65535. A
    // request of 65536 is itself over the cap and is refused.
    struct Case {
        uint32_t units;
        uint32_t capacity; // 0: refused
    } cases[] = {
        {1, 9},         {100, 133},     {1000, 1258},
        {52000, 65008}, {53000, 65535}, // 16-bit arithmetic would have wrapped to 730 units here
        {65535, 65535}, {65536, 0},     {200000, 0},
    };
    for (const Case& c : cases) {
        XString s;
        // Reserve and Capacity count bytes while the table counts units of two bytes, hence the
        // factors of 2.
        uint16_t* data = s.Reserve(c.units * 2);
        if (c.capacity == 0) {
            EXPECT_EQ(data, nullptr) << c.units;
            EXPECT_EQ(s.Capacity(), 0u) << c.units;
        } else {
            EXPECT_NE(data, nullptr) << c.units;
            EXPECT_EQ(s.Capacity(), c.capacity * 2) << c.units;
            data[c.units - 1] = 7; // the whole request is usable
        }
    }
}

TEST(XStringStorage, GrowingKeepsTheTextAndCompactingShrinksExactly) {
    XString s = X(u"hello");
    // Five letters and the terminator are 6 units, so the rule gives 6 + 1 + 8 = 15 units, or 30
    // bytes.
    EXPECT_EQ(s.Capacity(), 2u * (6 + 6 / 4 + 8));
    s.Compact();
    EXPECT_EQ(s.Capacity(), 12u); // length 5 + terminator
    ASSERT_NE(s.Reserve(100 * 2), nullptr);
    // The rule starts from the requested 100 units, not from the old capacity: 133 units are 266
    // bytes.
    EXPECT_EQ(s.Capacity(), 266u);
    EXPECT_EQ(U(s), u"hello");
    s.Reserve(10); // never shrinks
    EXPECT_EQ(s.Capacity(), 266u);
    // Compacting an empty text gives the buffer up altogether, back to the state of a new string.
    s.Clear().Compact();
    EXPECT_EQ(s.Capacity(), 0u);
}

// Texts made, grown, compacted, copied and freed in a seeded order, in lengths about the room a
// string holds itself and about the largest buffer a pool gives: each keeps its own units.
TEST(XStringStorage, ManyTextsGrownAndShrunkKeepTheirUnits) {
    // The seed is fixed so that a failure comes back with the same steps.
    std::mt19937 random(20261216);
    std::vector<std::unique_ptr<XString>> texts(64);
    // Each slot of expected mirrors the text in the same slot of texts; a null pointer there means
    // no string exists at present.
    std::vector<std::u16string> expected(texts.size());
    auto pick = [&] { return random() % texts.size(); };
    auto someUnits = [&](size_t count) {
        std::u16string units;
        for (size_t i = 0; i < count; ++i)
            units += static_cast<char16_t>('a' + random() % 26);
        return units;
    };
    const size_t kLengths[] = {0, 1, 20, 26, 27, 40, 200, 250, 255, 256, 257, 300, 600};
    for (int step = 0; step < 20000; ++step) {
        size_t i = pick();
        switch (random() % 5) {
        case 0: // made afresh
            expected[i] = someUnits(kLengths[random() % std::size(kLengths)]);
            texts[i] = std::make_unique<XString>(X(expected[i]));
            break;
        case 1: // grown
            // The limit keeps a text below 1060 units, far from the largest length, so Append has
            // no reason to refuse and its result is not looked at.
            if (texts[i] && expected[i].size() < 1000) {
                std::u16string more = someUnits(1 + random() % 60);
                texts[i]->Append(X(more));
                expected[i] += more;
            }
            break;
        case 2: // shrunk to its text
            if (texts[i]) texts[i]->Compact();
            break;
        case 3: // another's text copied in
            // j may equal i, so assigning a string to itself is among the steps.
            if (size_t j = pick(); texts[i] && texts[j]) {
                texts[i]->Assign(*texts[j]);
                expected[i] = expected[j];
            }
            break;
        case 4:
            texts[i].reset();
            expected[i].clear();
            break;
        }
    }
    // The texts are compared only at the end, so a write by one string into another's buffer shows
    // up in a slot that was not itself being changed.
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i]) EXPECT_EQ(U(*texts[i]), expected[i]) << "text " << i;
}

TEST(XStringStorage, LengthClampsAndResync) {
    XString s = X(u"abcdefg");
    s.Compact(); // capacity 8
    // The buffer holds 8 units and one is kept for the terminator, so a length of 10 is clamped to
    // 7.
    EXPECT_EQ(s.SetLength(10), 7);
    EXPECT_EQ(s.SetLength(3), 3);
    EXPECT_EQ(U(s), u"abc");
    EXPECT_EQ(s.Data()[3], 0);

    // Writing through the pointer, then taking the length from the terminator.
    uint16_t* units = s.Data();
    // This overwrites the terminator that SetLength placed at 3. Until Resync runs, the stored
    // length is out of step with the text.
    units[3] = 'X';
    units[4] = 0;
    EXPECT_EQ(s.Resync(), 4);
    EXPECT_EQ(U(s), u"abcX");
    // With no terminator anywhere, the last unit of the capacity becomes one.
    for (int i = 0; i < 8; ++i)
        units[i] = 'z';
    // All 8 units are 'z', so the last is turned into the terminator and 7 remain.
    EXPECT_EQ(s.Resync(), 7);

    // Truncate to more than the present length does nothing; only the second call cuts.
    s.Truncate(9).Truncate(2);
    EXPECT_EQ(U(s), u"zz");
}

TEST(XStringStorage, TextsLongerThanAStringMayHoldAreRefused) {
    std::vector<uint16_t> longText(70000, 'a');
    longText.push_back(0);
    XString s = X(u"keep");
    EXPECT_FALSE(s.AssignText(nullptr, longText.data()));
    // A refused AssignText leaves the string empty and does not keep "keep". A refused Append,
    // tested below, leaves the old text whole.
    EXPECT_EQ(s.Length(), 0);
    longText[65534] = 0; // 65534 units and the terminator fill the largest buffer
    EXPECT_TRUE(s.AssignText(nullptr, longText.data()));
    EXPECT_EQ(s.Length(), 65534);
    XString tail = X(u"x");
    // One more unit would need 65536 with the terminator, one over the cap.
    EXPECT_FALSE(s.Append(tail));
    EXPECT_EQ(s.Length(), 65534);
}

TEST(XStringStorage, AssignAndCopy) {
    XString a = X(u"first");
    XString b(a);
    EXPECT_EQ(U(b), u"first");
    XString c;
    c = a;
    // Clearing the source after the copy shows that c has a text of its own.
    a.Clear();
    EXPECT_EQ(U(c), u"first");
    XString& same = c; // through a reference: assigning to itself must keep the text
    c = same;
    EXPECT_EQ(U(c), u"first");
    const uint16_t run[] = {'a', 'b', 'c', 'd'};
    // run has no terminator, so the count alone must end the copy.
    EXPECT_TRUE(c.AssignCounted(nullptr, run, 2));
    EXPECT_EQ(U(c), u"ab");
}

// AssignUnits answers as AssignCounted without a type, from every state a string may be in; a
// watched text still tells its index of the change.
TEST_F(Strings, AssignUnitsIsAssignCountedOfUnits) {
    const std::u16string longText(40, u'x');
    XString encoded = X(u"encoded");
    encoded.SetType(Program());
    // The starting states are no buffer, a short text, a text of 40 units and a string that has a
    // type, which AssignUnits must drop just as AssignCounted does.
    const XString starts[] = {XString(), X(u"short"), X(longText.c_str()), encoded};
    const uint16_t run[] = {'n', 'a', 'm', 'e', 0xE9, 'x', 'y', 'z', 'w', 'v', 'u', 't', 's', 'r', 'q',
                            'p', 'o', 'n', 'm', 'l',  'k', 'j', 'i', 'h', 'g', 'f', 'e', 'd', 'c', 'b'};
    struct Input {
        const uint16_t* units;
        uint16_t count;
    } inputs[] = {{run, 0}, {run, 4}, {run, 26}, {run, 30}, {nullptr, 3}};
    for (const XString& start : starts)
        for (const Input& in : inputs) {
            // Both strings are copied from the same start, so that any difference in result, type
            // or capacity comes from the method.
            XString fast(start), counted(start);
            EXPECT_EQ(fast.AssignUnits(in.units, in.count),
                      counted.AssignCounted(nullptr, in.units, in.count));
            EXPECT_EQ(U(fast), U(counted)) << in.count;
            EXPECT_EQ(fast.Type(), counted.Type());
            EXPECT_EQ(fast.Capacity(), counted.Capacity()) << in.count;
            EXPECT_EQ(fast.Data()[fast.Length()], 0);
        }

    WatchedText watched(nullptr);
    watched = X(u"old");
    TextIndex index;
    index.Add(watched);
    watched.AssignUnits(run, 4);
    int found = 0;
    index.ForEachEqual(X(u"name"), services_->caseless, [&](void*) { return ++found, true; });
    EXPECT_EQ(found, 1) << "the index files the text by its new name";
    // The counter is not reset: it stays at 1 because nothing is filed under the old name any
    // more.
    index.ForEachEqual(X(u"old"), services_->caseless, [&](void*) { return ++found, true; });
    EXPECT_EQ(found, 1);
}

// The key is read four units at a time: each length's last unit must count, and case not.
TEST_F(Strings, NameKeyFollowsEveryUnitButCase) {
    struct Case {
        const char16_t* name;
        const char16_t* sameKey;
        const char16_t* otherKey;
    } cases[] = {
        {u"", u"", u"a"},
        {u"a", u"A", u"b"},
        {u"ab", u"AB", u"aC"},
        {u"abc", u"aBc", u"abd"},
        {u"abcd", u"ABCD", u"abce"},
        {u"name1", u"NAME1", u"name2"},
        {u"caf\u00e9s", u"CAF\u00e9S", u"cafes"},
        {u"attribute", u"ATTRIBUTE", u"attributf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameKey(X(c.name)), NameKey(X(c.sameKey))) << U(X(c.name)).size();
        EXPECT_NE(NameKey(X(c.name)), NameKey(X(c.otherKey))) << U(X(c.name)).size();
    }
}

TEST_F(Strings, EightBitTextIsStoredPlain) {
    AppString s("caf\xe9 \x80");
    EXPECT_EQ(s.Type(), nullptr);
    // The bytes are converted on the way in: 0xE9 becomes U+00E9 and 0x80 becomes the euro sign,
    // U+20AC.
    EXPECT_EQ(U(s), u"caf\u00e9 \u20ac");

    XString t = X(u"key=");
    // The type given here says how to read the added bytes; it does not become the type of the
    // string.
    EXPECT_TRUE(t.AppendText(Program(), "value"));
    EXPECT_EQ(t.Type(), nullptr);
    EXPECT_EQ(U(t), u"key=value");

    XString counted(Program(), "abcdef", 3);
    EXPECT_EQ(U(counted), u"abc");
}

TEST_F(Strings, SwitchingTypesRoundTrips) {
    XString s = X(u"caf\u00e9 \u263a");
    s.SetType(Program());
    EXPECT_EQ(s.Type(), Program());
    // The first five characters take one byte each. U+263A has no byte in this encoding and is
    // written as "&#9786;", seven more, which makes 12.
    EXPECT_EQ(s.Length(), 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.Data()), "caf\xe9 &#9786;");
    // In encoded form the terminator is a single byte: 12 + 1.
    EXPECT_EQ(s.ByteSize(), 13u);
    // Encoding again would be visible, as the "&" of the reference would be at risk.
    s.SetType(Program()); // no effect
    EXPECT_EQ(s.Length(), 12);
    s.SetType(nullptr);
    EXPECT_EQ(U(s), u"caf\u00e9 \u263a");

    XString empty;
    empty.SetType(Program());
    EXPECT_EQ(empty.Length(), 0);
    empty.SetType(nullptr);
    EXPECT_EQ(empty.Length(), 0);
}

TEST_F(Strings, EncodedViewHandsOutBytes) {
    XString s = X(u"abc");
    {
        // The view needs a scope of its own: the string is back in plain units only after the view
        // has ended, and the checks below rely on that.
        EncodedView view(s, Program());
        EXPECT_STREQ(view.Text(), "abc");
        EXPECT_EQ(view.Length(), 3);
        uint8_t* bytes = view.Reserve(300);
        ASSERT_NE(bytes, nullptr);
        EXPECT_GE(view.Capacity(), 300u);
        // The bytes are written through the pointer without a length being given, so the new
        // length has to come from the terminator that strcpy writes.
        std::strcpy(reinterpret_cast<char*>(bytes), "written \xe9");
    }
    EXPECT_EQ(s.Type(), nullptr);
    EXPECT_EQ(U(s), u"written \u00e9");
}

TEST_F(Strings, LoadResource) {
    XString s;
    EXPECT_EQ(s.LoadResource(services_->textTypes[TextServices::kResourceText], 5370), 9);
    EXPECT_EQ(U(s), u"Wednesday");
    // Nine letters and the terminator are 10 units, 20 bytes, with no room for growth left over.
    EXPECT_EQ(s.Capacity(), 20u) << "compacted";
    EXPECT_EQ(U(AppString(5391u)), u"June");
    // An id with no resource gives a fixed message and not an empty string.
    EXPECT_EQ(U(AppString(9999u)), u"Error loading resource string");
    EXPECT_EQ(U(XString(nullptr, 9999u)), u"Error loading resource string");
}

TEST_F(Strings, TokenTests) {
    SyntaxServices syntax(env_, true, true);
    const XSType* name = syntax.name;
    const XSType* white = syntax.whiteSpace;
    const XSType* tab = services_->tab; // a one-unit caseless instance: minimum 0
    // "is" asks whether the text is one token, and isAll whether it is made up of tokens. prefix
    // is the length of the first token and span that of the run of them. For white space a token
    // is one unit, so "  x" has prefix 1 and span 2. find is the place of the first token, or the
    // length of the text if there is none: 4 for "abcd".
    struct Case {
        const char16_t* text;
        const XSType* type;
        bool is, isAll;
        uint16_t prefix, span, find;
    } cases[] = {
        {u"para", name, true, true, 4, 4, 0},     {u"para x", name, false, false, 4, 4, 0},
        {u"  x", white, false, false, 1, 2, 0},   {u"   ", white, false, true, 1, 3, 0},
        {u"ab cd", white, false, false, 0, 0, 2}, {u"abcd", white, false, false, 0, 0, 4},
        {u"", white, false, false, 0, 0, 0},      {u"", tab, false, true, 0, 0, 0},
        {u"a\tb", tab, false, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        XString s = X(c.text);
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(s.Is(c.type), c.is);
        EXPECT_EQ(s.IsAll(c.type), c.isAll);
        EXPECT_EQ(s.PrefixLength(c.type), c.prefix);
        EXPECT_EQ(s.SpanLength(c.type), c.span);
        EXPECT_EQ(s.FindType(c.type, services_->atomLength), c.find);
        // No type: tests are false, lengths 0.
        EXPECT_FALSE(s.Is(nullptr));
        EXPECT_FALSE(s.IsAll(nullptr));
        EXPECT_EQ(s.PrefixLength(nullptr), 0);
        EXPECT_EQ(s.FindType(nullptr, nullptr), 0);
    }
    XString s = X(u"%name");
    s.TrimLeading(syntax.peMarker);
    EXPECT_EQ(U(s), u"name");
}

TEST_F(Strings, ComparisonsSeekAndMutators) {
    XString para = X(u"Para"), upper = X(u"PARA"), banana = X(u"banana");
    EXPECT_TRUE(para.Equals(services_->caseless, upper));
    // By plain unit value 'P' (0x50) comes before 'b' (0x62), so this fails if case is weighed
    // before the letter.
    EXPECT_TRUE(para.Greater(services_->visualOrder, banana)) << "letters before case";
    EXPECT_TRUE(banana.Less(services_->visualOrder, para));
    EXPECT_TRUE(para.NotLess(services_->caseless, upper));
    // Without a comparison any two texts count as equal, so null must not be passed where a real
    // answer is needed.
    EXPECT_EQ(para.Compare(nullptr, banana), 0);
    EXPECT_TRUE(para.Equals(nullptr, banana));

    XString line = X(u"one two three");
    // Position 10 lies within "three"; the last break at or before it is 8, where that word
    // begins.
    EXPECT_EQ(line.Seek(services_->bestBreak, 10), 8);
    EXPECT_EQ(line.Seek(nullptr, 10), 0);

    XString mixed = X(u"MiXeD \u00c9t\u00e9");
    EXPECT_TRUE(mixed.Substitute(services_->lowerCase));
    // Letters outside ASCII change case too: U+00C9 becomes U+00E9 here and comes back with
    // upperCase.
    EXPECT_EQ(U(mixed), u"mixed \u00e9t\u00e9");
    EXPECT_TRUE(mixed.Substitute(services_->upperCase));
    EXPECT_EQ(U(mixed), u"MIXED \u00c9T\u00c9");
    EXPECT_FALSE(mixed.Substitute(nullptr));
}

} // namespace
