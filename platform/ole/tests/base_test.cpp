/*
 * Checks the base layer: class ids as text, program ids looked up in the registry, starting and
 * ending COM, and task memory. The start tests run on threads of their own because the start count
 * belongs to a thread. Injected failures are shared with the tests that follow, so each test that
 * sets one turns it off again.
 */
#include "ole_test.h"
#include "win32/standin.h"
#include "win32/standin_ole.h"

#include <gtest/gtest.h>
#include <thread>

using ole_test::Ansi;
using ole_test::Ole;
using ole_test::P;

namespace {

// The class id the text and registry tests share; its text form appears literally in their
// strings.
constexpr GUID kRules = {0x4653982B, 0xAE1A, 0x11CF, {0x88, 0xC8, 0x00, 0xC0, 0xF0, 0x06, 0xE8, 0x5D}};

TEST(Guid, TextFormRoundTripsInEitherCase) {
    // 32 digits, four dashes and two braces make 38 characters, and the terminator makes 39. The
    // returned count includes the terminator.
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(kRules, text, 39), 39);
    EXPECT_EQ(Ansi(text), "{4653982B-AE1A-11CF-88C8-00C0F006E85D}");
    EXPECT_EQ(StringFromGUID2(kRules, text, 38), 0); // no room for the terminating 0

    for (const char* form :
         {"{4653982B-AE1A-11CF-88C8-00C0F006E85D}", "{4653982b-ae1a-11cf-88c8-00c0f006e85d}"}) {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromString(P(Ole(form)), &clsid), S_OK) << form;
        EXPECT_TRUE(IsEqualCLSID(clsid, kRules)) << form;
        IID iid;
        ASSERT_EQ(IIDFromString(P(Ole(form)), &iid), S_OK) << form;
        EXPECT_EQ(iid, kRules);
    }

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(IID_IClassFactory, &allocated), S_OK);
    EXPECT_EQ(Ansi(allocated), "{00000001-0000-0000-C000-000000000046}");
    CoTaskMemFree(allocated);
}

// The results start as kRules so that clearing can be seen. The two functions refuse the same
// texts, but each with its own error code.
TEST(Guid, MalformedTextIsRefusedAndClearsTheResult) {
    const char* bad[] = {
        "",
        "4653982B-AE1A-11CF-88C8-00C0F006E85D",    // no braces
        "{4653982B-AE1A-11CF-88C8-00C0F006E85}",   // one digit short
        "{4653982B-AE1A-11CF-88C8-00C0F006E85DD}", // one digit more
        "{4653982B-AE1A-11CF-88C800C0F006E85D-}",  // dash misplaced
        "{4653982G-AE1A-11CF-88C8-00C0F006E85D}",  // not hex
        "{4653982B-AE1A-11CF-88C8-00C0F006E85D} ", // trailing text
        "{+653982B-AE1A-11CF-88C8-00C0F006E85D}",
    };
    for (const char* text : bad) {
        CLSID clsid = kRules;
        EXPECT_EQ(CLSIDFromString(P(Ole(text)), &clsid), CO_E_CLASSSTRING) << text;
        EXPECT_EQ(clsid, GUID_NULL) << text;
        IID iid = kRules;
        EXPECT_EQ(IIDFromString(P(Ole(text)), &iid), CO_E_IIDSTRING) << text;
    }
}

TEST(ProgId, ClassesRootMapsProgIdsAndClassesBothWays) {
    // Seeds a good pair of mappings in both directions, and a program id whose CLSID value isn't a
    // class id.
    ASSERT_TRUE(standin::RegistrySeed(HKEY_CLASSES_ROOT, R"(
[Rulesmith.Document]
@=sz:Rules Document
[Rulesmith.Document\CLSID]
@=sz:{4653982B-AE1A-11CF-88C8-00C0F006E85D}
[CLSID\{4653982B-AE1A-11CF-88C8-00C0F006E85D}\ProgID]
@=sz:Rulesmith.Document
[Broken.Class\CLSID]
@=sz:not a class
)"));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(P(Ole("rulesmith.document")), &clsid), S_OK); // key names ignore case
    EXPECT_EQ(clsid, kRules);
    // CLSIDFromString takes a program id as well as the braced form.
    ASSERT_EQ(CLSIDFromString(P(Ole("Rulesmith.Document")), &clsid), S_OK);
    EXPECT_EQ(clsid, kRules);

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kRules, &progId), S_OK);
    EXPECT_EQ(Ansi(progId), "Rulesmith.Document");
    CoTaskMemFree(progId);

    // The last name is the path of a key that exists, yet it must not pass as a program id.
    for (const char* name : {"Missing.Class", "Broken.Class", "", "Rulesmith.Document\\CLSID"}) {
        clsid = kRules;
        EXPECT_EQ(CLSIDFromProgID(P(Ole(name)), &clsid), CO_E_CLASSSTRING) << name;
        EXPECT_EQ(clsid, GUID_NULL) << name;
    }
    // On failure the pointer, which still held the freed text from above, is set to null.
    EXPECT_EQ(ProgIDFromCLSID(IID_IUnknown, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
}

// The refused third start counts nothing, so two CoUninitialize calls balance the two accepted
// ones. The OLE starts need two OleUninitialize calls of their own.
TEST(ComStart, StartsCountPerThreadAndKeepTheFirstModel) {
    // A thread of its own, so nothing else of this program has started COM in it.
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(OleInitialize(nullptr), S_OK); // the OLE layer counts on its own
        EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
        OleUninitialize();
        OleUninitialize();
        CoUninitialize();
        CoUninitialize();
        CoUninitialize(); // one too many: nothing happens
        // Everything ended: the next start is a first start again, in either model.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // OLE needs the apartment model, so it's refused in a multithreaded start. The refusal
        // leaves nothing to undo, and one CoUninitialize ends the thread's use.
        EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
        CoUninitialize();
    }).join();
}

TEST(ComStart, AnInjectedFailureRefusesEveryStart) {
    std::thread([] {
        standin::FailOleStart(true);
        EXPECT_EQ(OleInitialize(nullptr), E_OUTOFMEMORY);
        EXPECT_EQ(CoInitialize(nullptr), E_OUTOFMEMORY);
        // The failure lasts until it's switched off, as the two refusals above show.
        standin::FailOleStart(false);
        EXPECT_EQ(OleInitialize(nullptr), S_OK); // the failed starts counted nothing
        OleUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
}

TEST(TaskMemory, AllocatesReallocatesAndHonoursInjectedFailures) {
    auto* block = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    // Four bytes include the terminator, so the comparison after growing the block covers
    // everything that was stored.
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);

    standin::FailAllocation(1);
    EXPECT_EQ(CoTaskMemAlloc(16), nullptr);
    // Armed anew for the second call, where the failure must come out as a status and not as a
    // null pointer alone.
    standin::FailAllocation(1);
    LPOLESTR text = nullptr;
    EXPECT_EQ(StringFromCLSID(kRules, &text), E_OUTOFMEMORY);
    standin::ResetFailures();
}

} // namespace
