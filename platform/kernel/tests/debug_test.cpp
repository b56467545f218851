/*
 * Follows debug text to its two destinations: a buffer that TakeDebugOutput returns and empties,
 * and standard error, used only while echoing is on by call or by environment variable.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(DebugOutput, IsCollectedForTestsAndEchoedWhenAsked) {
    const char* env = std::getenv("SUITE_DEBUG_OUTPUT");
    // Copied before the variable changes, so that it can be put back at the end.
    std::string saved = env ? env : "";
    ::unsetenv("SUITE_DEBUG_OUTPUT");
    // Drops whatever earlier tests left in the buffer.
    standin::TakeDebugOutput();

    testing::internal::CaptureStderr();
    OutputDebugStringA("units: cannot parse \"12 qq\"\n");
    // Null adds nothing: the two texts around it come out joined.
    OutputDebugStringA(nullptr);
    OutputDebugStringA("second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(standin::TakeDebugOutput(), "units: cannot parse \"12 qq\"\nsecond");
    EXPECT_EQ(standin::TakeDebugOutput(), "");

    standin::EchoDebugOutput(true);
    testing::internal::CaptureStderr();
    OutputDebugStringA("caf\xE9\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caf\xC3\xA9\n"); // UTF-8 on the terminal
    standin::EchoDebugOutput(false);

    ::setenv("SUITE_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("env");
    // The variable takes effect though earlier calls ran without it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "env");
    EXPECT_EQ(standin::TakeDebugOutput(), "caf\xE9\nenv"); // echoed text is collected too

    if (env)
        ::setenv("SUITE_DEBUG_OUTPUT", saved.c_str(), 1);
    else
        ::unsetenv("SUITE_DEBUG_OUTPUT");
}
