/*
 * Checks how LogicModel loads a logic file and answers questions about its elements, attributes
 * and content models. A LogicFileBuilder, mostly the sample book DTD, is turned into bytes,
 * written to disk and read back through ReadLogicFile. To get a damaged or older file, a test
 * either changes the builder before Bytes() or patches the finished bytes at a computed offset.
 * Queries follow a successful load, while a refused file must leave the model unloaded.
 */
#include "fixture.h"

#include "logicmodel.h"

#include <gtest/gtest.h>

using namespace rulesmith;
using namespace rulesmith_test;
using rulesample::LogicFileBuilder;

namespace {

constexpr const char* kPath = "C:\\logic\\test.lgc";

// Hands the load code back unasserted, so callers can expect refusals as well as success. Each
// call overwrites the file of the one before.
int Read(LogicModel& model, const std::vector<uint8_t>& bytes) {
    WriteSystemFile(kPath, bytes);
    return model.ReadLogicFile(kPath);
}

// Offset of section 3's head in a file of `elements` element records of `recordSize` bytes.
size_t Section3Head(size_t elements, size_t recordSize) {
    // The fixed part is 63 bytes and ends where element 0's record starts. The sample's 13 records
    // of 23 bytes give 63 + 299 = 362. The record size is a parameter because it depends on the
    // file version.
    return 24 + (3 + 30) + 3 + 3 + elements * recordSize;
}

TEST(LogicFile, SampleModelAnswersItsQueries) {
    LogicModel model;
    LoadSampleLogic(model);
    EXPECT_TRUE(model.IsLogicLoaded());
    EXPECT_EQ(model.Version(), 0x0700);
    EXPECT_EQ(model.OptionFlags(), 0x6B);
    EXPECT_EQ(model.ElementCount(), 13);
    EXPECT_EQ(model.FirstRealElement(), kBook); // after the two leading elements and the group
    EXPECT_EQ(model.RootElement(), kBook);
    EXPECT_EQ(model.CurrentElement(), kBook);
    EXPECT_STREQ(model.ElementName(kGraphic), "graphic");
    EXPECT_EQ(model.ElementName(13), nullptr);
    EXPECT_EQ(model.ElementFlags(kGraphic), 0x800);
    EXPECT_EQ(model.ElementFlags(13), -1);
    EXPECT_EQ(model.ElementsWithAttributes(), 5);
    EXPECT_TRUE(model.DefaultFlag());
    EXPECT_TRUE(model.FirstAttributeFlag());
    EXPECT_TRUE(model.SecondAttributeFlag());
    EXPECT_TRUE(model.Section27Flag());
    EXPECT_EQ(model.Section23Value(), 3);
    EXPECT_EQ(model.Text26First(), "Sample");
    EXPECT_EQ(model.Text26Second(), "1.0");
    EXPECT_EQ(model.CharacterClasses()['_'], 0x1020);
    EXPECT_EQ(model.CharacterClasses()['-'], 0); // files with section 20 give "-" nothing
    ASSERT_EQ(model.CodePairs().size(), 1u);     // section 24 stands in for the empty section 15
    EXPECT_EQ(model.CodePairs()[0].code, 0x141);
    EXPECT_EQ(model.CodePairs()[0].value, 0x1234);
    EXPECT_EQ(model.Table17()[200], 200);

    // SelectElement moves the current element, and the Current... queries answer for it. Attribute
    // indexes run through the whole model, so the chapter's second attribute is its first index
    // plus 1.
    model.SelectElement(kChapter);
    EXPECT_STREQ(model.CurrentName(), "chapter");
    EXPECT_EQ(model.CurrentAttributeCount(), 2);
    EXPECT_STREQ(model.AttributeName(model.CurrentFirstAttribute() + 1), "align");
    model.SelectElement(kNote);
    ASSERT_EQ(model.CurrentExclusionCount(), 1);
    EXPECT_STREQ(model.CurrentExclusionName(0), "note");
    EXPECT_EQ(model.CurrentExclusionName(1), nullptr);
    model.SelectElement(kBook);
    ASSERT_EQ(model.CurrentInclusionCount(), 1);
    EXPECT_STREQ(model.CurrentInclusionName(0), "note");
    model.SelectElement(500); // ignored
    EXPECT_EQ(model.CurrentElement(), kBook);
}

TEST(LogicFile, AttributesAndTheirValues) {
    LogicModel model;
    LoadSampleLogic(model);
    // Model-wide attribute indexes, which must be kept in step with the order of attributes in the
    // sample.
    const uint16_t align = 3, number = 2, kind = 5, file = 6;
    EXPECT_TRUE(model.IsListAttribute(align));
    EXPECT_FALSE(model.IsListAttribute(number));
    EXPECT_EQ(model.AttributeType(file), 4);
    EXPECT_EQ(model.AttributeType(99), -1);
    EXPECT_EQ(model.AttributeName(99), nullptr);
    EXPECT_EQ(model.AttributeValueCount(align), 3);
    EXPECT_EQ(model.AttributeValueCount(number), 0);
    std::string value;
    EXPECT_TRUE(model.AttributeValueName(align, 2, value));
    EXPECT_EQ(value, "right");
    // Asking again with a filled string shows that the name replaces the old text instead of being
    // appended.
    EXPECT_TRUE(model.AttributeValueName(align, 0, value));
    EXPECT_EQ(value, "left");
    EXPECT_FALSE(model.AttributeValueName(align, 3, value));
    EXPECT_FALSE(model.AttributeValueName(number, 0, value));
    EXPECT_TRUE(model.IsDefaultValue(align, 0));
    EXPECT_FALSE(model.IsDefaultValue(align, 1));
    EXPECT_FALSE(model.IsDefaultValue(kind, 0)); // no default at all
}

TEST(LogicFile, ContentModelTexts) {
    LogicModel model;
    LoadSampleLogic(model);
    struct Case {
        uint16_t element;
        const char* text;
    } cases[] = {
        {kBook, "(front?, chapter+) +(note)"},
        {kChapter, "(title, para*, section*)+"},
        {kPara, "((#PCDATA | emph | note))*"}, // the nested group with its own connector
        {kNote, "(para)+ -(note)"},
        {kGraphic, "EMPTY"},
        {kTitle, "(#PCDATA)"},
        {13, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old text must be gone in each case, even for index 13, which names no element and
        // gives an empty string.
        std::string text = "old";
        model.ContentModelText(c.element, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(LogicFile, DeclaredContentAndAnyWithExceptions) {
    LogicFileBuilder b;
    // The flag word picks the declared content: 0x1000 prints as CDATA, 0x400 as ANY and 0x2000 as
    // RCDATA. Add returns the element's index, which the exception lists and queries below use.
    uint16_t a = b.Add({"a", 0x1000, {}, {}, {}, {}});
    uint16_t any = b.Add({"any", 0x400, {}, {}, {}, {}});
    uint16_t r = b.Add({"r", 0x2000, {}, {}, {}, {}});
    b.SetRoot(a);
    b.At(a).exclusions = {any};
    b.At(any).inclusions = {a};
    LogicModel model;
    ASSERT_EQ(Read(model, b.Bytes()), kLogicOk);
    std::string text;
    model.ContentModelText(a, text);
    EXPECT_EQ(text, "CDATA"); // the exclusion belongs to content models only
    model.ContentModelText(any, text);
    EXPECT_EQ(text, "ANY +(a)");
    model.ContentModelText(r, text);
    EXPECT_EQ(text, "RCDATA");
    EXPECT_TRUE(model.CanContain(any, r)); // ANY holds everything
    EXPECT_FALSE(model.CanContain(a, any));
}

// A nested group has its own slot in the element table (kGroup), so para's token names the group
// and not emph. CanContain has to open such groups, but it stops at real elements.
TEST(LogicFile, CanContainLooksThroughNestedGroups) {
    LogicModel model;
    LoadSampleLogic(model);
    EXPECT_TRUE(model.CanContain(kBook, kChapter));
    EXPECT_TRUE(model.CanContain(kPara, kEmph)); // through the group
    EXPECT_FALSE(model.CanContain(kPara, kTitle));
    EXPECT_FALSE(model.CanContain(kBook, kTitle)); // not through real elements
    EXPECT_FALSE(model.CanContain(99, kTitle));
}

TEST(LogicFile, OldVersionRecordSizes) {
    LogicFileBuilder b = rulesample::SampleBookLogic();
    // Version 1.4 element records are 19 bytes, not 23, and kept3 and kept4 then read as 0. The
    // graphic element is the last, so stepping by 23 would be 12 * 4 = 48 bytes off at its record
    // and its name would not match.
    b.major = 1;
    b.minor = 4;
    LogicModel model;
    ASSERT_EQ(Read(model, b.Bytes()), kLogicOk);
    EXPECT_EQ(model.Version(), 0x0104);
    EXPECT_EQ(model.Section(2).itemSize, 19);
    EXPECT_EQ(model.Section(10).itemSize, 6);
    ASSERT_NE(model.Element(kGraphic), nullptr);
    EXPECT_EQ(model.Element(kGraphic)->kept3, 0);
    EXPECT_EQ(model.Element(kGraphic)->kept4, 0);
    EXPECT_STREQ(model.ElementName(kGraphic), "graphic");
    std::string text;
    model.ContentModelText(kChapter, text);
    EXPECT_EQ(text, "(title, para*, section*)+");

    // The same model is loaded a second time without an unload, so the new file's data must
    // replace what the 1.4 file left.
    b.major = 2;
    b.minor = 0;
    ASSERT_EQ(Read(model, b.Bytes()), kLogicOk);
    EXPECT_EQ(model.Section(10).itemSize, 12);
    EXPECT_EQ(model.Element(kGraphic)->kept4, 0x2222);
}

// A file may stop after certain sections, and the model then fills in defaults. Without section 23
// its value is 2, and the sample's own section makes it 3. Without section 20, "-" and "." get the
// bits 0x1020. Stopping after section 25 is a read error, so that row's last two columns are not
// compared.
TEST(LogicFile, EarlyEnds) {
    struct Case {
        int endAfter;
        int code;
        uint16_t section23;
        uint16_t dashBits;
    } cases[] = {
        {16, kLogicOk, 2, 0x1020}, {18, kLogicOk, 2, 0x1020}, {19, kLogicOk, 2, 0x1020},
        {22, kLogicOk, 2, 0},      {23, kLogicOk, 3, 0},      {25, kLogicReadError, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endAfter);
        LogicFileBuilder b = rulesample::SampleBookLogic();
        b.endAfter = c.endAfter;
        LogicModel model;
        ASSERT_EQ(Read(model, b.Bytes()), c.code);
        if (c.code != kLogicOk) {
            EXPECT_FALSE(model.IsLogicLoaded());
            continue;
        }
        EXPECT_EQ(model.Section23Value(), c.section23);
        EXPECT_EQ(model.CharacterClasses()['-'], c.dashBits);
        EXPECT_EQ(model.CharacterClasses()['.'], c.dashBits);
        if (c.endAfter == 16) {
            EXPECT_EQ(model.Table17()[200], 0); // both tables cleared
            EXPECT_EQ(model.Table18()[200], 0);
        }
        EXPECT_STREQ(model.ElementName(kBook), "book");
    }
}

TEST(LogicFile, RefusalsByCode) {
    std::vector<uint8_t> good = rulesample::SampleBookLogic().Bytes();
    auto patched = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const size_t section3 = Section3Head(13, 23);
    // The second byte is the high part of the name offset, so setting it to 0x7F gives an offset
    // of at least 0x7F00.
    const size_t firstElementName = 24 + 33 + 3 + 3; // element 0's name offset
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {"older format", patched(9, 0x0A), kLogicOldFormat},
        {"other product", patched(8, 0x20), kLogicNotLogicFile},
        {"other file type", patched(9, 0x0F), kLogicNotLogicFile},
        {"bad magic", patched(1, 'R'), kLogicNotLogicFile},
        {"section out of order", patched(section3, 4), kLogicNotLogicFile},
        {"name beyond its pool", patched(firstElementName + 1, 0x7F), kLogicNotLogicFile},
        {"short prefix", std::vector<uint8_t>(good.begin(), good.begin() + 15), kLogicReadError},
        {"cut in a section", std::vector<uint8_t>(good.begin(), good.begin() + section3 + 10),
         kLogicReadError},
        {"empty", {}, kLogicReadError},
    };
    // A refused file must leave nothing half loaded. The file cut at 362 + 10 = 372 bytes still
    // holds all 13 element records, yet the element count has to be 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogicModel model;
        EXPECT_EQ(Read(model, c.bytes), c.code);
        EXPECT_FALSE(model.IsLogicLoaded());
        EXPECT_EQ(model.ElementCount(), 0);
    }
    LogicModel model;
    EXPECT_EQ(model.ReadLogicFile("C:\\logic\\missing.lgc"), kLogicReadError);
}

TEST(LogicFile, IndexesOutsideTheirSectionsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(LogicFileBuilder&);
    } cases[] = {
        {"token naming no element",
         [](LogicFileBuilder& b) {
             // The sample has elements 0 to 12, so 500 is far out of range, while the 13 used
             // below is the first bad index.
             b.At(kTitle).tokens.push_back({500, 0});
         }},
        {"exclusion naming no element", [](LogicFileBuilder& b) { b.At(kNote).exclusions = {13}; }},
        {"inclusion naming no element", [](LogicFileBuilder& b) { b.At(kBook).inclusions = {0x7FFF}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogicFileBuilder b = rulesample::SampleBookLogic();
        c.damage(b);
        LogicModel model;
        EXPECT_EQ(Read(model, b.Bytes()), kLogicNotLogicFile);
    }

    // Ranges past their sections: the attribute count of the last element made too large.
    std::vector<uint8_t> bytes = rulesample::SampleBookLogic().Bytes();
    // This is 63 + 12 * 23 = 339, the record of the last element. Its attributes end the attribute
    // table, so a count one too high runs past the section.
    const size_t graphicRecord = 24 + 33 + 3 + 3 + kGraphic * 23;
    bytes[graphicRecord + 13] = 3; // three attributes from the last two
    LogicModel model;
    EXPECT_EQ(Read(model, bytes), kLogicNotLogicFile);
}

TEST(LogicFile, GroupsThatContainThemselvesEnd) {
    LogicFileBuilder b = rulesample::SampleBookLogic();
    // The index is valid, so the file still loads and the queries must stop the recursion
    // themselves. The text shows the inner mention as "(...)", with "*" for the occurrence value
    // 3.
    b.At(kGroup).tokens.push_back({kGroup, 3}); // "1" holds itself
    LogicModel model;
    ASSERT_EQ(Read(model, b.Bytes()), kLogicOk);
    std::string text;
    model.ContentModelText(kPara, text);
    EXPECT_EQ(text, "((#PCDATA | emph | note | (...)*))*");
    // A "no" needs every token searched, including the group's mention of itself, so this call
    // would never return without a guard. The note token comes before that mention.
    EXPECT_FALSE(model.CanContain(kPara, kTitle));
    EXPECT_TRUE(model.CanContain(kPara, kNote));
}

TEST(LogicFile, UnloadForgetsEverything) {
    LogicModel model;
    LoadSampleLogic(model);
    model.UnloadLogic();
    EXPECT_FALSE(model.IsLogicLoaded());
    EXPECT_EQ(model.ElementCount(), 0);
    // Index 0 was in range while the model was loaded, so null here shows that the element table
    // is gone.
    EXPECT_EQ(model.ElementName(0), nullptr);
    EXPECT_TRUE(model.Path().empty());
}

} // namespace
