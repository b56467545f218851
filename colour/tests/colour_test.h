// Test fixture of the colour model: the test string library as the resource module, a box
// responder that answers OK, and clean failures and configuration for each test.
#pragma once

#include "config.h"
#include "loadstr.h"

#include "win32/win32.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>

class ColourTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Registers d:\prod\config and writes its main INI file with this text.
    void InstallConfig(const std::string& mainIni);
};
