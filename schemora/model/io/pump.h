// The token pump and its parts: parse engines, token sources and sinks, the file and memory
// ends of model files and the clipboard, and the main frame's message and progress services.
//
// Every transfer of a model (open, save, copy, paste, import, export) is one TokenPump::Run: the
// engine says what to do next, the pump carries events from a source to a sink, counts errors
// and warnings and keeps the messages.
#pragma once

#include "io/tokens.h"
#include "support/bytes.h"
#include "text/containers.h"
#include "text/xstring.h"
#include "win32/kernel_save.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// What the pump and the library loader need of the main frame: its status panel.
class MainFramePort {
  public:
    virtual ~MainFramePort() = default;
    // Shows a non-empty message (flag 1: as an error) and adds it to the history; gives 0, or
    // the message length when nothing was shown.
    virtual int ShowMessage(const XString& message, int errorFlag) = 0;
    virtual void BeginProgress() = 0;
    virtual void StepProgress(int done, int total, int errorsSeen) = 0;
    virtual void EndProgress() = 0;
};
// The program's one main frame (null before it exists).
void SetMainFrame(MainFramePort* frame);
MainFramePort* MainFrame();

class TokenSource;
class TokenSink;

// A source or sink of tokens.
class TokenEndpoint {
  public:
    virtual ~TokenEndpoint() = default;
    // The description of the end (its path); base: empties the text and gives 0.
    virtual int GetPath(XString& text);
    // The end as a source or a sink, or null: asked for every token, where a cast would search
    // the class tree each time.
    virtual TokenSource* AsSource() { return nullptr; }
    virtual TokenSink* AsSink() { return nullptr; }
};

// Told of the units a source has read ahead or an engine delivers next, before their tokens are
// taken (advisory: what it does with them must not change what the tokens do).
class TokenLookahead {
  public:
    virtual void Ahead(const uint16_t* units, size_t count) = 0;

  protected:
    ~TokenLookahead() = default;
};

class TokenSource : public TokenEndpoint {
  public:
    // Whom to tell of the units read ahead (null: nobody); base: reads nothing ahead.
    virtual void Anticipate(TokenLookahead* lookahead) { (void)lookahead; }
    // Base: a read request (9) is answered with the end token; a write request (8) with
    // kActNotWritable; anything else clears the event. Gives 1.
    virtual int Next(TokenEvent& event);
    virtual int Rewind() { return 0; }
    // The share of `scale` read so far; -1 unknown.
    virtual int Progress(int scale) {
        (void)scale;
        return -1;
    }
    TokenSource* AsSource() final { return this; }
};

class TokenSink : public TokenEndpoint {
  public:
    // Base: clears the event and gives 1 (accepts and drops every token).
    virtual int Put(TokenEvent& event);
    // Who would hear of the tokens coming before they are put; base: none.
    virtual TokenLookahead* Lookahead() { return nullptr; }
    TokenSink* AsSink() final { return this; }
};

class ParseEngine {
  public:
    virtual ~ParseEngine() = default;
    virtual void Close(TokenEvent* state) = 0;
    virtual TokenEvent* Open() = 0;
    virtual uint16_t Step(TokenEvent* state) = 0;
};

// The built-in copying engine: hands every token of the source to the sink.
class PumpStateFactory : public ParseEngine {
  public:
    explicit PumpStateFactory(const SyntaxServices* syntax) : syntax_(syntax) {}
    void Close(TokenEvent* state) override { delete state; }
    TokenEvent* Open() override;
    uint16_t Step(TokenEvent* state) override;

  private:
    enum Phase { kIdle, kWantInput, kWantOutput, kReading, kClosing, kEnding, kFinished };
    const SyntaxServices* syntax_;
    Phase phase_ = kIdle;
    TokenSource* source_ = nullptr;
    TokenSink* sink_ = nullptr;
};

class EntityManagerBinding; // bindings.h

class TokenPump {
  public:
    TokenPump(ParseEngine* engine, TokenSource* source, TokenSink* sink, EntityManagerBinding* entityManager,
              const SyntaxServices* syntax);
    ~TokenPump();
    TokenPump(const TokenPump&) = delete;
    TokenPump& operator=(const TokenPump&) = delete;

    // 1 success, 0 failure (an error before any token reached a sink, or no engine state).
    int Run(MainFramePort* frame);
    int32_t ErrorCount() const { return errors_; }
    int32_t WarningCount() const { return warnings_; }
    // Whether the engine stopped on an error (8204), before or after tokens were delivered.
    bool FatalReported() const { return fatalReported_; }
    const PtrRing<XString>& Messages() const { return messages_; }
    void SetProgressFlag(bool on) { progressFlag_ = on ? 1 : 0; }

  private:
    void Handle(uint16_t action, TokenEvent& state);
    // The engine's read request, met once a token: kept out of Handle's frame.
    void Read(TokenEvent& state);
    void Deliver(TokenEvent& state);
    void OpenEntity(TokenEvent& state, bool output);
    void Report(const XString& message, bool error);
    void ReportIo(unsigned stringId, TokenEndpoint* object);
    void TakeMessage(TokenEvent& state);
    bool IsOwn(const TokenEndpoint* object) const;

    TokenSource* source_;
    TokenSink* sink_;
    EntityManagerBinding* entityManager_;
    PtrRing<XString> messages_;
    int32_t errors_ = 0;
    int32_t warnings_ = 0;
    ParseEngine* engine_;
    const SyntaxServices* syntax_;
    int32_t progressFlag_ = 1;

    // Working state of one run.
    MainFramePort* frame_ = nullptr;
    TokenLookahead* lookahead_ = nullptr; // the sink's, told of what the engine delivers next
    TokenSource plainSource_;             // stands in for an input that could not be opened
    TokenSink plainSink_;                 // and for an output
    bool sourceClosed_ = false;
    bool delivered_ = false;
    bool failed_ = false;
    bool fatalReported_ = false;
    bool showing_ = false;
    int shown_ = 0;
    int progressTarget_ = 0;
    std::vector<uint16_t> descriptionUnits_;
};

// Reads a model file.
class FileTokenSource : public TokenSource {
  public:
    explicit FileTokenSource(uint16_t capacity);
    ~FileTokenSource() override;
    // 1 when the file could be opened and read (also for a file of another format, which then
    // reads as one error token).
    int Open(const char* path);
    void Close();
    // Gives 0 once (a read error for the pump) when the data end before the end token.
    int Next(TokenEvent& event) override;
    int Progress(int scale) override;
    int GetPath(XString& text) override;
    void Anticipate(TokenLookahead* lookahead) override { lookahead_ = lookahead; }

  private:
    bool Fill();

    std::vector<uint16_t> buffer_;
    std::vector<uint8_t> bytes_; // what one read brings, kept for the next
    size_t position_ = 0;
    size_t capacity_;
    size_t count_ = 0;
    FILE* file_ = nullptr;
    long size_ = -1;
    size_t bytesRead_ = 0;
    bool readError_ = false;
    bool ended_ = false; // the end token was delivered (or the file was refused whole)
    XString path_;
    TokenLookahead* lookahead_ = nullptr;
};

// Writes a model file: aside first, put in place when the end token is written.
class FileTokenSink : public TokenSink {
  public:
    FileTokenSink() = default;
    ~FileTokenSink() override;
    int Open(const char* path);
    int Put(TokenEvent& event) override;
    int GetPath(XString& text) override;
    // The whole model reached the target: written aside and put in place.
    bool Written() const { return written_; }

  private:
    int Finish(bool keep);
    // Writes the bytes gathered so far; false on a write error.
    bool WritePending();

    FILE* file_ = nullptr;
    bool written_ = false;
    XString path_;
    std::unique_ptr<SaveAside> save_; // the save under way
    // A token's units and the bytes not written yet, kept from token to token: a save allocates
    // nothing per token.
    std::vector<uint16_t> units_;
    support::ByteWriter bytes_;
};

// Reads units copied in (clipboard paste).
class MemoryTokenSource : public TokenSource {
  public:
    void SetUnits(const uint16_t* units, size_t count);
    int Next(TokenEvent& event) override;
    int Progress(int scale) override;

  private:
    std::vector<uint16_t> units_;
    size_t position_ = 0;
};

// Collects units (clipboard copy); drops its buffer beyond 30 720 units of capacity.
class MemoryTokenSink : public TokenSink {
  public:
    MemoryTokenSink();
    int Put(TokenEvent& event) override;
    size_t UnitCount() const { return overflow_ ? 0 : units_.size(); }
    bool Overflowed() const { return overflow_; }
    // Copies the units when *count is at least the unit count; *count := the unit count.
    void CopyUnits(uint16_t* destination, size_t* count) const;

  private:
    std::vector<uint16_t> units_;
    size_t capacity_ = 0;
    bool overflow_ = false;
    bool ended_ = false;
};

// String-table texts of the transfers.
enum TransferStringId : unsigned {
    kStrCannotResolve = 4670,
    kStrUnknownName = 4672,
    kStrDtdName = 4673,
    kStrReadError = 5175,
    kStrWriteError = 5176,
};
