/*
 * Tests how one COM class is activated through a server process, through a module loaded here and
 * through a class object registered by the program itself. The fixture starts COM and clears the
 * class's registry keys; a test then seeds the server it wants, activates the class and calls it
 * through IDispatch. One automation exchange runs against both the out-of-process and the
 * in-process object, so both have to give the same results. Server lifetime is followed by process
 * id: the object reports the id, and the tests poll until that process is gone.
 */
#include "ole_test.h"
#include "suite_test.h"
#include "test_object.h"
#include "win32/standin.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using ole_test::Ansi;
using ole_test::kTestClass;
using ole_test::Ole;
using ole_test::P;

namespace {

std::string ClassKey() {
    // A GUID in braces takes 38 characters and a terminating zero, so 40 units are enough.
    OLECHAR text[40];
    StringFromGUID2(kTestClass, text, 40);
    return "CLSID\\" + Ansi(text);
}

// Each test starts from a registry that names only what it seeds.
class Com : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // RegDeleteKeyA does not remove a key that still has subkeys, so the two server keys go
        // before the class key. The results are not checked, since a key that no test has seeded
        // yet is not there to delete.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, (ClassKey() + "\\LocalServer32").c_str());
        RegDeleteKeyA(HKEY_CLASSES_ROOT, (ClassKey() + "\\InprocServer32").c_str());
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ClassKey().c_str());
    }
    void TearDown() override { OleUninitialize(); }

    // Writes the path as the default value ("@") of a subkey of the class key. A failed ASSERT
    // leaves only this helper, so the test itself runs on.
    void SeedServer(const char* key, const std::string& value) {
        ASSERT_TRUE(standin::RegistrySeed(HKEY_CLASSES_ROOT,
                                          "[" + ClassKey() + "\\" + key + "]\n@=sz:" + value + "\n"));
    }
    // The arguments are joined straight to the program's path, so they must bring their own
    // leading space, as " single" does.
    void SeedLocalServer(const std::string& arguments = "") {
        SeedServer("LocalServer32", suite_test::ProgramFolder() + "/win32_ole_server" + arguments);
    }
};

DISPID IdOf(IDispatch* d, const char* name) {
    std::u16string n = Ole(name);
    // The array points into n, which therefore has to outlive the call; the cast is there because
    // GetIDsOfNames takes non-const names.
    LPOLESTR names[] = {const_cast<LPOLESTR>(P(n))};
    DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
    return id;
}

// Takes the arguments as DISPPARAMS wants them: the last one first, with the named ones in front
// and named[i] belonging to args[i]. Arguments passed by value are cleared after the call, so a
// caller must not use or free their contents again; what a by-reference argument points to stays
// with the caller.
HRESULT Call(IDispatch* d, DISPID id, std::vector<VARIANT> args, VARIANT* result = nullptr,
             EXCEPINFO* e = nullptr, WORD flags = DISPATCH_METHOD, std::vector<DISPID> named = {}) {
    DISPPARAMS p = {args.data(), named.data(), static_cast<UINT>(args.size()),
                    static_cast<UINT>(named.size())};
    UINT argErr = 0;
    HRESULT hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, e, &argErr);
    for (VARIANT& a : args)
        if (!(a.vt & VT_BYREF)) VariantClear(&a); // the caller's own values
    return hr;
}

VARIANT Str(const char* s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // SysAllocString copies the text before the temporary from Ole goes at the end of the
    // statement. The new BSTR belongs to whoever receives the VARIANT; Call frees it when it is
    // passed as an argument.
    v.bstrVal = SysAllocString(P(Ole(s)));
    return v;
}

// The answer equals getpid() only when the object runs in this process, which is how the tests
// tell the kinds of server apart.
LONG Pid(IDispatch* d) {
    VARIANT r;
    VariantInit(&r);
    EXPECT_EQ(Call(d, ole_test::kPid, {}, &r), S_OK);
    return r.lVal;
}

// True once process `pid` (a child of ours or not) has ended.
bool Ended(pid_t pid) {
    int status;
    // An ended child stays a zombie until it is waited for, and kill(pid, 0) still succeeds on a
    // zombie, so waitpid has to come first. For a process that is not our child, or was already
    // reaped, waitpid fails and kill decides.
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    return ::kill(pid, 0) != 0;
}

// Polls up to 1000 times, 10 ms apart, so it gives up after about ten seconds. Polling is needed
// because a server process is still shutting down when the client's last Release returns.
bool EndsSoon(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (Ended(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The whole automation exchange, for whichever kind of server answers.
void ExerciseAutomation(IDispatch* d) {
    // Names: one at a time, the method with its parameters, and an unknown name.
    std::u16string join = Ole("join"), second = Ole("Second"), first = Ole("First"), bogus = Ole("Bogus");
    // The method's name comes first and its parameters follow. Second is asked for before First,
    // so the ids must come back in the order of the request.
    LPOLESTR names[] = {const_cast<LPOLESTR>(P(join)), const_cast<LPOLESTR>(P(second)),
                        const_cast<LPOLESTR>(P(first))};
    DISPID ids[3];
    ASSERT_EQ(d->GetIDsOfNames(IID_NULL, names, 3, LOCALE_USER_DEFAULT, ids), S_OK);
    EXPECT_EQ(ids[0], ole_test::kJoin);
    EXPECT_EQ(ids[1], ole_test::kSecond);
    EXPECT_EQ(ids[2], ole_test::kFirst);
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(P(bogus))};
    // Starts at 0, so the check below proves that the failing call wrote DISPID_UNKNOWN into it.
    DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // A long by reference comes back changed.
    LONG n = 21;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I4 | VT_BYREF;
    // The address of n means nothing in another process, so with a local server the value has to
    // travel there and back: 21 goes out and 42 is stored here.
    ref.plVal = &n;
    ASSERT_EQ(Call(d, IdOf(d, "Twice"), {ref}), S_OK);
    EXPECT_EQ(n, 42);

    // A text by reference: the old text is freed, the new one is ours.
    BSTR text = SysAllocString(P(Ole("Pavonex \xE9")));
    VARIANT sref;
    VariantInit(&sref);
    sref.vt = VT_BSTR | VT_BYREF;
    // The VARIANT holds the address of our BSTR variable, so the call can replace the pointer
    // itself. The \xE9 checks that a character beyond ASCII survives the trip.
    sref.pbstrVal = &text;
    ASSERT_EQ(Call(d, IdOf(d, "Append"), {sref}), S_OK);
    EXPECT_EQ(Ansi(text), "Pavonex \xE9!");
    SysFreeString(text);

    // Arguments in reverse order; named ones first.
    VARIANT result;
    VariantInit(&result);
    // The last argument comes first, so "a" is the first parameter and "b" the second, giving
    // "a,b".
    ASSERT_EQ(Call(d, ole_test::kJoin, {Str("b"), Str("a")}, &result), S_OK);
    EXPECT_EQ(Ansi(result.bstrVal), "a,b");
    VariantClear(&result);
    // The same values with names: "b" now goes with First and "a" with Second, so the join gives
    // "b,a".
    ASSERT_EQ(Call(d, ole_test::kJoin, {Str("b"), Str("a")}, &result, nullptr, DISPATCH_METHOD,
                   {ole_test::kFirst, ole_test::kSecond}),
              S_OK);
    EXPECT_EQ(Ansi(result.bstrVal), "b,a");
    VariantClear(&result);

    // A property put with its named DISPID_PROPERTYPUT, then get.
    VARIANT seven;
    VariantInit(&seven);
    // The value goes in as a 16-bit integer and must come back as VT_I4, so the type of the put
    // does not decide the type of the get.
    seven.vt = VT_I2;
    seven.iVal = 7;
    ASSERT_EQ(
        Call(d, ole_test::kValue, {seven}, nullptr, nullptr, DISPATCH_PROPERTYPUT, {DISPID_PROPERTYPUT}),
        S_OK);
    ASSERT_EQ(Call(d, ole_test::kValue, {}, &result, nullptr, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 7);

    // The server's exception with its texts.
    EXCEPINFO e = {};
    ASSERT_EQ(Call(d, ole_test::kFail, {}, nullptr, &e), DISP_E_EXCEPTION);
    EXPECT_EQ(e.wCode, ole_test::kFailCode);
    EXPECT_EQ(Ansi(e.bstrSource), ole_test::kFailSource);
    EXPECT_EQ(Ansi(e.bstrDescription), ole_test::kFailText);
    // The caller of Invoke owns these texts. The help file is freed unseen, since SysFreeString
    // accepts null.
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);

    EXPECT_EQ(Call(d, 999, {}), DISP_E_MEMBERNOTFOUND);
}

TEST_F(Com, LocalServerStartsServesAndEndsWithItsLastObject) {
    SeedLocalServer();
    IDispatch* d = nullptr;
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&d)),
              S_OK);
    ASSERT_NE(d, nullptr);
    LONG server = Pid(d);
    EXPECT_NE(server, static_cast<LONG>(::getpid()));
    ExerciseAutomation(d);

    // A second instance comes from the running server, which stays while either lives.
    IDispatch* d2 = nullptr;
    // CLSCTX_SERVER would allow an in-process server too, but only LocalServer32 is seeded; the
    // equal process id shows that no second server was started.
    ASSERT_EQ(
        CoCreateInstance(kTestClass, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d2)),
        S_OK);
    EXPECT_EQ(Pid(d2), server);
    IUnknown* other = nullptr;
    EXPECT_EQ(d2->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    d->Release();
    // d2 still lives, so the server must not have gone with the first object.
    EXPECT_FALSE(Ended(server));
    d2->Release();
    EXPECT_TRUE(EndsSoon(server));
}

TEST_F(Com, AServerLockKeepsTheServerWithoutObjects) {
    SeedLocalServer();
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(kTestClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // From here the lock alone has to keep the server once its objects are gone.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    IDispatch* d = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
    LONG server = Pid(d);
    d->Release();
    // Gives a server that wrongly decides to quit the time to do so; checked at once, it could
    // still look alive while ending.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Ended(server));

    // The lock goes while an object lives: the object keeps the server.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    // The refused unlock must not disturb the server either: it is still checked alive below, held
    // by d.
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED); // no more unlocks than locks
    EXPECT_FALSE(Ended(server));
    d->Release();
    factory->Release();
    EXPECT_TRUE(EndsSoon(server));
}

TEST_F(Com, ASingleUseServerServesOneInstanceAProcess) {
    // The argument makes the server register its class object with REGCLS_SINGLEUSE, which serves
    // one activation, so the second CoCreateInstance has to start another process.
    SeedLocalServer(" single");
    IDispatch *a = nullptr, *b = nullptr;
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&a)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&b)),
              S_OK);
    LONG first = Pid(a), second = Pid(b);
    EXPECT_NE(first, second);
    a->Release();
    b->Release();
    EXPECT_TRUE(EndsSoon(first));
    EXPECT_TRUE(EndsSoon(second));
}

TEST_F(Com, AClientThatEndsLetsGoOfItsObjects) {
    SeedLocalServer();
    int client = suite_test::RunInChild([] {
        // The return values 1 to 3 tell which step failed in the child; the parent expects 0.
        if (FAILED(CoInitialize(nullptr))) return 1;
        IDispatch* d = nullptr;
        if (FAILED(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&d))))
            return 2;
        VARIANT r;
        VariantInit(&r);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        if (FAILED(d->Invoke(ole_test::kPid, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr)))
            return 3;
        std::string pid = std::to_string(r.lVal);
        // The child's memory is not shared with the parent, so the server's process id is handed
        // over in a file.
        suite_test::WriteSystemFile("C:\\server.pid", pid);
        // Neither Release nor CoUninitialize is called, so only the end of the client can tell the
        // server that the object is no longer held.
        return 0; // ends holding the object
    });
    ASSERT_EQ(suite_test::WaitForChild(client), 0);
    pid_t server = std::stoi(suite_test::ReadSystemFile("C:\\server.pid"));
    EXPECT_TRUE(EndsSoon(server));
}

TEST_F(Com, ClassesThatCannotBeServedSayWhy) {
    IUnknown* u = nullptr;
    // Nothing is seeded yet, so no kind of server can be found even with every context allowed.
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&u)),
              REGDB_E_CLASSNOTREG);
    SeedServer("LocalServer32", suite_test::ProgramFolder() + "/no_such_server");
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&u)),
              CO_E_SERVER_EXEC_FAILURE);
    SeedServer("InprocServer32", "no_such_module");
    // The LocalServer32 value is still there, but this call allows only an in-process server, so
    // the error is about the module.
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&u)),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(u, nullptr);

    // COM is started for each thread, so the fixture's OleInitialize does not count in a new one.
    std::thread([] { // COM not started in this thread
        IUnknown* none = nullptr;
        EXPECT_EQ(
            CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&none)),
            CO_E_NOTINITIALIZED);
    })
        .join();
}

TEST_F(Com, InProcessServersAndRegisteredClassObjects) {
    SeedServer("InprocServer32", "win32_ole_inproc");
    IDispatch* d = nullptr;
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&d)),
              S_OK);
    EXPECT_EQ(Pid(d), static_cast<LONG>(::getpid()));
    ExerciseAutomation(d);
    // The object must be gone before CoFreeUnusedLibraries, since DllCanUnloadNow answers S_FALSE
    // while one lives.
    d->Release();
    CoFreeUnusedLibraries();

    // A class object registered by this program comes first, until it is revoked.
    IClassFactory* factory = ole_test::NewTestFactory();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kTestClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    DWORD again = 0;
    // The same class cannot be registered twice for the same context, even with the same factory.
    EXPECT_EQ(CoRegisterClassObject(kTestClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &again),
              CO_E_OBJISREG);
    IClassFactory* got = nullptr;
    ASSERT_EQ(
        CoGetClassObject(kTestClass, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&got)),
        S_OK);
    // Within one apartment no proxy stands between, so the very pointer that was registered comes
    // back, although InprocServer32 still names the module.
    EXPECT_EQ(got, factory);
    got->Release();
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie is good for one revoke.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    ASSERT_EQ(
        CoGetClassObject(kTestClass, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&got)),
        S_OK);
    EXPECT_NE(got, factory); // from the module again
    got->Release();
    factory->Release();
}

} // namespace
