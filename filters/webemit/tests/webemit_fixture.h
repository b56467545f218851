// webemit loaded as the host loads it, with one run writing to a file: macros by keyword name
// (the index from the filter's own keyword list) and texts go through FltWrite, and the file's
// bytes are read back.
#pragma once

#include "filter.h"

#include "win32/resources.h"
#include "win32/standin.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>

namespace webemit_test {

// The filter's keyword list: string resources 128 upwards until the one-character end entry.
inline std::map<std::string, int> KeywordIndexes(HMODULE module) {
    std::map<std::string, int> indexes;
    for (UINT id = kFltKeywordFirst;; ++id) {
        char text[64];
        int n = LoadStringA(module, id, text, sizeof text);
        if (n <= 0 || std::string(text) == kFltKeywordEnd) break;
        indexes[text] = static_cast<int>(id - kFltKeywordFirst);
    }
    return indexes;
}

class WebEmitRun : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("webemit.flt");
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(FltBindWeb(module_, flt_));
        keywords_ = KeywordIndexes(module_);
        context_ = flt_.InitEx(7, "C:\\layouts\\book.lay");
        ASSERT_NE(context_, nullptr);
        path_ = standin::DataRoot() + "/out.htm";
        file_ = _lcreat(path_.c_str(), 0);
        ASSERT_NE(file_, HFILE_ERROR);
    }
    void TearDown() override {
        if (file_ != HFILE_ERROR) _lclose(file_);
        if (context_) flt_.CloseEx(context_);
        if (module_) FreeLibrary(module_);
    }

    // Runs a macro and writes its text as the host does; the text is returned too.
    std::string Macro(const std::string& keyword, const std::string& text = "") {
        auto it = keywords_.find(keyword);
        EXPECT_NE(it, keywords_.end()) << keyword;
        if (it == keywords_.end()) return {};
        const char* result = nullptr;
        int32_t n =
            flt_.ProcessMacro(context_, it->second, text.c_str(), static_cast<int32_t>(text.size()), &result);
        if (n <= 0) return {};
        std::string out(result, static_cast<size_t>(n));
        EXPECT_EQ(flt_.Write(file_, out.data(), static_cast<uint16_t>(out.size())), 1);
        return out;
    }
    void Text(const std::string& text) {
        EXPECT_EQ(flt_.Write(file_, text.data(), static_cast<uint16_t>(text.size())), 1);
    }
    // A field value, as the host hands it over.
    void Data(const std::string& text) {
        EXPECT_EQ(flt_.WriteData(file_, text.data(), static_cast<uint16_t>(text.size())), 1);
    }
    // Ends the run's text as the host does; the run's messages.
    std::string Finish() {
        EXPECT_EQ(flt_.PostProcessData(), 1);
        return flt_.GetMessages(context_);
    }
    // Everything written so far.
    std::string Output() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    HMODULE module_ = nullptr;
    FltWebFunctions flt_;
    std::map<std::string, int> keywords_;
    FltContext context_ = nullptr;
    std::string path_;
    HFILE file_ = HFILE_ERROR;
};

// Control bytes of the text stream, for building inputs.
inline std::string B(int byte) {
    return std::string(1, static_cast<char>(byte));
}

} // namespace webemit_test
