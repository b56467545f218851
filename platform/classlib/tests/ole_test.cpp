/*
 * Exercises the class library's OLE support both across processes and within this one. RunApp lets
 * the server program write its registration, after which creating a driver by ProgID starts that
 * program again and calls its document by DISPID. Counter and its derived classes put the same
 * dispatch and interface maps to work in process, where reference counts and members can be read
 * directly. The lock count, the user-control flag and the message queue belong to the whole
 * process, so tests that change them must leave them settled for the next one.
 */
#include "classlib/app.h"
#include "classlib/ole.h"
#include "ole_app.h"
#include "suite_test.h"
#include "win32/standin.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace {

std::string Text(BSTR b) {
    return classlib_dispatch::TextOf(b);
}

// The caller owns the result and frees it with SysFreeString.
BSTR Bstr(const char* text) {
    return classlib_dispatch::BstrOf(text, std::strlen(text));
}

std::string RegText(const std::string& key) {
    char value[512] = "";
    // Goes in as the buffer's capacity and comes back as the length, so it must be set before the
    // call.
    LONG size = sizeof value;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) return "<none>";
    return value;
}

std::string ClassKey() {
    // A GUID in registry form takes 38 characters with its braces, plus the terminating null, so
    // 40 is enough.
    OLECHAR text[40];
    StringFromGUID2(kAutoSketchClass, text, 40);
    return "CLSID\\" + classlib_dispatch::TextOfString(text);
}

// Polls for up to about ten seconds, 1000 rounds of 10 ms, for a process to end. waitpid comes
// first because an ended child that nobody has reaped still answers kill with signal 0; the kill
// check covers a process that is not a child of this one or was reaped elsewhere.
bool EndsSoon(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid || ::kill(pid, 0) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs the server program once with `arguments` and waits for it.
DWORD RunApp(const std::string& arguments) {
    // The arguments are appended as they are, so a caller that passes some must begin them with a
    // blank.
    std::string line = suite_test::ProgramFolder() + "/classlib_ole_app" + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The command line goes in as a writable buffer because CreateProcess may modify it.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 999;
    WaitForSingleObject(pi.hProcess, 30000);
    // 999 stands for a program that did not start or whose code could not be read. A program still
    // running after the 30 seconds reports STILL_ACTIVE instead.
    DWORD code = 999;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

class ClasslibOle : public ::testing::Test {
  protected:
    // Runs before each test of the fixture, so AfxOleInit is called repeatedly in one process. A
    // failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(AfxOleInit()); }
};

TEST_F(ClasslibOle, TheTemplateServerRegistersItsClass) {
    // Without /Automation or -Embedding the program calls UpdateRegistry and ends, so the registry
    // can be read as soon as this returns.
    RunApp("");
    EXPECT_EQ(RegText("Sketch.Document"), "Sketch Document");
    CLSID clsid;
    BSTR progId = Bstr("Sketch.Document");
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    SysFreeString(progId);
    EXPECT_EQ(clsid, kAutoSketchClass);
    EXPECT_EQ(RegText(ClassKey() + "\\ProgID"), "Sketch.Document");
    std::string server = RegText(ClassKey() + "\\LocalServer32");
    EXPECT_NE(server.find("classlib_ole_app"), std::string::npos) << server;
    // The switch with its leading blank is 12 characters long. It must be in the registered
    // command, because a server started without it would only register again and end instead of
    // serving.
    EXPECT_EQ(server.substr(server.size() - 12), " /Automation");
}

TEST_F(ClasslibOle, TheDriverCallsADocumentOfAServerProgram) {
    RunApp(""); // its registration
    COleDispatchDriver driver;
    // Finds the class through the ProgID written above and starts the server, whose new document
    // the driver then holds.
    ASSERT_TRUE(driver.CreateDispatch("Sketch.Document"));
    long pid = 0;
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_I4, &pid, VTS_NONE);
    // A different process id proves that the call ran in the server and not on an object in this
    // process.
    EXPECT_NE(pid, static_cast<long>(::getpid()));

    // Names are the map's, in any case; DISPIDs count from 1 in map order.
    BSTR name = Bstr("twice");
    DISPID id = 0;
    ASSERT_EQ(driver.m_lpDispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 2);
    SysFreeString(name);
    name = Bstr("Nonesuch");
    EXPECT_EQ(driver.m_lpDispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id),
              DISP_E_UNKNOWNNAME);
    SysFreeString(name);

    // A negative number checks sign extension: -21 taken as an unsigned 32-bit value would arrive
    // in a 64-bit long as 4294967275. Twice doubles its argument in place and returns it, so both
    // variables end at -42.
    long value = -21, result = 0;
    driver.InvokeHelper(2, DISPATCH_METHOD, VT_I4, &result, reinterpret_cast<const BYTE*>(VTS_PI4), &value);
    EXPECT_EQ(value, -42); // by reference, through the program's wider long
    EXPECT_EQ(result, -42);

    // The last character lies outside ASCII and has to survive the conversion to a BSTR and back,
    // once as the argument and once within the result.
    CString greeting;
    driver.InvokeHelper(4, DISPATCH_METHOD, VT_BSTR, &greeting, reinterpret_cast<const BYTE*>(VTS_BSTR),
                        "Zo\xEB");
    EXPECT_STREQ(greeting, "Hello, Zo\xEB");

    // Shout frees the string it is given and stores a new one, so the pointer in text may differ
    // after the call. Only the pointer found there afterwards is read and freed.
    BSTR text = Bstr("abc");
    driver.InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_PBSTR),
                        &text);
    EXPECT_EQ(Text(text), "abc!");
    SysFreeString(text);

    BOOL even = FALSE;
    // The argument is written 4L because variadic arguments are not converted to the type that the
    // VTS string announces. The result arrives as a VARIANT_BOOL and is widened to the BOOL here.
    driver.InvokeHelper(5, DISPATCH_METHOD, VT_BOOL, &even, reinterpret_cast<const BYTE*>(VTS_I4), 4L);
    EXPECT_TRUE(even);

    // Properties and functions share one numbering: Value stands sixth in the map, after IsEven,
    // and Shout follows as 7.
    driver.SetProperty(6, VT_I4, 7L);
    long property = 0;
    driver.GetProperty(6, VT_I4, &property);
    EXPECT_EQ(property, 7);

    // Refuse throws inside the server. The code and text cross the process boundary, and the
    // driver throws them here as a COleDispatchException, which the catcher must Delete.
    try {
        driver.InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        auto* d = dynamic_cast<COleDispatchException*>(e);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_wCode, kRefuseCode);
        EXPECT_STREQ(d->m_strDescription, kRefuseText);
        char message[64];
        EXPECT_TRUE(d->GetErrorMessage(message, sizeof message));
        EXPECT_STREQ(message, kRefuseText);
        e->Delete();
    }
    // An id that is not in the map fails before a member runs, so there is no server exception to
    // carry: the driver throws a plain COleException with the HRESULT.
    try {
        driver.InvokeHelper(99, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        auto* o = dynamic_cast<COleException*>(e);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_sc, DISP_E_MEMBERNOTFOUND);
        e->Delete();
    }

    // The document's own dispatch interface crosses as its dispatch interface; ids it does not
    // list do not.
    IDispatch* own = nullptr;
    ASSERT_EQ(driver.m_lpDispatch->QueryInterface(kAutoSketchDispatch, reinterpret_cast<void**>(&own)), S_OK);
    long again = 0;
    // The temporary driver takes over the reference in own and releases it at the end of the
    // statement. If it were left held, the document would outlive the release below and the server
    // would not end.
    COleDispatchDriver(own).InvokeHelper(1, DISPATCH_METHOD, VT_I4, &again, VTS_NONE);
    EXPECT_EQ(again, pid);
    void* other = nullptr;
    EXPECT_EQ(driver.m_lpDispatch->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    // A class id is not an interface id: the server knows this one, but the document's interface
    // map does not list it.
    EXPECT_EQ(driver.m_lpDispatch->QueryInterface(kAutoSketchClass, &other), E_NOINTERFACE);

    // The document was the server's only object: its release ends the program.
    driver.ReleaseDispatch();
    EXPECT_EQ(driver.m_lpDispatch, nullptr);
    // The end is waited for because it follows the release: destroying the document undoes the
    // lock its constructor took, and the server's message loop must then still finish.
    EXPECT_TRUE(EndsSoon(static_cast<pid_t>(pid)));
}

// Given an exception object, CreateDispatch returns FALSE and fills in m_sc. An unknown ProgID
// fails while being turned into a class id; CLSID_NULL skips that step and fails at the class
// lookup, hence the two codes.
TEST_F(ClasslibOle, CreateDispatchReportsWhyItFailed) {
    COleDispatchDriver driver;
    COleException e;
    EXPECT_FALSE(driver.CreateDispatch("No.Such.Class", &e));
    EXPECT_EQ(e.m_sc, CO_E_CLASSSTRING);
    EXPECT_FALSE(driver.CreateDispatch(CLSID_NULL, &e));
    EXPECT_EQ(e.m_sc, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(driver.m_lpDispatch, nullptr);
}

// An automation object of this program, reached through its own dispatch interface.
bool g_counterGone = false;
class Counter : public CCmdTarget {
  public:
    Counter() { EnableAutomation(); }
    // Recorded outside the object, since a deleted counter can no longer be asked.
    ~Counter() override { g_counterGone = true; }
    // The parameters differ in width, so the dispatch code must convert and pass each by its own
    // type.
    long Add(long a, short b) { return a + b; }
    double Half(double x) { return x / 2; }
    void Fail() { AfxThrowOleException(E_ACCESSDENIED); }
    CString m_name = "counter";
    DECLARE_DISPATCH_MAP()
};
// An explicit id does not shift the others: Add is 1, Half is 50 but still takes up the second
// place, Fail is 3 and Name is 4. Nothing answers to 2.
BEGIN_DISPATCH_MAP(Counter, CCmdTarget)
DISP_FUNCTION(Counter, "Add", Add, VT_I4, VTS_I4 VTS_I2)
DISP_FUNCTION_ID(Counter, "Half", 50, Half, VT_R8, VTS_R8)
DISP_FUNCTION(Counter, "Fail", Fail, VT_EMPTY, VTS_NONE)
DISP_PROPERTY(Counter, "Name", m_name, VT_BSTR)
END_DISPATCH_MAP()

// Interface maps add ids to the dispatch interface; a derived class answers its bases' ids.
const IID kCounterDispatch = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
// Differs from kCounterDispatch in the last byte alone, so a comparison that stopped short of the
// full id would mix the two up.
const IID kWideCounterDispatch = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
// Has no dispatch map of its own, so its members and DISPIDs stay those of Counter.
class MappedCounter : public Counter {
  public:
    DECLARE_INTERFACE_MAP()
};
BEGIN_INTERFACE_MAP(MappedCounter, Counter)
INTERFACE_PART(MappedCounter, kCounterDispatch, Dispatch)
END_INTERFACE_MAP()
class WideCounter : public MappedCounter {
  public:
    DECLARE_INTERFACE_MAP()
};
// The second argument links to the base's map: a query for kCounterDispatch finds no entry here
// and is answered one map up.
BEGIN_INTERFACE_MAP(WideCounter, MappedCounter)
INTERFACE_PART(WideCounter, kWideCounterDispatch, Dispatch)
END_INTERFACE_MAP()

TEST_F(ClasslibOle, InterfaceMapsGiveFurtherIdsToTheDispatchInterface) {
    // The flags say which ids each object should accept. plain goes with IID_IClassFactory, which
    // no map lists, so it is false in every row.
    struct Case {
        CCmdTarget* target;
        bool plain, mapped, wide;
    } cases[] = {
        {new Counter, false, false, false},
        {new MappedCounter, false, true, false},
        {new WideCounter, false, true, true},
    };
    for (const Case& c : cases) {
        // FALSE adds no reference, so d stands on the one the object was created with.
        IDispatch* d = c.target->GetIDispatch(FALSE);
        for (auto [iid, expected] :
             {std::pair{&kCounterDispatch, c.mapped}, std::pair{&kWideCounterDispatch, c.wide},
              std::pair{&IID_IClassFactory, c.plain}}) {
            void* p = nullptr;
            HRESULT hr = d->QueryInterface(*iid, &p);
            EXPECT_EQ(hr, expected ? S_OK : E_NOINTERFACE);
            // An accepted id must yield the very same dispatch pointer, and a refused one must
            // leave null.
            EXPECT_EQ(p, expected ? static_cast<void*>(d) : nullptr);
            if (p) static_cast<IUnknown*>(p)->Release();
        }
        EXPECT_EQ(c.target->m_dwRef, 1) << "each answer holds one reference";
        // Gives up the creation reference, which deletes the object; no delete may follow.
        d->Release();
    }
}

TEST_F(ClasslibOle, DispatchMapsConvertArgumentsAndReportFailures) {
    g_counterGone = false;
    auto* counter = new Counter;
    COleDispatchDriver driver(counter->GetIDispatch(FALSE), FALSE); // borrows the creation reference

    long sum = 0;
    // Add is declared with VTS_I4 and VTS_I2 but is sent text and a double: "40" becomes 40, 2.4
    // becomes 2, and the sum is 42.
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_I4, &sum, reinterpret_cast<const BYTE*>(VTS_BSTR VTS_R8), "40",
                        2.4);
    EXPECT_EQ(sum, 42); // text and a real converted to the member's types
    double half = 0;
    driver.InvokeHelper(50, DISPATCH_METHOD, VT_R8, &half, reinterpret_cast<const BYTE*>(VTS_I4), 5L);
    EXPECT_DOUBLE_EQ(half, 2.5);
    CString name;
    driver.GetProperty(4, VT_BSTR, &name); // numbered after Fail (3)
    EXPECT_STREQ(name, "counter");
    driver.SetProperty(4, VT_BSTR, "renamed");
    EXPECT_STREQ(counter->m_name, "renamed");

    // Each row is one Invoke with the given number of positional arguments and no named ones, and
    // the error it must return. Add needs two arguments and gets one.
    struct Bad {
        DISPID id;
        WORD flags;
        UINT args;
        HRESULT hr;
    } bad[] = {
        {1, DISPATCH_METHOD, 1, DISP_E_BADPARAMCOUNT},
        {4, DISPATCH_PROPERTYPUT, 1, DISP_E_PARAMNOTOPTIONAL}, // the value is not named
        {2, DISPATCH_METHOD, 1, DISP_E_MEMBERNOTFOUND},        // DISPID 2 went to Half's 50
    };
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    for (const Bad& b : bad) {
        DISPPARAMS p = {&arg, nullptr, b.args, 0};
        EXPECT_EQ(
            counter->GetIDispatch(FALSE)->Invoke(b.id, IID_NULL, 0, b.flags, &p, nullptr, nullptr, nullptr),
            b.hr)
            << b.id;
    }
    // A member's exception becomes the server's exception.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Invoke called directly returns DISP_E_EXCEPTION and reports the thrown code in this
    // structure, where InvokeHelper would throw. The caller then owns the strings in it.
    EXCEPINFO e = {};
    ASSERT_EQ(
        counter->GetIDispatch(FALSE)->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &e, nullptr),
        DISP_E_EXCEPTION);
    EXPECT_EQ(e.scode, E_ACCESSDENIED);
    SysFreeString(e.bstrDescription);

    // Not released by a driver that does not own it; the last release deletes the object.
    driver.ReleaseDispatch();
    EXPECT_FALSE(g_counterGone);
    EXPECT_EQ(counter->m_dwRef, 1);
    counter->GetIDispatch(FALSE)->Release();
    EXPECT_TRUE(g_counterGone);
}

TEST_F(ClasslibOle, TheLastUnlockEndsAProgramTheUserDoesNotControl) {
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { // one left by an earlier test
    }
    ASSERT_EQ(AfxGetMainWnd(), nullptr); // else the end would close that window
    // Under user control, dropping the last lock must not post WM_QUIT.
    AfxOleSetUserCtrl(TRUE);
    AfxOleLockApp();
    AfxOleUnlockApp();
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // Without user control, two locks need two unlocks: after the first the count is one and
    // nothing is posted, after the second it is zero and WM_QUIT arrives.
    AfxOleSetUserCtrl(FALSE);
    AfxOleLockApp();
    AfxOleLockApp();
    AfxOleUnlockApp();
    EXPECT_FALSE(AfxOleCanExitApp());
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    AfxOleUnlockApp();
    EXPECT_TRUE(AfxOleCanExitApp());
    // PM_REMOVE also takes the message out of the queue, so a later message loop in this process
    // does not end on it.
    EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // Back under user control, so that later lock and unlock pairs post no WM_QUIT.
    AfxOleSetUserCtrl(TRUE);
}

TEST(ClasslibOleValues, VariantsCurrencyAndDates) {
    COleVariant text("12.5");
    EXPECT_EQ(text.vt, VT_BSTR);
    COleVariant copy(text);
    EXPECT_TRUE(copy == text);
    // Each variant needs a string of its own, because each frees its string when destroyed.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    copy.ChangeType(VT_R8);
    EXPECT_DOUBLE_EQ(copy.dblVal, 12.5);
    // VARIANT_TRUE is -1, so the 1 passed in has to be translated and not just stored.
    COleVariant flag(1L, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
    try {
        COleVariant("x").ChangeType(VT_I4);
        ADD_FAILURE();
    } catch (CException* e) {
        // Process only turns the exception into an HRESULT, so it still has to be deleted.
        EXPECT_EQ(COleException::Process(e), DISP_E_TYPEMISMATCH);
        e->Delete();
    }

    // Currency counts ten-thousandths in a 64-bit integer: 12 units and 5000 parts are 125000, and
    // times -3 that is -375000, or -37.5.
    COleCurrency price(12, 5000); // 12.5
    EXPECT_STREQ(price.Format(), "12.5");
    EXPECT_STREQ((price * -3).Format(), "-37.5");
    EXPECT_EQ((price / 0).GetStatus(), COleCurrency::invalid);
    COleCurrency parsed;
    EXPECT_TRUE(parsed.ParseCurrency("12.50"));
    EXPECT_TRUE(parsed == price);
    EXPECT_FALSE(parsed.ParseCurrency("twelve"));
    EXPECT_EQ(parsed.GetStatus(), COleCurrency::invalid);
    COleCurrency huge;
    // Set to the largest raw amount, so that adding 125000 overflows; the sum must be marked
    // invalid instead of wrapping to a negative price.
    huge.m_cur.int64 = INT64_MAX;
    EXPECT_EQ((huge + price).GetStatus(), COleCurrency::invalid);

    COleDateTime leap(2000, 2, 29, 13, 45, 30);
    ASSERT_EQ(leap.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(leap.GetDayOfWeek(), 3); // a Tuesday, Sunday being 1
    // January's 31 days plus 29.
    EXPECT_EQ(leap.GetDayOfYear(), 60);
    EXPECT_STREQ(leap.Format("%Y-%m-%d %H:%M:%S"), "2000-02-29 13:45:30");
    EXPECT_STREQ(leap.Format(), "2/29/2000 1:45:30 PM");
    // A day and a half after 29 February 13:45:30 is 2 March 01:45:30, crossing both the leap day
    // and midnight.
    COleDateTime next = leap + COleDateTimeSpan(1, 12, 0, 0);
    EXPECT_EQ(next.GetMonth(), 3);
    EXPECT_EQ(next.GetDay(), 2);
    EXPECT_EQ(next.GetHour(), 1);
    EXPECT_DOUBLE_EQ((next - leap).GetTotalHours(), 36);
    // Day 0 is 30 December 1899, and before it the fraction still counts as time of day: 29
    // December 18:00 is stored as -1.75. Adding 0.5 to that number would give -1.25, which is
    // 06:00 on the 29th; the right answer is 0.25, 06:00 on the 30th.
    COleDateTime early(1899, 12, 29, 18, 0, 0); // before day 0: time still counts forward
    COleDateTime later = early + COleDateTimeSpan(0, 12, 0, 0);
    EXPECT_EQ(later.GetDay(), 30);
    EXPECT_EQ(later.GetHour(), 6);
    EXPECT_TRUE(early < later);
    EXPECT_EQ(COleDateTime(2001, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    COleDateTime read;
    EXPECT_TRUE(read.ParseDateTime("2/29/2000 1:45:30 PM"));
    EXPECT_TRUE(read == leap);
    EXPECT_FALSE(read.ParseDateTime("someday"));
    // A failed parse leaves the value invalid, and its fields then read as -1.
    EXPECT_EQ(read.GetYear(), -1);
}

} // namespace

namespace {

TEST_F(ClasslibOle, AnInPlaceFrameIsMadeWithItsResizeBarAndDropTarget) {
    CRuntimeClass* frameClass = RUNTIME_CLASS(COleIPFrameWnd);
    // Made through the runtime class, as a document template makes its frames, which needs the
    // class to be dynamically creatable.
    auto* frame = static_cast<COleIPFrameWnd*>(frameClass->CreateObject());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Create(nullptr, "In place"));
    EXPECT_TRUE(frame->OnCreateControlBars(frame, nullptr));
    COleResizeBar bar;
    ASSERT_TRUE(bar.Create(frame));
    // Create was given neither an id nor a style, so these are its defaults.
    EXPECT_EQ(::GetDlgCtrlID(bar.GetSafeHwnd()), AFX_IDW_RESIZE_BAR);
    EXPECT_NE(::GetWindowLongA(bar.GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE, 0);
    COleDropTarget target;
    EXPECT_TRUE(target.Register(frame));
    // A second target, so that the refusal can only come from the null window and not from an
    // earlier registration.
    COleDropTarget none;
    EXPECT_FALSE(none.Register(nullptr));
    // No delete follows: a frame object deletes itself when its window is destroyed.
    frame->DestroyWindow();
}

} // namespace
