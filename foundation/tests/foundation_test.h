// Test fixture of the foundation: the test string library as the resource module, a box
// responder that answers OK, and clean records, failures and configuration for each test.
#pragma once

#include "config.h"
#include "loadstr.h"
#include "msgbox.h"

#include "win32/win32.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

class FoundationTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
