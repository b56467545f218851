// The token pump with the copying engine and a scripted engine; model files and the memory ends.
#include "fixture.h"
#include "stream_fixture.h"
#include "io/pump.h"

#include "win32/standin.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Collects the units of every token it is given, and the number of end tokens.
class RecordingSink : public TokenSink {
  public:
    // Counting and encoding come before Consume, because Consume clears the event's code to 0 and
    // gives up its payload. An end token is both counted and encoded, so it also shows up in
    // units.
    int Put(TokenEvent& event) override {
        if (event.code == kTokEnd) ++ends;
        EncodeToken(event, units);
        event.Consume();
        return 1;
    }
    Units units;
    int ends = 0;
};

// Stands in for the main frame and keeps what the pump reports to it. A last of -1 means that no
// progress step ever arrived, which differs from a step at 0.
class RecordingFrame : public MainFramePort {
  public:
    int ShowMessage(const XString& message, int) override {
        // Units are narrowed one by one to char, so a comparison with a narrow literal holds for
        // ASCII message texts.
        shown.push_back(std::string(message.Data(), message.Data() + message.Length()));
        return 0;
    }
    void BeginProgress() override { ++begun; }
    void StepProgress(int done, int, int) override { last = done; }
    void EndProgress() override { ++ended; }
    std::vector<std::string> shown;
    int begun = 0, ended = 0, last = -1;
};

class Pump : public TextFixture {
  protected:
    void SetUp() override {
        // The process id and the test's name go into the path, so test processes running side by
        // side get separate directories. Several tests count the entries of this directory, which
        // works only if nobody else writes there.
        dir_ = std::filesystem::temp_directory_path() /
               ("pump_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) { return (dir_ / name).string(); }
    // Writes each unit low byte first, the order FileTokenSource reads. With oddByte the file gets
    // one byte more, so its length is no whole number of units.
    void WriteBytes(const std::string& path, const Units& units, bool oddByte = false) {
        std::ofstream out(path, std::ios::binary);
        for (uint16_t u : units)
            out.put(static_cast<char>(u & 0xFF)).put(static_cast<char>(u >> 8));
        if (oddByte) out.put('x');
    }
    // Copies a file into a recording sink with the copying engine.
    int ReadFile(const std::string& path, RecordingSink& sink, TokenPump** keep = nullptr,
                 RecordingFrame* frame = nullptr) {
        // The source and the engine are locals of this helper and are gone when it returns. A
        // caller that keeps the pump only asks it for its counts and messages afterwards and never
        // runs it again.
        FileTokenSource source(4096);
        EXPECT_EQ(source.Open(path.c_str()), 1);
        PumpStateFactory engine(nullptr);
        // The pump lives on the heap so that it can outlast this call. With keep set, ownership
        // passes to the caller, who must delete it; otherwise it is deleted here.
        auto* pump = new TokenPump(&engine, &source, &sink, nullptr, nullptr);
        int result = pump->Run(frame);
        if (keep)
            *keep = pump;
        else
            delete pump;
        return result;
    }
    std::filesystem::path dir_;
};

TEST_F(Pump, ModelFileRoundTripIsLittleEndianAndExact) {
    // The stream mixes the token shapes: terminated text, a token without payload, a single value
    // unit and counted text. The 0x0D inside the counted text would show up any translation of
    // line ends on the way to the file or back.
    Units stream = Join({Named(kTokRootName, "doc"),
                         {kTokBeginDefinition, kTokOmitTag, 3, kTokPcdata},
                         {kTokGeneric, 1},
                         Named(kTokDefinitionName, "doc"),
                         {kTokEndDefinition},
                         {kTokCommentText, 3, 'a', 0x0D, 'b'},
                         {kTokEndDeclarations, kTokEnd}});
    MemoryTokenSource memory;
    memory.SetUnits(stream.data(), stream.size());
    FileTokenSink file;
    ASSERT_EQ(file.Open(Path("m.mbf").c_str()), 1);
    PumpStateFactory engine(nullptr);
    TokenPump save(&engine, &memory, &file, nullptr, nullptr);
    ASSERT_EQ(save.Run(nullptr), 1);
    EXPECT_EQ(save.ErrorCount(), 0);

    std::ifstream in(Path("m.mbf"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes for each unit and nothing else: the file has neither a header nor a trailer of its
    // own.
    ASSERT_EQ(bytes.size(), stream.size() * 2);
    // 8323 is 0x2083, so the file starts with the bytes 83 20, followed by 64 00 for 'd'. The
    // explicit length 4 is needed because the literal contains a 0 byte, at which the string would
    // otherwise end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x83\x20\x64\x00", 4)); // 8323, 'd'
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "nothing left aside";

    RecordingSink sink;
    ASSERT_EQ(ReadFile(Path("m.mbf"), sink), 1);
    EXPECT_EQ(sink.units, Join({stream, {kTokEnd}})) << "the end token is sent once more";
}

// Two processes save one model file 100 times each while a third opens it: every open finds
// one save whole, and nothing is left aside.
TEST_F(Pump, SavesFromTwoProcessesNeverMix) {
    auto stream = [](char letter, size_t length) {
        return Join({Named(kTokRootName, std::string(1, letter)),
                     {kTokCommentText, static_cast<uint16_t>(length)},
                     Units(length, static_cast<uint16_t>(letter)),
                     {kTokEnd}});
    };
    // The two streams differ in letter and in length, so a file made of parts of both equals
    // neither. If the 9006 units of the second were written over the 30006 of the first in place,
    // the longer tail would remain and be noticed.
    const Units streams[] = {stream('a', 30000), stream('b', 9000)};
    const std::string path = Path("shared.mbf");
    // Each save builds its own source, sink and pump, so nothing carries over from one round to
    // the next. It counts as good only if the run succeeds without a single error.
    auto save = [&](const Units& units) {
        MemoryTokenSource memory;
        memory.SetUnits(units.data(), units.size());
        FileTokenSink file;
        if (!file.Open(path.c_str())) return false;
        PumpStateFactory engine(nullptr);
        TokenPump pump(&engine, &memory, &file, nullptr, nullptr);
        return pump.Run(nullptr) == 1 && pump.ErrorCount() == 0;
    };
    // Opens and reads the file once. The result is true only if no error was counted and the units
    // are one of the two streams complete, with the end token that the pump adds.
    auto whole = [&] {
        RecordingSink sink;
        TokenPump* pump = nullptr;
        ReadFile(path, sink, &pump);
        bool ok = pump->ErrorCount() == 0 && (sink.units == Join({streams[0], {kTokEnd}}) ||
                                              sink.units == Join({streams[1], {kTokEnd}}));
        delete pump;
        return ok;
    };
    // The first save happens before the fork, since the parent may open the file before either
    // child has saved, and ReadFile expects the open to succeed.
    ASSERT_TRUE(save(streams[0]));
    std::vector<pid_t> savers;
    for (const Units& units : streams) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // save stands on the left of && in this loop, so all 100 saves run even after one has
            // failed, while ok still remembers the failure.
            for (int i = 0; i < 100; ++i)
                ok = save(units) && ok;
            // _exit ends the child without destructors, exit handlers or the rest of the test run.
            // A normal return would go on to TearDown, which removes the directory that the parent
            // and the other child still use. The exit status carries the child's result.
            _exit(ok ? 0 : 1);
        }
        savers.push_back(pid);
    }
    int torn = 0, opens = 0;
    // The parent reads the file once a round and then looks whether a saver has finished. WNOHANG
    // makes waitpid return at once for a running child, so reading goes on alongside the saves.
    // The loop ends in the round that finds both children gone.
    for (size_t running = savers.size(); running > 0;) {
        torn += whole() ? 0 : 1;
        ++opens;
        running = 0;
        for (pid_t& pid : savers) {
            int status = 0;
            // A pid of 0 marks a saver that was already reaped. It must be skipped, because
            // waitpid takes 0 to mean a child of the caller's process group and could then reap
            // the other saver unnoticed.
            if (pid && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
                pid = 0;
            }
            running += pid != 0;
        }
    }
    EXPECT_EQ(torn, 0) << "of " << opens << " opens";
    // One more read when nobody is writing any longer: the file left at the end must be whole too.
    EXPECT_TRUE(whole());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "nothing left aside";
}

TEST_F(Pump, ForeignOrEmptyFilesGiveOneErrorAndFail) {
    // The contents have 0, 2 and 1 units, and the size picks the case below. Only the one with 1
    // unit gets the odd byte: its file holds the three bytes 83 20 78, a root code and half a
    // unit.
    for (const Units& content : {Units{}, Units{5, 26}, Units{kTokRootName}}) {
        SCOPED_TRACE(content.size());
        WriteBytes(Path("x.mbf"), content, content.size() == 1);
        RecordingSink sink;
        RecordingFrame frame;
        TokenPump* pump = nullptr;
        int result = ReadFile(Path("x.mbf"), sink, &pump, &frame);
        if (content.size() == 1) {
            // A model file that holds only a cut-off root token is read as far as it goes, and
            // its end is missing.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(pump->ErrorCount(), 1);
            EXPECT_EQ(frame.shown, std::vector<std::string>{"I/O Error reading from " + Path("x.mbf")});
        } else {
            // Here the content is not recognised as a model, so the run itself fails instead of
            // ending early. The one message goes to the frame and is also kept in the pump's own
            // list.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(pump->ErrorCount(), 1);
            ASSERT_EQ(frame.shown.size(), 1u);
            EXPECT_EQ(frame.shown[0], "Error - Unknown File Format");
            EXPECT_EQ(pump->Messages().Count(), 1u);
        }
        delete pump;
    }
}

TEST_F(Pump, CutOffOrInvalidTokensEndTheStreamAfterWhatCameBeforeWithOneError) {
    // Six units that are valid in themselves. They stand before each tail and have to reach the
    // sink, whatever is wrong behind them.
    Units good = Join({Named(kTokRootName, "doc"), {kTokBeginDefinition}});
    const Units tails[] = {
        {kTokCommentText, 10, 'a', 'b'}, // count runs past the end
        Join({Named(kTokTitle, "ab")}),  // fine, then nothing: the end token is missing
        {kTokTitle, 'a', 'b'},           // no terminating 0
        {kTokOmitTag},                   // no value unit
        {0x3001, 5, kTokPcdata},         // invalid top nibble
    };
    for (const Units& tail : tails) {
        WriteBytes(Path("t.mbf"), Join({good, tail}));
        RecordingSink sink;
        RecordingFrame frame;
        TokenPump* pump = nullptr;
        EXPECT_EQ(ReadFile(Path("t.mbf"), sink, &pump, &frame), 1);
        // Counted as an error, so the model is not taken for the whole file (the caller then
        // forgets its path: a save asks where to).
        EXPECT_EQ(pump->ErrorCount(), 1);
        EXPECT_EQ(frame.shown, std::vector<std::string>{"I/O Error reading from " + Path("t.mbf")});
        delete pump;
        Units expected = good;
        // Only the second tail is a complete token, and its last unit 0 tells it from the
        // unterminated title. Its 4 units are expected with the 6 of good and two end tokens, 12
        // in all; the other tails are dropped whole, which leaves 8.
        if (tail[0] == kTokTitle && tail.back() == 0) expected = Join({good, tail});
        expected.push_back(kTokEnd); // from the source's end
        expected.push_back(kTokEnd); // sent to end the sink
        EXPECT_EQ(sink.units, expected);
    }
}

// A terminated payload is measured to its 0 unit, whatever the length (the scan takes units in
// fours); the units after it are not counted.
TEST_F(Pump, TerminatedPayloadsAreMeasuredToTheirZeroUnit) {
    // Lengths 0 to 9 put the 0 unit at each place within a group of four, in the first two groups
    // and at the start of a third.
    for (size_t length = 0; length <= 9; ++length) {
        // The four units after the terminator are not 0, so a scan that missed the right 0 unit
        // would find no other one to stop at.
        Units stream = Join({Named(kTokTitle, std::string(length, 'n')), {'x', 'x', 'x', 'x'}});
        TokenEvent e;
        // The return value is the number of units taken: the code, the text and its 0 unit. A text
        // of 5 gives 7, while UnitCount below still gives 5.
        ASSERT_EQ(DecodeToken(stream.data(), stream.size(), e), static_cast<long>(length + 2));
        EXPECT_EQ(e.UnitCount(), length);
    }
}

TEST_F(Pump, TokensLongerThanTheReadBufferArriveWhole) {
    // 20000 units still fit the 16-bit count unit, yet exceed the 4096 that ReadFile gives its
    // source as the buffer size. The payload therefore cannot arrive in a single fill.
    Units text(20000, 'x');
    Units stream = Join({Named(kTokRootName, "d"), {kTokCommentText, 20000}, text, {kTokEnd}});
    WriteBytes(Path("l.mbf"), stream);
    RecordingSink sink;
    ASSERT_EQ(ReadFile(Path("l.mbf"), sink), 1);
    EXPECT_EQ(sink.units, Join({stream, {kTokEnd}}));
}

TEST_F(Pump, ProgressIsShownWhenTheSourceKnowsItsSize) {
    Units stream = Named(kTokRootName, "doc");
    for (int i = 0; i < 3000; ++i)
        stream.push_back(kTokPcdata);
    stream.push_back(kTokEnd);
    WriteBytes(Path("p.mbf"), stream);
    RecordingSink sink;
    RecordingFrame frame;
    ASSERT_EQ(ReadFile(Path("p.mbf"), sink, nullptr, &frame), 1);
    EXPECT_EQ(frame.begun, 1);
    EXPECT_EQ(frame.ended, 1);
    // The frame keeps only the latest step, so this checks that progress ended at 100 and did not
    // stop short of it.
    EXPECT_EQ(frame.last, 100);

    MemoryTokenSource empty;
    // -1 says that the source cannot tell how far it is. The run below then succeeds without ever
    // opening the progress display.
    EXPECT_EQ(empty.Progress(100), -1);
    RecordingFrame none;
    PumpStateFactory engine(nullptr);
    TokenPump pump(&engine, &empty, &sink, nullptr, nullptr);
    EXPECT_EQ(pump.Run(&none), 1);
    EXPECT_EQ(none.begun, 0);
}

TEST_F(Pump, MemorySinkGrowsThenDropsEverythingBeyondItsLimit) {
    MemoryTokenSink sink;
    Units text(1000, 'y');
    TokenEvent e;
    for (int i = 0; i < 20; ++i) {
        // The event is filled anew in each round because Put consumes it. Its data points into
        // text, which has to stay alive and unmoved while the sink reads it.
        e.code = kTokCommentText;
        e.form = kFormCounted;
        e.data = reinterpret_cast<uintptr_t>(text.data());
        e.count = text.size();
        ASSERT_EQ(sink.Put(e), 1);
        EXPECT_EQ(e.code, 0) << "the sink consumes the event";
    }
    // Each token takes 1002 units: the code, the count and 1000 units of text. Twenty of them make
    // 20040, which is still within the limit.
    EXPECT_EQ(sink.UnitCount(), 20u * 1002);
    // count goes in as the room available and comes out as the number of units needed. Since 10 is
    // less than 20040, nothing is copied and the null destination is not written to.
    size_t count = 10;
    sink.CopyUnits(nullptr, &count);
    EXPECT_EQ(count, 20u * 1002) << "too small: only the count";
    for (int i = 0; i < 20; ++i) {
        e.code = kTokCommentText;
        e.form = kFormCounted;
        e.data = reinterpret_cast<uintptr_t>(text.data());
        e.count = text.size();
        // The result is not checked here, as the limit is reached somewhere between 20040 and
        // 40080 units. Afterwards the sink holds nothing at all instead of a stream cut off in the
        // middle.
        sink.Put(e);
    }
    EXPECT_TRUE(sink.Overflowed());
    EXPECT_EQ(sink.UnitCount(), 0u);
}

// An engine that plays a script of actions and records what the pump left in the event.
class ScriptedEngine : public ParseEngine {
  public:
    // One step of the script. Without a code the event carries the action itself; with a code it
    // becomes a token addressed to the sink.
    struct Move {
        uint16_t action;
        uint16_t code = 0;
        std::string text;
    };
    explicit ScriptedEngine(std::vector<Move> script) : script_(std::move(script)) {}
    void Close(TokenEvent* state) override { delete state; }
    TokenEvent* Open() override { return new TokenEvent; }
    // Notes the code the pump left in the event before changing anything, then plays the next
    // move. Once the script is used up it returns kActDone and leaves the event as it is.
    uint16_t Step(TokenEvent* state) override {
        seen.push_back(state->code);
        // On a hand-over the pump passes the opened endpoint as a pointer in the count field.
        if (state->code == kActHandOver) handedOver.push_back(reinterpret_cast<TokenEndpoint*>(state->count));
        if (next_ >= script_.size()) return kActDone;
        const auto& s = script_[next_++];
        // Consume has to come first: it clears the event, and would wipe the fields that are
        // filled in below.
        state->Consume();
        state->code = s.action;
        // The text is kept in a member because the event only points to it. The pointer has to
        // hold after Step returns and is good until the next move replaces the units.
        units_ = Units(s.text.begin(), s.text.end());
        units_.push_back(0);
        state->data = reinterpret_cast<uintptr_t>(units_.data());
        state->form = kFormTerminated;
        if (s.action == kActOpenInput) {
            state->count = 4;
            state->description = nullptr;
        }
        // The count leaves out the terminating 0, so the text "ab" announces 2 units.
        if (s.action == kActAhead) state->count = s.text.size();
        if (s.code) { // a token for the sink
            state->code = s.code;
            state->target = sink;
        }
        return s.action;
    }
    std::vector<uint16_t> seen;
    std::vector<TokenEndpoint*> handedOver;
    // Has to be set before the run if the script contains tokens, since it becomes their target.
    TokenSink* sink = nullptr;

  private:
    std::vector<Move> script_;
    size_t next_ = 0;
    Units units_;
};

TEST_F(Pump, ScriptedEngineRunsCountAndFail) {
    struct Case {
        const char* name;
        std::vector<ScriptedEngine::Move> script;
        // result is what Run returns, and it is separate from errors. The error "bad" gives 0 when
        // it comes before the reference and 1 when it comes after it, though one error is counted
        // both times.
        int result, errors, warnings;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"warnings only succeed",
         {{kTokWarning, 0, "careful"}, {kTokMessage, 0, "note"}},
         1,
         0,
         1,
         {"careful", "note"}},
        {"an error before any token fails",
         {{kTokError, 0, "bad"}, {kTokReference, kTokReference, "a"}},
         0,
         1,
         0,
         {"bad"}},
        {"an error after a token does not fail",
         {{kTokReference, kTokReference, "a"}, {kTokError, 0, "bad"}},
         1,
         1,
         0,
         {"bad"}},
        {"8205 counts but never fails", {{kTokError2, 0, "soft"}}, 1, 1, 0, {"soft"}},
        {"an input without entity manager",
         {{kActOpenInput, 0, ""}},
         1,
         1,
         0,
         {"Cannot resolve Insertion: (dtd)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine keeps its place in the script, so each case needs a new one. The source can
        // be a bare TokenSource because the engine takes its moves from the script and never reads
        // input.
        ScriptedEngine engine(c.script);
        RecordingSink sink;
        engine.sink = &sink;
        TokenSource source;
        RecordingFrame frame;
        TokenPump pump(&engine, &source, &sink, nullptr, nullptr);
        EXPECT_EQ(pump.Run(&frame), c.result);
        EXPECT_EQ(pump.ErrorCount(), c.errors);
        EXPECT_EQ(pump.WarningCount(), c.warnings);
        EXPECT_EQ(frame.shown, c.messages);
    }
}

// What the engine says it delivers next reaches the sink's lookahead, if it has one, and is
// otherwise passed over; either way the tokens that follow arrive as usual.
TEST_F(Pump, UnitsAheadGoToTheSinksLookaheadOnly) {
    class AheadSink : public RecordingSink, public TokenLookahead {
      public:
        TokenLookahead* Lookahead() override { return this; }
        // The units are copied into a string at once, since they lie in the engine's buffer, which
        // the next move overwrites.
        void Ahead(const uint16_t* units, size_t count) override { told.emplace_back(units, units + count); }
        std::vector<std::string> told;
    };
    std::vector<ScriptedEngine::Move> script = {
        {kActAhead, 0, "ab"}, {kTokReference, kTokReference, "a"}, {kActAhead, 0, "c"}};
    AheadSink ahead;
    RecordingSink plain;
    // The cast gives both list elements the same pointer type; without it the compiler could not
    // deduce the type of the braced list.
    for (RecordingSink* sink : {static_cast<RecordingSink*>(&ahead), &plain}) {
        ScriptedEngine engine(script);
        engine.sink = sink;
        TokenSource source;
        TokenPump pump(&engine, &source, sink, nullptr, nullptr);
        EXPECT_EQ(pump.Run(nullptr), 1);
        EXPECT_EQ(pump.ErrorCount(), 0);
        // Both sinks receive the reference alone. The units announced ahead are never turned into
        // tokens, not even for the sink without a lookahead.
        EXPECT_EQ(sink->units, (Units{kTokReference, 'a', 0}));
        // The engine finds the event taken after each.
        EXPECT_EQ(engine.seen, (std::vector<uint16_t>{kActStart, 0, 0, 0}));
    }
    EXPECT_EQ(ahead.told, (std::vector<std::string>{"ab", "c"}));
}

TEST_F(Pump, FailedInputsAreStoodInForAndAnswerTheEnd) {
    ScriptedEngine engine({{kActOpenInput, 0, ""}});
    RecordingSink sink;
    TokenSource source;
    TokenPump pump(&engine, &source, &sink, nullptr, nullptr);
    // No entity manager is given, so the input cannot be opened. The run counts that as an error
    // but still succeeds, because the engine is handed a substitute to go on with.
    EXPECT_EQ(pump.Run(nullptr), 1);
    // The stand-in the pump hands over answers every read with the end token.
    ASSERT_EQ(engine.handedOver.size(), 1u);
    ASSERT_NE(engine.handedOver[0], nullptr);
    TokenEvent e;
    e.code = kActRead;
    // The event's code tells the source what is wanted. The endpoint may be cast to a source
    // because the script asked for an input.
    static_cast<TokenSource*>(engine.handedOver[0])->Next(e);
    EXPECT_EQ(e.code, kTokEnd);
}

} // namespace
