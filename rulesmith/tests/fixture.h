// Shared pieces of rulesmith's tests: files under the data root and the sample logic model.
#pragma once

#include "logicbuilder.h"
#include "logicmodel.h"

#include "win32/standin.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rulesmith_test {

// Writes bytes to a system path ("C:\\rules\\x.tgm"), making its folder.
inline void WriteSystemFile(const std::string& systemPath, const std::vector<uint8_t>& bytes) {
    std::string host = standin::HostPath(systemPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadSystemFile(const std::string& systemPath) {
    std::ifstream in(standin::HostPath(systemPath), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample book DTD written as a logic file at `systemPath` and read into `model`.
inline void LoadSampleLogic(rulesmith::LogicModel& model,
                            const std::string& systemPath = "C:\\rules\\book.lgc") {
    WriteSystemFile(systemPath, rulesample::SampleBookLogic().Bytes());
    ASSERT_EQ(model.ReadLogicFile(systemPath.c_str()), rulesmith::kLogicOk);
}

// Element indexes of the sample book DTD.
enum SampleElement : uint16_t {
    kGroup = 2,
    kBook,
    kFront,
    kTitle,
    kChapter,
    kSection,
    kPara,
    kEmph,
    kNote,
    kFigure,
    kGraphic,
};

} // namespace rulesmith_test
