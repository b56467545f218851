// Text and syntax services: binding by FPI, caseless lookups by the case settings, rebinding,
// white-space normalisation and an environment that lacks services.
#include "fixture.h"
#include "win32/kernel.h"

namespace {

class Syntax : public TextFixture {
  protected:
    // Asks the environment library how many objects are alive. If the export is missing the answer
    // is 0 throughout, and the rebinding test then fails at its EXPECT_GT instead of passing
    // without having measured anything.
    static uint32_t LiveObjects() {
        auto count = reinterpret_cast<uint32_t (*)()>(
            GetProcAddress(GetModuleHandleA("envbroker.dll"), "EnvBrokerObjectCount"));
        return count ? count() : 0;
    }
};

TEST_F(Syntax, EveryServiceIsBound) {
    SyntaxServices s(env_, true, true);
    const void* fields[] = {s.stringLength, s.whiteSpace,     s.peMarker,     s.name,
                            s.title,        s.carriageReturn, s.lineFeed,     s.number,
                            s.nameToken,    s.numberToken,    s.generalNames, s.entityNames,
                            s.titles,       s.standard,       s.bestBreak,    s.atomLength};
    for (const void* field : fields)
        EXPECT_NE(field, nullptr);
    // One reference is held for each of the 16 fields listed above. The percent and blank strings
    // are not among them.
    EXPECT_EQ(s.HeldCount(), 16u);
    EXPECT_EQ(U(s.percent), u"%");
    EXPECT_EQ(U(s.blank), u" ");
    EXPECT_TRUE(X(u"\r").Is(s.carriageReturn));
    EXPECT_TRUE(X(u"\n").Is(s.lineFeed));

    const void* text[] = {services_->atomLength,    services_->caseless,  services_->visualOrder,
                          services_->caselessClass, services_->lowerCase, services_->upperCase,
                          services_->bestBreak,     services_->lineEnd,   services_->tab,
                          services_->whiteSpace};
    for (const void* field : text)
        EXPECT_NE(field, nullptr);
    for (const XSFormat* slot : services_->textTypes)
        EXPECT_NE(slot, nullptr);
}

TEST_F(Syntax, CaseSettingsChooseTheComparers) {
    // The first flag makes general names case-sensitive and the second does the same for entity
    // names. Titles ignore case here although the second flag is set.
    SyntaxServices s(env_, false, true);
    EXPECT_TRUE(X(u"Para").Equals(s.generalNames, X(u"PARA")));
    EXPECT_FALSE(X(u"%Ent").Equals(s.entityNames, X(u"%ENT")));
    EXPECT_TRUE(X(u"Chapter One").Equals(s.titles, X(u"chapter one")));

    // Binding the same object again has to replace both comparers; one left over from the first
    // binding would fail one of the two checks below.
    s.Bind(env_, true, false);
    EXPECT_FALSE(X(u"Para").Equals(s.generalNames, X(u"PARA")));
    EXPECT_TRUE(X(u"%Ent").Equals(s.entityNames, X(u"%ENT")));
}

TEST_F(Syntax, RebindingDoesNotAccumulate) {
    // Other objects may already be alive, so the test compares against this count and not against
    // 0.
    uint32_t before = LiveObjects();
    {
        SyntaxServices s(env_, true, true);
        size_t held = s.HeldCount();
        uint32_t bound = LiveObjects();
        EXPECT_GT(bound, before);
        for (int i = 0; i < 3; ++i) {
            // Each Bind has to give back the references of the one before. If it did not, the
            // number of live objects would grow with each round, even where HeldCount stayed the
            // same.
            s.Bind(env_, true, true);
            EXPECT_EQ(s.HeldCount(), held);
            EXPECT_EQ(LiveObjects(), bound);
        }
    }
    EXPECT_EQ(LiveObjects(), before) << "everything released";
}

TEST_F(Syntax, NormalizeWhiteSpace) {
    SyntaxServices s(env_, true, true);
    struct Case {
        const char16_t* text;
        // leading and trailing drop the runs at the ends, and collapse makes one blank of each run
        // that remains. With collapse alone "  a   b " becomes " a b "; with leading alone the
        // inner run of three blanks survives.
        bool leading, trailing, collapse;
        const char16_t* result;
    } cases[] = {
        {u"  a   b ", true, true, true, u"a b"},
        {u"  a   b ", false, false, true, u" a b "},
        {u"  a   b ", true, false, false, u"a   b "},
        {u"  a   b ", false, true, false, u"  a   b"},
        {u"\t\na\r\n\r\nb\t", true, true, true, u"a b"},
        {u"   ", true, true, true, u""},
        {u"   ", false, false, true, u" "},
        {u"", true, true, true, u""},
        {u"a b", true, true, true, u"a b"},
        {u"a\tb c\nd  e", false, false, true, u"a b c d e"},
    };
    for (const Case& c : cases) {
        XString text = X(c.text);
        s.NormalizeWhiteSpace(text, c.leading, c.trailing, c.collapse);
        EXPECT_EQ(U(text), c.result);
        // Normalising works in place, so the second service needs a fresh copy of the text. Both
        // have to give the same result.
        XString again = X(c.text);
        services_->NormalizeWhiteSpace(again, c.leading, c.trailing, c.collapse);
        EXPECT_EQ(U(again), c.result);
    }
}

// Only texts that normalizing leaves as they are hold normal white space; a text with a unit the
// services would have to be asked about is not vouched for.
TEST_F(Syntax, NormalWhiteSpaceIsWhatNormalizingKeeps) {
    SyntaxServices s(env_, true, true);
    struct Case {
        const char16_t* text;
        bool normal;
    } cases[] = {
        {u"", true},
        {u"a", true},
        {u"- Attribute List-000", true},
        {u" a", false},
        {u"a ", false},
        {u" ", false},
        {u"a  b", false},
        {u"a\tb", false},
        {u"a\r\nb", false},
        {u"\u00e9t\u00e9", false},
        {u"a\u00a0b", false},
    };
    for (const Case& c : cases) {
        XString text = X(c.text);
        EXPECT_EQ(s.HoldsNormalWhiteSpace(text), c.normal) << "case " << (&c - cases);
        XString normalized = X(c.text);
        s.NormalizeWhiteSpace(normalized, true, true, true);
        // The check goes one way only. Text with a unit beyond ASCII is reported as not normal
        // even if normalising would leave it alone, so false means "not known" and just a true
        // answer is a promise.
        if (c.normal) EXPECT_EQ(U(normalized), c.text);
    }
}

// Services of another syntax: "b" and "_" are white space too, "~~" is a run of white space that
// "~" alone is not, and "ab" is one atom (so its "b" is not white space).
uint16_t OddWhiteSpace(const XSType*, const uint16_t* units, uint16_t count) {
    // Answers how many units of white space the text starts with, 0 for none. The count has to be
    // tested first, as there is no unit to look at in an empty rest.
    if (!count) return 0;
    if (units[0] == ' ' || units[0] == '_' || units[0] == 'b') return 1;
    return units[0] == '~' && count > 1 && units[1] == '~' ? 2 : 0;
}
// Gives the length of the atom at the start: 2 for "ab", 1 for anything else and 0 only at the end
// of the text.
uint16_t OddAtoms(const XSMetric*, const uint16_t* units, uint16_t count) {
    return count > 1 && units[0] == 'a' && units[1] == 'b' ? 2 : count ? 1 : 0;
}

TEST_F(Syntax, NormalizeWhiteSpaceFollowsTheServicesOfAnySyntax) {
    const XSType space = {OddWhiteSpace, 1};
    const XSMetric atoms = {OddAtoms};
    AsciiWhiteSpace learned;
    // Learn asks the services about the ASCII units once and sorts them. Units whose answer
    // depends on the next one stay kAsk, so the services still decide them in context.
    learned.Learn(&space, &atoms);
    EXPECT_EQ(learned.Of('b'), AsciiWhiteSpace::kSpace);
    EXPECT_EQ(learned.Of('x'), AsciiWhiteSpace::kPlain);
    EXPECT_EQ(learned.Of('~'), AsciiWhiteSpace::kAsk) << "white space only with what follows";
    EXPECT_EQ(learned.Of('a'), AsciiWhiteSpace::kAsk) << "an atom with what follows";
    EXPECT_EQ(learned.Of(0xE9), AsciiWhiteSpace::kAsk);
    struct Case {
        const char16_t* text;
        const char16_t* result;
    } cases[] = {
        {u"xab  b_y", u"xab y"},
        {u"~x~~y", u"~x y"},
        {u"_ab_", u"ab"},
        {u"b a b", u"a"},
        {u"a~~~b\u00e9", u"a ~ \u00e9"},
        {u"\u00e9b\u00e9", u"\u00e9 \u00e9"},
    };
    const XString blank = X(u" ");
    // Without a table the services are asked throughout. The learned table is only a shortcut and
    // must not change a result.
    const AsciiWhiteSpace* tables[] = {nullptr, &learned};
    for (const Case& c : cases) {
        for (const AsciiWhiteSpace* table : tables) {
            XString text = X(c.text);
            NormalizeWhiteSpaceWith(text, &space, &atoms, blank, true, true, true, table);
            EXPECT_EQ(U(text), c.result) << (table ? "learned" : "asked");
        }
    }
}

// An environment that knows nothing: every field stays null and every use answers false or 0.
int32_t KnowsNothing(EnvObject*, uint16_t, const EnvWord*) {
    return 0;
}

TEST_F(Syntax, MissingServicesAreTolerated) {
    EnvObject empty{0, nullptr, KnowsNothing, 1, 0};
    SyntaxServices s(&empty, false, false);
    EXPECT_EQ(s.HeldCount(), 0u);
    EXPECT_EQ(s.name, nullptr);
    EXPECT_EQ(s.generalNames, nullptr);
    XString text = X(u"  a  ");
    s.NormalizeWhiteSpace(text, true, true, true);
    // Without a white-space service the text stays as it was, blanks at both ends included.
    EXPECT_EQ(U(text), u"  a  ");
    EXPECT_TRUE(s.HoldsNormalWhiteSpace(text)) << "nothing is normalized without the services";
    EXPECT_FALSE(text.Is(s.name));
    // With a null comparer Equals answers true even for two different texts, so a true answer
    // proves nothing unless the comparer was bound.
    EXPECT_TRUE(X(u"Para").Equals(s.generalNames, X(u"other")));

    TextServices bare(&empty);
    EXPECT_EQ(bare.textTypes[0], nullptr);
    EXPECT_EQ(bare.NewCaselessInstance(), nullptr);
    EXPECT_EQ(U(bare.blank), u" ");
    // Both service objects are still alive here, so this shows that neither keeps a reference to
    // the environment.
    EXPECT_EQ(empty.count, 1);
}

TEST(TextServicesInstance, AppStringWithoutServicesKeepsBytes) {
    // This test runs without the fixture and relies on no services being installed; an instance
    // left behind by another test would change the path taken below.
    ASSERT_EQ(TextServices::Instance(), nullptr);
    // Each byte becomes the unit of the same value, so 0xE9 turns into U+00E9.
    EXPECT_EQ(U(AppString("caf\xe9")), u"caf\u00e9");
    EXPECT_EQ(TextServices::ProgramTextType(), nullptr);
}

} // namespace
