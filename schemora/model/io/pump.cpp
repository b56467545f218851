/*
 * Moves tokens from a source to a sink by passing one TokenEvent around: an engine's Step looks at
 * the event and names the next action, and TokenPump::Run has it carried out, with the answer left
 * in the same event for the next Step. A set target means a token to deliver; without one, the
 * returned action goes to Read or Handle. Whoever has dealt with the event calls Consume, and the
 * zero code makes the built-in engine ask for the next token. The two main ends stay the caller's,
 * while endpoints made for entities are deleted on close or finish.
 */
#include "io/pump.h"

#include "io/bindings.h"

#include "syntax.h"
#include "text/xformat.h"

#include <new>

namespace {

MainFramePort* g_mainFrame = nullptr;

constexpr const char* kUnknownEntity = "Unknown Entity";

} // namespace

void SetMainFrame(MainFramePort* frame) {
    g_mainFrame = frame;
}

MainFramePort* MainFrame() {
    return g_mainFrame;
}

// --- base ends ----------------------------------------------------------------------------------

int TokenEndpoint::GetPath(XString& text) {
    text.Clear();
    text.Compact();
    return 0;
}

int TokenSource::Next(TokenEvent& event) {
    if (event.code == kActRead) {
        event.code = kTokEnd;
        event.form = kFormBare;
        // The asker leaves the target in count, the same convention as in TakeToken; 0 there gives
        // an end token without a target.
        event.target = reinterpret_cast<TokenEndpoint*>(event.count);
    } else if (event.code == kActWrite) {
        event.code = kActNotWritable;
        event.form = kFormCounted;
        event.data = 0;
        event.count = 1;
    } else {
        event.Consume();
    }
    return 1;
}

int TokenSink::Put(TokenEvent& event) {
    event.Consume();
    return 1;
}

// --- the copying engine -------------------------------------------------------------------------

TokenEvent* PumpStateFactory::Open() {
    auto* state = new (std::nothrow) TokenEvent;
    if (!state) return nullptr;
    state->syntax = syntax_;
    state->builtIn = 1;
    // Going back to kIdle without ends lets the same engine object serve another run.
    phase_ = kIdle;
    source_ = nullptr;
    sink_ = nullptr;
    return state;
}

// Goes through the phases in order: take input, take output, read up to an end or error token,
// close the source, finish the sink. While the ends are being taken, a code other than the
// expected one leaves the switch and ends the run at once, without a close or finish.
uint16_t PumpStateFactory::Step(TokenEvent* state) {
    TokenEvent& e = *state;
    switch (phase_) {
    case kIdle:
        if (e.code != kActStart) break;
        phase_ = kWantInput;
        return kActTakeInput;
    case kWantInput:
        if (e.code != kActHandOver) break;
        // The pump stored a TokenEndpoint address; reading it back as a TokenSource relies on that
        // single base lying at the start of the object.
        source_ = reinterpret_cast<TokenSource*>(e.count);
        phase_ = kWantOutput;
        return kActTakeOutput;
    case kWantOutput:
        if (e.code != kActHandOver) break;
        sink_ = reinterpret_cast<TokenSink*>(e.count);
        phase_ = kReading;
        e.Consume();
        e.code = kActRead;
        e.data = reinterpret_cast<uintptr_t>(source_);
        return kActRead;
    case kReading:
        // Whatever the source delivered is a token, even a code that looks like an action.
        if (e.code == kTokError) {
            // Without a target the error goes to Handle, which counts it, and not to the sink. The
            // first read can set a target, because count then still holds the sink's address from
            // the hand-over.
            e.target = nullptr;
            phase_ = kClosing;
            return kTokError;
        }
        // A code still set is a token to pass on. After the sink has taken it, or after a failed
        // read, the code is 0 and the next read is asked for.
        if (e.code != 0) {
            uint16_t code = e.code;
            if (code == kTokEnd) phase_ = kClosing;
            e.target = sink_;
            return code;
        }
        e.Consume();
        e.code = kActRead;
        e.data = reinterpret_cast<uintptr_t>(source_);
        e.count = 0;
        return kActRead;
    case kClosing:
        phase_ = kEnding;
        e.Consume();
        e.code = kActClose;
        e.data = reinterpret_cast<uintptr_t>(source_);
        return kActClose;
    case kEnding:
        phase_ = kFinished;
        e.Consume();
        e.code = kActFinish;
        e.data = reinterpret_cast<uintptr_t>(sink_);
        return kActFinish;
    case kFinished:
        break;
    }
    // Clears the target as well: with one left, Run would deliver the event and never look at
    // kActDone.
    e.Consume();
    e.code = kActDone;
    phase_ = kFinished;
    return kActDone;
}

// --- the pump -----------------------------------------------------------------------------------

TokenPump::TokenPump(ParseEngine* engine, TokenSource* source, TokenSink* sink,
                     EntityManagerBinding* entityManager, const SyntaxServices* syntax)
    : source_(source), sink_(sink), entityManager_(entityManager), engine_(engine), syntax_(syntax) {}

TokenPump::~TokenPump() {
    messages_.DeleteAll();
}

bool TokenPump::IsOwn(const TokenEndpoint* object) const {
    return object == source_ || object == sink_ || object == &plainSource_ || object == &plainSink_;
}

void TokenPump::Report(const XString& message, bool error) {
    if (frame_) frame_->ShowMessage(message, 1);
    if (auto* copy = new (std::nothrow) XString(message)) {
        if (!messages_.Append(copy)) delete copy;
    }
    // Counted even when there was no memory for the kept copy. TakeMessage passes false, since
    // Handle has already counted its token.
    if (error) ++errors_;
}

void TokenPump::ReportIo(unsigned stringId, TokenEndpoint* object) {
    AppString message(stringId);
    XString path;
    if (object) object->GetPath(path);
    if (path.Length() == 0) path = AppString(kUnknownEntity);
    message.Append(path);
    Report(message, true);
}

void TokenPump::TakeMessage(TokenEvent& state) {
    XString message;
    // The text has to be taken before Consume, which clears the form and code that tell how long
    // it is.
    TokenText(syntax_, state, message);
    Report(message, false);
    state.Consume();
}

void TokenPump::Deliver(TokenEvent& state) {
    TokenEndpoint* target = state.target;
    TokenSink* sink = target ? target->AsSink() : nullptr;
    if (sink && sink->Put(state)) {
        // Decides in Handle whether a later error token still fails the run.
        delivered_ = true;
        return;
    }
    ReportIo(kStrWriteError, target);
    // A refused token is dropped, or the engine would offer it again.
    state.Consume();
}

void TokenPump::OpenEntity(TokenEvent& state, bool output) {
    uint16_t kind = static_cast<uint16_t>(state.count);
    XString description;
    if (state.description && state.description[0]) {
        description.AssignText(nullptr, state.description);
    } else {
        description = AppString(kind == 4 ? kStrDtdName : kStrUnknownName);
    }
    TokenEndpoint* object = nullptr;
    if (entityManager_) {
        if (output)
            object = entityManager_->CreateOutput(kind, state.argumentA, state.argumentB);
        else
            object = entityManager_->CreateInput(kind, state.argumentA, state.argumentB);
    }
    // The engine gets an endpoint in any case: the plain source answers a read with the end token,
    // the plain sink drops what it is given. The error is counted and the run goes on.
    if (!object) {
        AppString message(kStrCannotResolve);
        TextSubstitution substitution;
        message.Substitute(substitution.Bind("%s", description));
        Report(message, true);
        object = output ? static_cast<TokenEndpoint*>(&plainSink_) : &plainSource_;
    }
    state.code = kActHandOver;
    state.form = kFormObject;
    state.count = reinterpret_cast<uintptr_t>(object);
    // The description stays valid through the engine's next step.
    descriptionUnits_.assign(description.Data(), description.Data() + description.Length());
    descriptionUnits_.push_back(0);
    state.description = descriptionUnits_.data();
}

void TokenPump::Read(TokenEvent& state) {
    auto* object = reinterpret_cast<TokenEndpoint*>(state.data);
    TokenSource* source = object ? object->AsSource() : nullptr;
    if (source && source == source_ && showing_) {
        // Lets the display catch up before the target moves. With 3 shown and a target of 10,
        // shown_ becomes 9; if the source still reports 10, the next due step in Run draws 10 and
        // the values between are skipped.
        if (shown_ < progressTarget_ - 1) shown_ = progressTarget_ - 1;
        int progress = source_->Progress(100);
        if (progress >= 0) progressTarget_ = progress;
    }
    if (!source || !source->Next(state)) {
        ReportIo(kStrReadError, object);
        state.Consume();
    }
}

void TokenPump::Handle(uint16_t action, TokenEvent& state) {
    // An endpoint only for the actions that name one; for a message token the same word is the
    // address of its units.
    auto* object = reinterpret_cast<TokenEndpoint*>(state.data);
    switch (action) {
    case kActTakeInput:
        // An engine may ask for the input again after closing it, and then has to read from the
        // start.
        if (sourceClosed_ && source_) source_->Rewind();
        sourceClosed_ = false;
        state.code = kActHandOver;
        state.form = kFormObject;
        state.count = reinterpret_cast<uintptr_t>(static_cast<TokenEndpoint*>(source_));
        state.description = nullptr;
        break;
    case kActTakeOutput:
        state.code = kActHandOver;
        state.form = kFormObject;
        state.count = reinterpret_cast<uintptr_t>(static_cast<TokenEndpoint*>(sink_));
        break;
    case kActOpenInput:
        OpenEntity(state, false);
        break;
    case kActOpenOutput:
        OpenEntity(state, true);
        break;
    case kActWrite: {
        TokenSink* sink = object ? object->AsSink() : nullptr;
        if (!sink || !sink->Put(state)) {
            ReportIo(kStrWriteError, object);
            state.Consume();
        }
        break;
    }
    case kActRead:
        Read(state);
        break;
    case kActClose:
        // The main source is only marked as closed, so that it can be handed over again.
        if (object == source_) {
            sourceClosed_ = true;
        } else if (object && !IsOwn(object)) {
            delete object;
        }
        state.Consume();
        break;
    case kActAhead:
        if (lookahead_ && state.data) lookahead_->Ahead(state.Units(), state.count);
        state.Consume();
        break;
    case kActFinish: {
        TokenSink* sink = object ? object->AsSink() : nullptr;
        if (sink) {
            // A separate event, so the sink gets an end token whatever the state holds. With the
            // built-in engine it follows the stream's own end token, or is the only one after an
            // error token.
            TokenEvent end;
            end.code = kTokEnd;
            end.target = sink;
            if (!sink->Put(end)) ReportIo(kStrWriteError, object);
        }
        if (object && !IsOwn(object)) delete object;
        state.Consume();
        break;
    }
    case kTokError:
        fatalReported_ = true;
        // An error token fails the run only if nothing was delivered before it; once set, the
        // failure stays. The loop itself goes on until the engine says it is done.
        failed_ = failed_ || !delivered_;
        ++errors_;
        TakeMessage(state);
        break;
    case kTokError2:
        ++errors_;
        TakeMessage(state);
        break;
    case kTokWarning:
        ++warnings_;
        TakeMessage(state);
        break;
    case kTokMessage:
    case kTokMessage2:
        TakeMessage(state);
        break;
    default:
        state.Consume();
        break;
    }
}

int TokenPump::Run(MainFramePort* frame) {
    messages_.DeleteAll();
    errors_ = 0;
    warnings_ = 0;
    frame_ = frame;
    sourceClosed_ = false;
    delivered_ = false;
    failed_ = false;
    fatalReported_ = false;
    showing_ = false;
    shown_ = 0;
    progressTarget_ = 0;
    TokenEvent* state = engine_ ? engine_->Open() : nullptr;
    if (!state) return 0;
    // The sink may hear of what the source reads ahead and the engine delivers next, for the
    // length of the run.
    lookahead_ = sink_ ? sink_->Lookahead() : nullptr;
    // Set before the first step, so that the first units read ahead are announced too, and taken
    // back after the loop.
    if (lookahead_ && source_) source_->Anticipate(lookahead_);
    if (progressFlag_ && frame_ && source_) {
        int progress = source_->Progress(100);
        // A source that cannot tell its progress gives -1; then no progress is begun, stepped or
        // ended.
        if (progress >= 0) {
            shown_ = progressTarget_ = progress;
            showing_ = true;
            frame_->BeginProgress();
        }
    }
    state->code = kActStart;
    for (unsigned steps = 1;; ++steps) {
        uint16_t action = engine_->Step(state);
        // The built-in engine needs two steps a token, one to read and one to deliver, so the
        // display moves at most once in about 25 tokens.
        if (showing_ && steps % 50 == 0 && shown_ < progressTarget_) {
            ++shown_;
            frame_->StepProgress(shown_, 100, errors_ || warnings_);
        }
        if (state->target) {
            Deliver(*state);
            continue;
        }
        if (action == kActDone) break;
        if (action == kActRead)
            Read(*state);
        else
            Handle(action, *state);
    }
    if (showing_) {
        // Fills the display up to 100, except after an error token, where it stays at the point
        // reached.
        while (!fatalReported_ && shown_ < 100)
            frame_->StepProgress(++shown_, 100, errors_ || warnings_);
    }
    engine_->Close(state);
    if (lookahead_ && source_) source_->Anticipate(nullptr);
    lookahead_ = nullptr;
    if (showing_) frame_->EndProgress();
    frame_ = nullptr;
    // Read, write and resolve errors do not give 0 here; callers find them through ErrorCount and
    // Messages.
    return failed_ ? 0 : 1;
}
