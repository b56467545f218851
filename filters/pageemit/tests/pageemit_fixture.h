// pageemit loaded as the host loads it, with one run writing to a file: macros by keyword name
// (the index from the filter's own keyword list), texts through FltWrite, field values through
// FltWriteData, and the file's bytes read back; or with a field's format to work on.
#pragma once

#include "filter.h"
#include "recfmt.h"

#include "win32/resources.h"
#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>

namespace pageemit_test {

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

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PageEmitRun : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("pageemit.flt");
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(FltBindPage(module_, flt_));
        keywords_ = KeywordIndexes(module_);
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes_.push_back(box.text);
            return IDOK;
        });
        Start();
    }
    void TearDown() override {
        standin::SetBoxResponder(nullptr);
        if (file_ != HFILE_ERROR) _lclose(file_);
        if (context_) flt_.FltCloseEx(context_);
        if (module_) FreeLibrary(module_);
    }
    void Start(const char* publication = "", uint32_t append = 0) {
        context_ = flt_.FltInitEx(nullptr, publication, append, "");
        ASSERT_NE(context_, nullptr);
        path_ = standin::DataRoot() + "/out.txt";
        file_ = _lcreat(path_.c_str(), 0);
        ASSERT_NE(file_, HFILE_ERROR);
    }

    // Runs a macro and writes its text as the host does; the text is returned too.
    std::string Macro(const std::string& keyword, const std::string& text = "") {
        auto it = keywords_.find(keyword);
        EXPECT_NE(it, keywords_.end()) << keyword;
        if (it == keywords_.end()) return {};
        const char* result = nullptr;
        int32_t n = flt_.FltProcessMacro(context_, it->second, text.c_str(),
                                         static_cast<int32_t>(text.size()), &result);
        if (n <= 0) return {};
        std::string out(result, static_cast<size_t>(n));
        EXPECT_EQ(flt_.FltWrite(file_, out.data(), static_cast<uint16_t>(out.size())), 1);
        return out;
    }
    int Text(const std::string& text) {
        return flt_.FltWrite(file_, text.data(), static_cast<uint16_t>(text.size()));
    }
    void Data(const std::string& text) {
        EXPECT_EQ(flt_.FltWriteData(file_, text.data(), static_cast<uint16_t>(text.size())), 1);
    }
    std::string Output() { return ReadFile(path_); }

    HMODULE module_ = nullptr;
    FltPageFunctions flt_;
    std::map<std::string, int> keywords_;
    FltContext context_ = nullptr;
    std::string path_;
    HFILE file_ = HFILE_ERROR;
    std::vector<std::string> boxes_;
};

// pageemit and the host's field-format library loaded, with one format to work on.
class FieldFormatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recfmt_ = LoadLibraryA(kRecFmtModule);
        ASSERT_NE(recfmt_, nullptr);
        ASSERT_TRUE(RecFmtBind(recfmt_, fmt_));
        format_ = fmt_.create();
        module_ = LoadLibraryA("pageemit.flt");
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(FltBindPage(module_, flt_));
    }
    void TearDown() override {
        if (format_) fmt_.destroy(format_);
        if (module_) FreeLibrary(module_);
        if (recfmt_) FreeLibrary(recfmt_);
    }
    HMODULE recfmt_ = nullptr, module_ = nullptr;
    RecFmtLibrary fmt_{};
    FieldFormat* format_ = nullptr;
    FltPageFunctions flt_;
};

inline std::string B(int byte) {
    return std::string(1, static_cast<char>(byte));
}

} // namespace pageemit_test
