// The bindings to the outside SGML libraries: DllBinding loads a library by name and checks its
// version record; ParserBinding makes the parser a parse engine of the token pump;
// EntityManagerBinding opens the entity manager's inputs and outputs as token sources and sinks.
#pragma once

#include "io/kvqapi.h"
#include "io/pump.h"
#include "win32/wintypes.h"

#include <string>

class DllBinding {
  public:
    DllBinding() = default;
    ~DllBinding() { Unload(); }
    DllBinding(const DllBinding&) = delete;
    DllBinding& operator=(const DllBinding&) = delete;

    // 0 when loaded; 32 when it cannot be (or is already) loaded, 3 for another major version
    // than 7 or no version record, 4 for a minor version below `minimumMinor`. Every refusal is
    // reported on the main frame.
    int Load(const char* name, unsigned minimumMinor);
    // The entry point, or null after a message.
    void* Resolve(const char* entry);
    void Unload();
    bool Loaded() const { return module_ != nullptr; }

  private:
    std::string name_;
    HMODULE module_ = nullptr;
};

class ParserBinding : public ParseEngine {
  public:
    // Loads the parser library at `path` (minor version 1 at least).
    explicit ParserBinding(const XText& path);
    ~ParserBinding() override;
    void Close(TokenEvent* state) override;
    TokenEvent* Open() override;
    uint16_t Step(TokenEvent* state) override;
    int Status() const { return status_; }

  private:
    EnvObject* environment_;
    int status_ = 32;
    KvqOpenProc open_ = nullptr;
    KvqParseProc parse_ = nullptr;
    KvqCloseProc close_ = nullptr;
    DllBinding library_;
};

// The entity manager: opens inputs and outputs of the library it loaded, and answers none to
// every request before (or without) one. Load takes the library's name, a blank and the
// argument text handed to every creation entry.
class EntityManagerBinding {
  public:
    EntityManagerBinding() = default;
    virtual ~EntityManagerBinding();
    EntityManagerBinding(const EntityManagerBinding&) = delete;
    EntityManagerBinding& operator=(const EntityManagerBinding&) = delete;

    // 1 loaded (minor version 0 at least), 0 not; Status() keeps the loader's result.
    int Load(const char* command);
    int Status() const { return status_; }
    const std::string& Argument() const { return argument_; }

    virtual TokenSource* CreateStdIn(const char* path);
    virtual TokenSink* CreateStdOut(const char* path);
    virtual TokenSource* CreateInput(uint16_t kind, uintptr_t a, uintptr_t b);
    virtual TokenSink* CreateOutput(uint16_t kind, uintptr_t a, uintptr_t b);

  private:
    int status_ = 32;
    std::string argument_;
    DllBinding library_;
};

class EntityInput : public TokenSource {
  public:
    EntityInput(DllBinding& library, KvqHandle handle);
    ~EntityInput() override;
    int Next(TokenEvent& event) override;
    int Rewind() override;
    int Progress(int scale) override;
    int GetPath(XString& text) override;

  private:
    KvqHandle handle_;
    KvqReadProc read_;
    KvqRewindProc rewind_;
    KvqGetProgressProc progress_;
    KvqCloseHandleProc close_;
    KvqDescProc describe_;
};

class EntityOutput : public TokenSink {
  public:
    EntityOutput(DllBinding& library, KvqHandle handle);
    ~EntityOutput() override;
    int Put(TokenEvent& event) override;
    int GetPath(XString& text) override;

  private:
    KvqHandle handle_;
    KvqWriteProc write_;
    KvqCloseHandleProc close_;
    KvqDescProc describe_;
};

// Fills a string through a library's description entry.
int DescribeInto(KvqDescProc describe, KvqHandle handle, XString& text);

enum LoaderStringId : unsigned {
    kStrCannotLoad = 4819,
    kStrSymbolNotFound = 5352,
    kStrVersionNotSupported = 5353,
    kStrMinorNotSupported = 5354,
    kStrReopen = 5355,
};
