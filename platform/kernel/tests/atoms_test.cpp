/*
 * Checks the global and local atom tables through the public calls: string atoms with their
 * reference counts and case rules, integer atoms written as "#n" or MAKEINTATOM, and the cutting
 * of names to the buffer. The global table outlives a single test, so the tests delete the string
 * atoms they add.
 */
#include "win32/kernel.h"

#include <gtest/gtest.h>
#include <string>

namespace {
std::string NameOf(ATOM atom, int size = 256) {
    char buf[256] = "?";
    // The buffer starts as "?", so a call that returns 0 without writing an empty string fails the
    // length check.
    UINT n = GlobalGetAtomNameA(atom, buf, size);
    EXPECT_EQ(n, std::string(buf).size());
    return n ? buf : "";
}
} // namespace

TEST(Atoms, StringAtomsIgnoreCaseAndCountReferences) {
    ATOM a = GlobalAddAtomA("Screen Fill");
    ASSERT_GE(a, 0xC000);
    EXPECT_EQ(GlobalAddAtomA("SCREEN FILL"), a);
    EXPECT_EQ(GlobalFindAtomA("screen fill"), a);
    EXPECT_EQ(NameOf(a), "Screen Fill"); // the first spelling is kept
    // The literal is split because "c" is a hex digit and would be read as part of the escape.
    ATOM accented = GlobalAddAtomA("\xC9"
                                   "clair");
    EXPECT_EQ(GlobalFindAtomA("\xE9"
                              "CLAIR"),
              accented); // code page 1252 case
    EXPECT_NE(accented, a);

    // Two adds made two references; the lookups in between added none.
    EXPECT_EQ(GlobalDeleteAtom(a), 0); // two references: still there
    EXPECT_EQ(GlobalFindAtomA("Screen Fill"), a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("Screen Fill"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GlobalDeleteAtom(a), a); // no longer there: failure returns the atom
    EXPECT_EQ(GlobalGetAtomNameA(a, nullptr, 0), 0u);
    EXPECT_EQ(GlobalDeleteAtom(accented), 0);
}

TEST(Atoms, IntegerAtomsAndInvalidNames) {
    struct Case {
        LPCSTR text;
        ATOM atom; // 0: refused
    } cases[] = {
        {"#123", 123}, {MAKEINTATOM(77), 77}, {"#49151", 0xBFFF},
        {"#0", 0},     {"#49152", 0},         {MAKEINTATOM(0), 0},
        {"", 0},       {"#1234567", 0},
    };
    // 49151 (0xBFFF) is the highest integer atom, as string atoms begin at 0xC000; 0 and anything
    // above the limit are refused.
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalAddAtomA(c.text), c.atom);
        EXPECT_EQ(GlobalFindAtomA(c.text), c.atom);
    }
    EXPECT_EQ(NameOf(123), "#123");
    EXPECT_EQ(GlobalDeleteAtom(123), 0);
    ATOM notNumber = GlobalAddAtomA("#12a"); // not all digits: a string atom
    EXPECT_GE(notNumber, 0xC000);
    GlobalDeleteAtom(notNumber);
    EXPECT_EQ(GlobalAddAtomA(std::string(256, 'x').c_str()), 0); // longer than 255
}

TEST(Atoms, NamesAreCutToTheBufferAndLocalAtomsAreApart) {
    ATOM a = GlobalAddAtomA("Halftone");
    // A size of 5 holds four characters and the terminator; a size of 1 only the terminator.
    EXPECT_EQ(NameOf(a, 5), "Half");
    EXPECT_EQ(NameOf(a, 1), "");
    EXPECT_EQ(FindAtomA("Halftone"), 0);
    ATOM local = AddAtomA("halftone");
    EXPECT_GE(local, 0xC000);
    char buf[32];
    EXPECT_EQ(GetAtomNameA(local, buf, sizeof buf), 8u);
    EXPECT_STREQ(buf, "halftone");
    EXPECT_EQ(DeleteAtom(local), 0);
    EXPECT_EQ(FindAtomA("halftone"), 0);
    // Deleting the local atom leaves the global one of the same name in place.
    EXPECT_EQ(GlobalFindAtomA("HALFTONE"), a);
    GlobalDeleteAtom(a);
}
