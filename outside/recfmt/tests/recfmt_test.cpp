// The field-format library as the filters bind it: by ordinal from the loaded module.
#include "recfmt.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class RecFmt : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA(kRecFmtModule);
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(RecFmtBind(module_, fmt_));
        format_ = fmt_.create();
        ASSERT_NE(format_, nullptr);
    }
    void TearDown() override {
        if (format_) fmt_.destroy(format_);
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
    RecFmtLibrary fmt_{};
    FieldFormat* format_ = nullptr;
};

TEST_F(RecFmt, PropertiesReadBackByTheirKind) {
    std::string text = "C:\\pictures";
    fmt_.setText(5, text.c_str(), format_);
    text = "changed"; // the library keeps its own copy
    fmt_.setByte(4, 0x102, format_);
    fmt_.setNumber(11, -70000, format_);

    EXPECT_STREQ(fmt_.text(5, format_), "C:\\pictures");
    EXPECT_EQ(fmt_.character(5, format_), 'C');
    EXPECT_EQ(fmt_.number(4, format_), 2); // a one-byte property keeps its low byte
    EXPECT_EQ(fmt_.character(4, format_), 2);
    EXPECT_EQ(fmt_.number(11, format_), -70000);
    EXPECT_STREQ(fmt_.text(11, format_), "");

    // Absent properties: an empty text (never null), number and character 0.
    EXPECT_STREQ(fmt_.text(8, format_), "");
    EXPECT_EQ(fmt_.number(8, format_), 0);
    EXPECT_EQ(fmt_.character(8, format_), 0);

    // Storing again replaces the value and its kind.
    fmt_.setText(11, "wide", format_);
    EXPECT_EQ(fmt_.number(11, format_), 0);
    EXPECT_STREQ(fmt_.text(11, format_), "wide");
}

} // namespace
