#include "foundation_test.h"

void FoundationTest::SetUp() {
    if (!LibResourceModule) {
        LibResourceModule = LoadLibraryA("FTSTRINGS.DLL");
        ASSERT_NE(LibResourceModule, nullptr);
        ErrLoadStrings();
    }
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    standin::ClearUserRecords();
    standin::ResetFailures();
    ConfigReset();
}

void FoundationTest::TearDown() {
    standin::ResetFailures();
    standin::SetBoxResponder(nullptr);
}
