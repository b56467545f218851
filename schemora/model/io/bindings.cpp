/*
 * Loads the parser and entity manager libraries at run time and wraps their entry points in
 * classes. DllBinding loads a library, checks its version and resolves names, telling the user
 * about each failure; ParserBinding and EntityManagerBinding build on it. The entity manager
 * creates handles that EntityInput and EntityOutput own and close. Their function pointers lead
 * into the loaded library, so these objects must be gone before the binding that made them unloads
 * it.
 */
#include "io/bindings.h"

#include "syntax.h"
#include "text/xformat.h"
#include "win32/kernel_modules.h"
#include "win32/resources.h"

#include <new>
#include <vector>

namespace {

void Show(const XString& message) {
    // Without a main frame the message is dropped, so callers must rely on return values.
    if (MainFramePort* frame = MainFrame()) frame->ShowMessage(message, 1);
}

// A string-table message with its placeholders filled.
XString Message(unsigned id, std::initializer_list<std::pair<const char*, std::string>> values) {
    AppString message(id);
    for (auto& [placeholder, value] : values) {
        TextSubstitution substitution;
        message.Substitute(substitution.Bind(placeholder, AppString(value.c_str())));
    }
    return message;
}

// The library calls this through the receiver to obtain room for n units, not counting a
// terminator. Zero instead ends the text at its current length and trims the storage. The return
// value is the capacity now available, or n if that already fitted.
uint16_t Grow(TextReceiver* receiver, uint16_t n) {
    XString* text = receiver->string;
    if (n != 0 && receiver->capacity >= n) return n;
    if (n != 0) {
        // Storage is counted in bytes, two per unit, plus one unit for the terminator: n = 10
        // reserves 22 bytes, and a capacity of exactly 22 gives back 22 / 2 - 1 = 10.
        text->Reserve((uint32_t(n) + 1) * 2);
    } else {
        text->SetLength(receiver->length);
        text->Compact();
    }
    // Reserving or compacting can move the storage, so the pointer the library writes through has
    // to be fetched again.
    receiver->units = text->Data();
    receiver->capacity = static_cast<uint16_t>(text->Capacity() / 2 ? text->Capacity() / 2 - 1 : 0);
    return receiver->capacity;
}

template <class Proc> Proc Entry(DllBinding& library, const char* name) {
    return reinterpret_cast<Proc>(library.Resolve(name));
}

} // namespace

int DescribeInto(KvqDescProc describe, KvqHandle handle, XString& text) {
    text.Clear();
    if (!describe) return 0;
    // The capacity starts at 0, so the library has to ask Grow for room before it writes.
    TextReceiver receiver{&text, text.Data(), 0, 0, Grow};
    int result = describe(handle, &receiver);
    // The reported length is cut to the capacity: 12 units reported with room for 10 gives a text
    // of 10.
    text.SetLength(std::min<uint16_t>(receiver.length, receiver.capacity));
    return result;
}

// --- DllBinding ---------------------------------------------------------------------------------

int DllBinding::Load(const char* name, unsigned minimumMinor) {
    // Returns 0 on success, 32 when nothing was loaded, 3 for a missing or wrong major version and
    // 4 for a minor version that is too low. The major version must be 7. With minimumMinor 1,
    // version 7.0 gives 4, 7.1 passes and 8.1 gives 3.
    if (module_) {
        Show(Message(kStrReopen, {{"%s", name}}));
        return 32;
    }
    name_ = name ? name : "";
    // Keeps the system's file error box away during the load, since a message is shown here
    // instead; the previous mode is restored at once because it applies to the whole process.
    UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    module_ = LoadLibraryA(name_.c_str());
    SetErrorMode(previous);
    if (!module_) {
        Show(Message(kStrCannotLoad, {{"%s", name_}}));
        name_.clear();
        return 32;
    }
    int status = 0;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(name_.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The order matters: each call needs the result of the one before, and info is read only after
    // the length test.
    if (!size || !GetFileVersionInfoA(name_.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        Show(Message(kStrVersionNotSupported, {{"%s1", "0"}, {"%s2", name_}}));
        status = 3;
    } else if (HIWORD(info->dwFileVersionMS) != 7) {
        Show(Message(kStrVersionNotSupported,
                     {{"%s1", std::to_string(HIWORD(info->dwFileVersionMS))}, {"%s2", name_}}));
        status = 3;
    } else if (LOWORD(info->dwFileVersionMS) < minimumMinor) {
        Show(Message(kStrMinorNotSupported,
                     {{"%s1", std::to_string(LOWORD(info->dwFileVersionMS))}, {"%s2", name_}}));
        status = 4;
    }
    // Comes after the messages because Unload clears name_, which they quote.
    if (status) Unload();
    return status;
}

void* DllBinding::Resolve(const char* entry) {
    void* address = module_ ? reinterpret_cast<void*>(GetProcAddress(module_, entry)) : nullptr;
    // An unloaded library also ends here, so each failed lookup shows a message. Callers avoid
    // needless ones by testing their status first.
    if (!address) Show(Message(kStrSymbolNotFound, {{"%s1", entry}, {"%s2", name_}}));
    return address;
}

void DllBinding::Unload() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    name_.clear();
}

// --- ParserBinding ------------------------------------------------------------------------------

ParserBinding::ParserBinding(const XText& path) : environment_(EnvAcquireEnvironment()) {
    XString program(path);
    program.SetType(TextServices::ProgramTextType());
    const char* name = reinterpret_cast<const char*>(program.Data());
    // On failure status_ keeps its initial value and no entry is looked up.
    if (library_.Load(name ? name : "", 1) != 0) return;
    open_ = Entry<KvqOpenProc>(library_, "kvqOpen");
    parse_ = Entry<KvqParseProc>(library_, "kvqParse");
    close_ = Entry<KvqCloseProc>(library_, "kvqClose");
    // Set even when an entry is missing, so that the destructor unloads the library; Open tests
    // the three pointers itself.
    status_ = 0;
}

ParserBinding::~ParserBinding() {
    // The library goes first, since it was handed the environment in Open and may use it until it
    // is unloaded.
    if (status_ == 0) library_.Unload();
    if (environment_) EnvRelease(environment_);
}

TokenEvent* ParserBinding::Open() {
    // A library without one of its entries is not run at all.
    if (status_ != 0 || !open_ || !parse_ || !close_) return nullptr;
    return open_(environment_);
}

uint16_t ParserBinding::Step(TokenEvent* state) {
    // Without an entry the step reports kActDone, so a loop that waits for it ends.
    return parse_ ? parse_(state) : static_cast<uint16_t>(kActDone);
}

void ParserBinding::Close(TokenEvent* state) {
    if (close_ && state) close_(state);
}

// --- the entity manager -------------------------------------------------------------------------

EntityManagerBinding::~EntityManagerBinding() {
    if (status_ == 0) library_.Unload();
}

int EntityManagerBinding::Load(const char* command) {
    std::string text = command ? command : "";
    size_t blank = text.find(' ');
    // The name ends at the first blank and is cut at 255 characters, a limit that also covers a
    // command without a blank. "eman.dll -x y" gives the name "eman.dll" and the argument "-x y".
    std::string name = text.substr(0, std::min<size_t>(blank, 255));
    argument_ = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    status_ = library_.Load(name.c_str(), 0);
    if (status_ != 0) return 0;
    // A library without this entry still counts as loaded, though Resolve shows its message.
    if (auto setEnvironment = Entry<KvqSetEManEnvProc>(library_, "kvqSetEManEnv")) {
        EnvObject* environment = EnvAcquireEnvironment();
        setEnvironment(environment);
        if (environment) EnvRelease(environment);
    }
    return 1;
}

TokenSource* EntityManagerBinding::CreateStdIn(const char* path) {
    // The status is tested first so that a failed load does not bring up a second message. The
    // other create methods do the same.
    auto create = status_ == 0 ? Entry<KvqCreateStdProc>(library_, "kvqCreateStdIn") : nullptr;
    KvqHandle handle = create ? create(argument_.c_str(), path) : 0;
    // The new object takes over the handle and closes it when destroyed; the caller owns the
    // object. A zero handle means the library refused.
    return handle ? new (std::nothrow) EntityInput(library_, handle) : nullptr;
}

TokenSink* EntityManagerBinding::CreateStdOut(const char* path) {
    auto create = status_ == 0 ? Entry<KvqCreateStdProc>(library_, "kvqCreateStdOut") : nullptr;
    KvqHandle handle = create ? create(argument_.c_str(), path) : 0;
    return handle ? new (std::nothrow) EntityOutput(library_, handle) : nullptr;
}

TokenSource* EntityManagerBinding::CreateInput(uint16_t kind, uintptr_t a, uintptr_t b) {
    auto create = status_ == 0 ? Entry<KvqCreateProc>(library_, "kvqCreateInput") : nullptr;
    KvqHandle handle = create ? create(kind, argument_.c_str(), a, b) : 0;
    return handle ? new (std::nothrow) EntityInput(library_, handle) : nullptr;
}

TokenSink* EntityManagerBinding::CreateOutput(uint16_t kind, uintptr_t a, uintptr_t b) {
    auto create = status_ == 0 ? Entry<KvqCreateProc>(library_, "kvqCreateOutput") : nullptr;
    KvqHandle handle = create ? create(kind, argument_.c_str(), a, b) : 0;
    return handle ? new (std::nothrow) EntityOutput(library_, handle) : nullptr;
}

EntityInput::EntityInput(DllBinding& library, KvqHandle handle)
    : handle_(handle), read_(Entry<KvqReadProc>(library, "kvqRead")),
      rewind_(Entry<KvqRewindProc>(library, "kvqRewind")),
      progress_(Entry<KvqGetProgressProc>(library, "kvqGetProgress")),
      close_(Entry<KvqCloseHandleProc>(library, "kvqCloseInput")),
      describe_(Entry<KvqDescProc>(library, "kvqInputDesc")) {}

EntityInput::~EntityInput() {
    if (close_) close_(handle_);
}

int EntityInput::Next(TokenEvent& event) {
    return read_ ? read_(handle_, &event) : 0;
}

int EntityInput::Rewind() {
    if (rewind_) rewind_(handle_);
    return 0;
}

int EntityInput::Progress(int scale) {
    // -1 tells a missing entry apart from a progress of 0.
    return progress_ ? progress_(handle_, scale) : -1;
}

int EntityInput::GetPath(XString& text) {
    // The result of the call is ignored; success is judged by whether any text arrived.
    DescribeInto(describe_, handle_, text);
    return text.Length() ? 1 : 0;
}

EntityOutput::EntityOutput(DllBinding& library, KvqHandle handle)
    : handle_(handle), write_(Entry<KvqWriteProc>(library, "kvqWrite")),
      close_(Entry<KvqCloseHandleProc>(library, "kvqCloseOutput")),
      describe_(Entry<KvqDescProc>(library, "kvqOutputDesc")) {}

EntityOutput::~EntityOutput() {
    if (close_) close_(handle_);
}

int EntityOutput::Put(TokenEvent& event) {
    return write_ ? write_(handle_, &event) : 0;
}

int EntityOutput::GetPath(XString& text) {
    DescribeInto(describe_, handle_, text);
    return text.Length() ? 1 : 0;
}
