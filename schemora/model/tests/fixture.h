// Test helpers: the program's TextServices over envbroker for a suite, and XString <-> UTF-16.
#pragma once

#include "syntax.h"

#include <gtest/gtest.h>
#include <string>

// XString of UTF-16 text.
inline XString X(const std::u16string& text) {
    std::basic_string<uint16_t> units(text.begin(), text.end());
    return XString(nullptr, units.c_str());
}

inline std::u16string U(const XText& text) {
    const uint16_t* units = text.Data();
    return std::u16string(units, units + text.Length());
}

// Suites that need the environment and the program's text services.
class TextFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        env_ = EnvAcquireEnvironment();
        ASSERT_NE(env_, nullptr);
        services_ = new TextServices(env_);
        TextServices::SetInstance(services_);
    }
    static void TearDownTestSuite() {
        delete services_;
        services_ = nullptr;
        EnvRelease(env_);
        env_ = nullptr;
    }
    static const XSFormat* Program() { return TextServices::ProgramTextType(); }

    static inline EnvObject* env_ = nullptr;
    static inline TextServices* services_ = nullptr;
};
