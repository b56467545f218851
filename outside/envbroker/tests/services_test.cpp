// envbroker's services: string formats, token types, comparers, metrics, the breaking seeker
// and the case mutators, each through the payload a client holds.
#include "broker_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Adds one environment per test and a list of the services obtained, so the tests can ask for
// payloads without releasing anything themselves.
class Services : public Broker {
  protected:
    void SetUp() override { env_ = entry_(); }
    void TearDown() override {
        // Services are released before the environment, and the base class runs last because it
        // checks that no object is left.
        for (EnvObject* object : held_)
            Release(object);
        Release(env_);
        Broker::TearDown();
    }
    template <class P> const P* Get(const char* fpi) {
        EnvObject* object = Find(env_, fpi);
        EXPECT_NE(object, nullptr) << fpi;
        if (!object) return nullptr;
        // Each call records its own reference, so asking for the same identifier repeatedly, as
        // the table-driven tests do, stays balanced.
        held_.push_back(object);
        return Payload<P>(object);
    }

    EnvObject* env_ = nullptr;
    std::vector<EnvObject*> held_;
};

// Encodes units in a buffer of `capacity` bytes; gives the bytes.
std::string Encode(const XSFormat* f, const std::vector<uint16_t>& units, uint32_t capacity) {
    // Big enough for the source units and for `capacity` bytes rounded up to whole units, plus one
    // spare. The 0xEEEE fill is nonzero, so a missing terminator shows up in the check below.
    std::vector<uint16_t> buffer(std::max<size_t>(units.size(), (capacity + 1) / 2) + 1, 0xEEEE);
    if (!units.empty()) std::memcpy(buffer.data(), units.data(), units.size() * 2);
    uint16_t n = f->encode(f, buffer.data(), static_cast<uint16_t>(units.size()), capacity);
    const char* bytes = reinterpret_cast<const char*>(buffer.data());
    EXPECT_EQ(bytes[n], 0) << "terminated";
    // Measuring again from the text itself also proves that no zero byte was written before the
    // end.
    EXPECT_EQ(f->length(f, bytes), n);
    return std::string(bytes, n);
}

std::vector<uint16_t> Decode(const XSFormat* f, const std::string& bytes) {
    // Decoding yields at most one unit per byte, so this holds the longest result, its terminator
    // and one spare unit; nothing is truncated here.
    std::vector<uint16_t> buffer(bytes.size() + 2, 0xEEEE);
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    uint16_t n =
        f->decode(f, buffer.data(), static_cast<uint16_t>(bytes.size()), uint32_t(buffer.size()) * 2);
    EXPECT_EQ(buffer[n], 0) << "terminated";
    return std::vector<uint16_t>(buffer.begin(), buffer.begin() + n);
}

TEST_F(Services, NumericReferenceFormatRoundTrips) {
    const auto* f = Get<XSFormat>("+//Quorvex//XSFORMAT ISO 8859 with Standard Numeric References//EN");
    struct Case {
        const char16_t* units;
        const char* bytes;
    } cases[] = {
        {u"Para 1", "Para 1"},
        {u"caf\u00e9", "caf\xe9"},
        {u"\u20ac and \u0153", "\x80 and \x9c"},         // cp1252 letters stay single bytes
        {u"smile \u263a!", "smile &#9786;!"},            // others become references
        {u"&#65; and & alone", "&#38;#65; and & alone"}, // a literal "&#" survives the round trip
        {u"", ""},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> units = Units(c.units);
        std::string encoded = Encode(f, units, 200);
        EXPECT_EQ(encoded, c.bytes);
        uint32_t bytes = 0;
        f->measureEncode(f, &bytes, units.data(), static_cast<uint16_t>(units.size()));
        // The measured size includes the terminator: "smile &#9786;!" is 14 bytes, so 15 are
        // reported, although the source has just 8 units.
        EXPECT_EQ(bytes, encoded.size() + 1);
        EXPECT_EQ(f->byteSize(f, encoded.data(), static_cast<uint16_t>(encoded.size())), encoded.size() + 1);
        EXPECT_EQ(Decode(f, encoded), units);
        f->measureDecode(f, &bytes, encoded.data(), static_cast<uint16_t>(encoded.size()));
        // Counts decoded units rather than encoded characters: the same 14 bytes decode to 8
        // units, which need 8 * 2 + 2 = 18 bytes.
        EXPECT_EQ(bytes, units.size() * 2 + 2);
    }
    // Bytes that only look like references stay as they are.
    EXPECT_EQ(Decode(f, "&#;&#x41;&#0;&#99999;&#65"), Units(u"&#;&#x41;&#0;&#99999;&#65"));
}

TEST_F(Services, EncodingTruncatesOnWholeCharacters) {
    const auto* f = Get<XSFormat>("+//Quorvex//XSFORMAT ISO 8859 with Standard Numeric References//EN");
    EXPECT_EQ(Encode(f, Units(u"ab\u263acd"), 8), "ab"); // the reference needs 7 more bytes
    // Exactly enough: 2 letters, 7 bytes of reference and the terminator. The "cd" that follows no
    // longer fits.
    EXPECT_EQ(Encode(f, Units(u"ab\u263acd"), 10), "ab&#9786;");
    // A single byte of capacity goes to the terminator, so the result is empty but still
    // terminated.
    EXPECT_EQ(Encode(f, Units(u"abc"), 1), "");
}

TEST_F(Services, PathAndStandardFormats) {
    const auto* path = Get<XSFormat>("+//Quorvex//XSFORMAT Operating System Path Name//EN");
    // The letter within cp1252 becomes the byte 0xE9 and the one outside it a '?', since path
    // names have no references. The expected literal is split because an 'f' directly after \xe9
    // would be read as part of the hex escape.
    EXPECT_EQ(Encode(path, Units(u"C:\\d\u00e9f\\\u263a.dtd"), 100), "C:\\d\xe9"
                                                                     "f\\?.dtd");
    // Text that looks like a reference is ordinary content in a path and must come back unchanged.
    EXPECT_EQ(Decode(path, "C:\\&#65;"), Units(u"C:\\&#65;"));
    const auto* standard = Get<XSFormat>("+//Quorvex//XSFORMAT Standard Representation in Context//EN");
    // The tab stays a byte while U+0001 turns into a reference. The source literal is split so
    // that 'c' is not taken as another hex digit.
    EXPECT_EQ(Encode(standard,
                     Units(u"a\tb\x01"
                           u"c"),
                     100),
              "a\tb&#1;c");
}

TEST_F(Services, TokenTypes) {
    struct Case {
        const char* fpi;
        const char16_t* text;
        uint16_t matched;
    } cases[] = {
        {"+//Quorvex//XSTYPE SGML Name in Context//EN", u"para.1-x y", 8},
        {"+//Quorvex//XSTYPE SGML Name in Context//EN", u"1para", 0},
        {"+//Quorvex//XSTYPE SGML Number in Context//EN", u"123a", 3},
        {"+//Quorvex//XSTYPE SGML Name Token in Context//EN", u"1.a-b c", 5},
        {"+//Quorvex//XSTYPE SGML Number Token in Context//EN", u"1ab", 3},
        {"+//Quorvex//XSTYPE SGML Number Token in Context//EN", u"ab1", 0},
        {"+//Quorvex//XSTYPE White Space Character in Context//EN", u"\t  x", 1},
        {"+//Quorvex//XSTYPE White Space Character in Context//EN", u"x ", 0},
        {"+//Quorvex//XSTYPE Line Termination String//EN", u"\r\nx", 2},
        {"+//Quorvex//XSTYPE Line Termination String//EN", u"\nx", 1},
        {"+//Quorvex//XSTYPE Line Termination String//EN", u"\rx", 1},
        {"+//Quorvex//XSTYPE Tessary Title//EN", u"Chapter One\n", 11},
    };
    for (const Case& c : cases) {
        const auto* type = Get<XSType>(c.fpi);
        std::vector<uint16_t> units = Units(c.text);
        // The result is the length of the leading token, not a yes or no: "para.1-x y" gives 8
        // because the run ends at the space, and "\t  x" gives 1 because only a single white space
        // character is taken.
        EXPECT_EQ(type->match(type, units.data(), static_cast<uint16_t>(units.size())), c.matched)
            << c.fpi << " on " << std::string(units.begin(), units.end());
        // The fixed types share a minimum of 1, unlike caseless instances, whose value follows
        // from their text.
        EXPECT_EQ(type->minimum, 1);
    }
}

TEST_F(Services, Comparers) {
    struct Case {
        const char* fpi;
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {"+//Quorvex//XSCMP Case Sensitive Match in Context//EN", u"Para", u"PARA", 1},
        {"+//Quorvex//XSCMP Case Sensitive Match in Context//EN", u"ab", u"abc", -1},
        {"+//Quorvex//XSCMP Caseless Match in Context//EN", u"Para", u"PARA", 0},
        {"+//Quorvex//XSCMP Caseless Match in Context//EN", u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
        {"+//Quorvex//XSCMP Caseless Match in Context//EN", u"\u0153uvre", u"\u0152UVRE", 0},
        {"+//Quorvex//XSCMP Caseless Match in Context//EN", u"b", u"A", 1},
        {"+//Quorvex//XSCMP Visual Sort Order in Context//EN", u"apple", u"Banana", -1},
        {"+//Quorvex//XSCMP Visual Sort Order in Context//EN", u"Apple", u"apple", -1},
        {"+//Quorvex//XSCMP Visual Sort Order in Context//EN", u"apple", u"apple", 0},
        {"+//Quorvex//XSCMP Tessary Title Match//EN", u"My Title", u"my title", 0},
    };
    for (const Case& c : cases) {
        const auto* cmp = Get<XSCmp>(c.fpi);
        std::vector<uint16_t> a = Units(c.a), b = Units(c.b);
        int r = cmp->compare(cmp, a.data(), b.data(), static_cast<uint16_t>(a.size()),
                             static_cast<uint16_t>(b.size()));
        // Reduced to -1, 0 or 1, since callers are promised only the sign. "Para" against "PARA"
        // is positive in the exact comparer because 'a' (97) is above 'A' (65).
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.fpi;
    }
}

TEST_F(Services, MetricsSeekerAndMutators) {
    const auto* atom = Get<XSMetric>("+//Quorvex//XSMETRIC Atom Length in Context//EN");
    const auto* length = Get<XSMetric>("+//Quorvex//XSMETRIC Standard String Length in Context//EN");
    std::vector<uint16_t> crlf = Units(u"\r\nab");
    EXPECT_EQ(atom->measure(atom, crlf.data(), 4), 2);
    // Starts past the CR LF pair, where 'a' is an atom of one unit.
    EXPECT_EQ(atom->measure(atom, crlf.data() + 2, 2), 1);
    EXPECT_EQ(atom->measure(atom, crlf.data(), 0), 0);
    EXPECT_EQ(length->measure(length, crlf.data(), 4), 4);

    const auto* seeker = Get<XSSeeker>("+//Quorvex//XSSEEKER Best Breaking Position in Context//EN");
    std::vector<uint16_t> text = Units(u"hello big-world");
    struct Case {
        uint16_t from, best;
    } cases[] = {{12, 10}, {8, 6}, {5, 5}, {3, 3}, {40, 15}};
    for (const Case& c : cases)
        EXPECT_EQ(seeker->seek(seeker, text.data(), static_cast<uint16_t>(text.size()), c.from), c.best)
            << c.from;

    const auto* lower = Get<XSMut>("+//Quorvex//XSMUT Lower Case in Context//EN");
    const auto* upper = Get<XSMut>("+//Quorvex//XSMUT Upper Case in Context//EN");
    // Six units, chosen to include U+0178, whose small form 0xFF lies outside the plain offset of
    // 32 and needs its own mapping.
    std::vector<uint16_t> word = Units(u"\u00c9t\u00c9 Z\u0178");
    uint32_t bytes = 0;
    EXPECT_EQ(lower->measure(lower, word.data(), 6, &bytes), 6);
    EXPECT_EQ(bytes, 14u);
    // The limit is the 14 bytes just measured, 6 * 2 plus the terminator. The word is changed in
    // place, so the upper-case step below starts from the lowered text and has to restore the
    // original capitals.
    EXPECT_EQ(lower->rewrite(lower, word.data(), 6, 14), 6);
    EXPECT_EQ(word, Units(u"\u00e9t\u00e9 z\u00ff"));
    upper->rewrite(upper, word.data(), 6, 14);
    EXPECT_EQ(word, Units(u"\u00c9T\u00c9 Z\u0178"));
}

} // namespace
