// parsecore: the parse engine that the program's token pump drives. It reads the DTD handed
// over as input (runs of text from the entity manager), asks for the SGML declaration that the
// catalogs name, parses the DTD under the concrete syntax in force (the environment's, as the
// declaration changes it) a run at a time, asks the pump for every external entity it meets and
// hands the declarations of each run to the output as tokens before it reads the next, so that
// the reading (which the progress follows) keeps pace with the work. An input that already is a token stream
// (a model being exported) is copied to the output unchanged.
#include "cp1252.h"
#include "dtdparser.h"
#include "entmgr.h"
#include "envbroker.h"
#include "io/kvqapi.h"

#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

// What the parser writes is handed over in pieces of about this many units: an entity of many
// declarations is not held whole first.
constexpr size_t kFlushUnits = 16384;

enum Phase {
    kStart,
    kWantInput,
    kWantOutput,
    kReadMain,
    kWantDeclaration,
    kReadDeclaration,
    kCopy,
    kParse,
    kDeliver,
    kFlushing, // declarations handed over in the middle of a run: then parsed on
    kReadMore,
    kTakeMore,
    kWantEntity,
    kReadEntity,
    kEmit,
    kEnding,
    kFinished
};

struct ParseState {
    TokenEvent event; // first: the program sees only this
    Phase phase = kStart;
    TokenEndpoint* input = nullptr;
    TokenEndpoint* output = nullptr;
    TokenEndpoint* entityInput = nullptr;
    DtdSyntax syntax;
    std::u16string text; // widened as it is read
    std::string declaration;
    std::string file;
    std::string entityFile;
    std::unique_ptr<DtdParser> parser;
    size_t emitted = 0;
    size_t announced = 0;   // how much of the output the pump has been told of ahead
    bool mainEnded = false; // the whole of the main input has been read
    // The request of the entity asked for, and the units of its name.
    KvqEntityRequest request{};
    DtdParser::External needed;
    std::u16string description;
    std::u16string error;
};

ParseState* StateOf(TokenEvent* event) {
    return reinterpret_cast<ParseState*>(event);
}

constexpr const char* kSyntaxService = "+//Quorvex//ENVPTR Default 1.0 Concrete Syntax in Context//EN";

// The environment's name-case settings; the reference concrete syntax without an environment.
void TakeEnvironmentSyntax(EnvObject* environment, DtdSyntax& syntax) {
    if (!environment || !environment->handler) return;
    EnvObject* service = nullptr;
    EnvWord args[] = {reinterpret_cast<EnvWord>(&service), reinterpret_cast<EnvWord>(kSyntaxService), 0};
    if (!environment->handler(environment, ENV_REQUEST, args) || !service) return;
    if (auto* pointer = static_cast<EnvSyntaxPointer*>(EnvPayload(service)); pointer->syntax) {
        syntax.foldGeneral = pointer->syntax->substituteGeneral != 0;
        syntax.foldEntity = pointer->syntax->substituteEntity != 0;
    }
    // Our reference: the last one disposes of the object through its owner.
    if (service->count > 1) {
        --service->count;
    } else if (service->count == 1) {
        service->count = 0;
        if (service->owner && service->owner->handler) {
            EnvWord notice[] = {reinterpret_cast<EnvWord>(service)};
            service->owner->handler(service->owner, ENV_REQUEST, notice);
        }
    }
}

uint16_t Ask(TokenEvent& e, uint16_t action, TokenEndpoint* object) {
    e.Consume();
    e.code = action;
    e.data = reinterpret_cast<uintptr_t>(object);
    e.count = 0;
    return action;
}

void AppendRun(const TokenEvent& e, std::string& text) {
    const uint16_t* units = e.Units();
    size_t count = e.UnitCount(), at = text.size();
    text.resize(at + count);
    for (size_t i = 0; i < count; ++i)
        text[at + i] = static_cast<char>(units[i]);
}

// The entity manager's runs hold the file's bytes one to a unit: widened as code page 1252, of
// whose bytes only 0x80-0x9F are not their own unit. Most runs have none of them (and nothing
// beyond a byte, of which the low byte counts), and are taken as they are.
void AppendRun(const TokenEvent& e, std::u16string& text) {
    const uint16_t* bytes = e.Units();
    size_t count = e.UnitCount(), at = text.size();
    if (AnyUnitAt(bytes, count, [](const uint16_t* b) { return *b > 0xFF || uint16_t(*b - 0x80) < 0x20; })) {
        text.resize(at + count);
        char16_t* to = text.data() + at;
        for (size_t i = 0; i < count; ++i)
            to[i] = static_cast<char16_t>(Cp1252Unit(static_cast<unsigned char>(bytes[i])));
        return;
    }
    // Appended as they are: not zeroed first.
    text.append(reinterpret_cast<const char16_t*>(bytes), count);
}

// An external entity's text comes a run at a time, one unit a byte, and is parsed whole: its room
// is made once at the file's size, where the path names one, instead of growing (into fresh
// memory) run by run. (The DTD itself is parsed as it comes and keeps only a run or so.)
void RoomForFile(const std::string& path, std::u16string& text) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 30))
        text.reserve(text.size() + static_cast<size_t>(st.st_size));
}

std::string RunText(const TokenEvent& e) {
    std::string text;
    AppendRun(e, text);
    return text;
}

// The next token the parser has written and the output has not had; 0 when there is none.
uint16_t DeliverNext(ParseState& s) {
    TokenEvent& e = s.event;
    const DtdParser::Units& out = s.parser->Output();
    e.Consume();
    // What is written is told to the pump first, so that the output (a model builder) can ask
    // for the definitions a run names together instead of missing the cache on each in turn.
    if (out.size() > s.announced) {
        e.code = kActAhead;
        e.data = reinterpret_cast<uintptr_t>(out.data() + s.announced);
        e.count = out.size() - s.announced;
        s.announced = out.size();
        return kActAhead;
    }
    long used = s.emitted < out.size() ? DecodeToken(out.data() + s.emitted, out.size() - s.emitted, e) : 0;
    if (used <= 0) {
        if (s.emitted == out.size()) {
            s.parser->DropOutput();
            s.emitted = 0;
            s.announced = 0;
        }
        return 0;
    }
    s.emitted += static_cast<size_t>(used);
    // Errors the parse went on after are the pump's to report, not the output's.
    e.target = e.code == kTokError2 || e.code == kTokWarning ? nullptr : s.output;
    return e.code;
}

uint16_t Parse(ParseState& s) {
    TokenEvent& e = s.event;
    switch (s.parser->Parse()) {
    case DtdParser::kDone:
        s.phase = kEmit;
        e.Consume();
        return 0;
    case DtdParser::kMore:
        s.phase = kDeliver;
        e.Consume();
        return 0;
    case DtdParser::kFlush:
        s.phase = kFlushing;
        e.Consume();
        return 0;
    case DtdParser::kNeed: {
        s.needed = s.parser->Needed();
        s.request.name = s.needed.name.c_str();
        s.request.publicId = s.needed.publicId.empty() ? nullptr : s.needed.publicId.c_str();
        s.request.systemId = s.needed.systemId.empty() ? nullptr : s.needed.systemId.c_str();
        s.request.base = s.needed.base.c_str();
        s.description.assign(s.needed.name.begin(), s.needed.name.end());
        s.phase = kWantEntity;
        e.Consume();
        e.code = kActOpenInput;
        e.count = kEntityKindExternal;
        e.description = reinterpret_cast<const uint16_t*>(s.description.c_str());
        e.argumentA = reinterpret_cast<uintptr_t>(&s.request);
        e.argumentB = 0;
        return kActOpenInput;
    }
    case DtdParser::kError:
        break;
    }
    // An error before anything was delivered: the run fails and no partial model is built.
    const std::string& message = s.parser->Error();
    s.error.clear();
    for (unsigned char byte : message) // code page 1252 bytes, one unit each
        s.error += static_cast<char16_t>(byte);
    s.phase = kEnding;
    e.Consume();
    e.code = kTokError;
    e.form = kFormTerminated;
    e.data = reinterpret_cast<uintptr_t>(s.error.c_str());
    return kTokError;
}

// A token stream copied through.
uint16_t CopyThrough(ParseState& s) {
    TokenEvent& e = s.event;
    if (e.code == 0) return Ask(e, kActRead, s.input);
    if (e.code == kTokEnd) s.phase = kEnding;
    e.target = s.output;
    return e.code;
}

__attribute__((noinline)) uint16_t Step(ParseState& s) {
    TokenEvent& e = s.event;
    for (;;) {
        switch (s.phase) {
        case kStart:
            s.phase = kWantInput;
            return kActTakeInput;
        case kWantInput:
            if (e.code != kActHandOver) return Ask(e, kActDone, nullptr);
            s.input = reinterpret_cast<TokenEndpoint*>(e.count);
            s.phase = kWantOutput;
            return kActTakeOutput;
        case kWantOutput:
            if (e.code != kActHandOver) return Ask(e, kActDone, nullptr);
            s.output = reinterpret_cast<TokenEndpoint*>(e.count);
            s.file = "(dtd)";
            s.phase = kReadMain;
            return Ask(e, kActRead, s.input);
        case kReadMain:
            if (e.code == kTokEntityPath) {
                s.file = RunText(e);
                return Ask(e, kActRead, s.input);
            }
            if (e.code == kTokEntityTextRun) { // the first run: the rest follows the parse
                AppendRun(e, s.text);
                s.phase = kWantDeclaration;
                continue;
            }
            if (e.code == kTokEnd || e.code == 0) {
                s.mainEnded = true;
                s.phase = kWantDeclaration;
                return Ask(e, kActClose, s.input);
            }
            // A token stream: copied through.
            s.phase = kCopy;
            continue;
        case kCopy:
            return CopyThrough(s);
        case kWantDeclaration:
            if (e.code == kActHandOver) {
                s.entityInput = reinterpret_cast<TokenEndpoint*>(e.count);
                s.phase = kReadDeclaration;
                return Ask(e, kActRead, s.entityInput);
            }
            s.description = u"#SGMLDECL";
            s.request = KvqEntityRequest{"#SGMLDECL", nullptr, s.file.c_str(), s.file.c_str()};
            e.Consume();
            e.code = kActOpenInput;
            e.count = kEntityKindDeclaration;
            e.description = reinterpret_cast<const uint16_t*>(s.description.c_str());
            e.argumentA = reinterpret_cast<uintptr_t>(&s.request);
            e.argumentB = 0;
            return kActOpenInput;
        case kReadDeclaration:
            if (e.code == kTokEntityTextRun) {
                AppendRun(e, s.declaration);
                return Ask(e, kActRead, s.entityInput);
            }
            if (e.code == kTokEntityPath) return Ask(e, kActRead, s.entityInput);
            // The end, or none to be had (the pump has said why): the syntax as it stands.
            s.syntax.Apply(s.declaration);
            s.parser = std::make_unique<DtdParser>(std::move(s.text), s.file, s.syntax, s.mainEnded);
            s.parser->FlushAfter(kFlushUnits);
            s.phase = kParse;
            return Ask(e, kActClose, s.entityInput);
        case kParse: {
            uint16_t action = Parse(s);
            if (action) return action;
            continue;
        }
        case kDeliver:
            if (uint16_t code = DeliverNext(s)) return code;
            s.phase = kReadMore;
            continue;
        case kFlushing:
            if (uint16_t code = DeliverNext(s)) return code;
            s.phase = kParse;
            continue;
        case kReadMore:
            s.phase = kTakeMore;
            return Ask(e, kActRead, s.input);
        case kTakeMore:
            if (e.code == kTokEntityTextRun) {
                s.text.clear();
                AppendRun(e, s.text);
                s.parser->Append(s.text);
                s.phase = kParse;
                continue;
            }
            if (e.code == kTokEntityPath) return Ask(e, kActRead, s.input);
            // The end, or a read that failed (the pump has said why): the text as it stands.
            s.parser->Finish();
            s.phase = kParse;
            return Ask(e, kActClose, s.input);
        case kWantEntity:
            if (e.code != kActHandOver) return Ask(e, kActDone, nullptr);
            s.entityInput = reinterpret_cast<TokenEndpoint*>(e.count);
            s.text.clear();
            s.entityFile = s.needed.systemId.empty() ? s.needed.name : s.needed.systemId;
            s.phase = kReadEntity;
            return Ask(e, kActRead, s.entityInput);
        case kReadEntity:
            if (e.code == kTokEntityPath) {
                s.entityFile = RunText(e);
                RoomForFile(s.entityFile, s.text);
                return Ask(e, kActRead, s.entityInput);
            }
            if (e.code == kTokEntityTextRun) {
                AppendRun(e, s.text);
                return Ask(e, kActRead, s.entityInput);
            }
            // The end, or a read that failed (the pump has said why): the parser reports the
            // reference that could not be read.
            if (e.code == kTokEnd)
                s.parser->Provide(&s.text, s.entityFile);
            else
                s.parser->Provide(nullptr, std::string());
            s.phase = kParse;
            return Ask(e, kActClose, s.entityInput);
        case kEmit:
            if (uint16_t code = DeliverNext(s)) return code;
            e.code = kTokEnd;
            e.form = kFormBare;
            s.phase = kEnding;
            e.target = s.output;
            return e.code;
        case kEnding:
            s.phase = kFinished;
            return Ask(e, kActFinish, s.output);
        case kFinished:
            return Ask(e, kActDone, nullptr);
        }
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) TokenEvent* kvqOpen(void* environment) {
    auto* state = new (std::nothrow) ParseState;
    if (state) TakeEnvironmentSyntax(static_cast<EnvObject*>(environment), state->syntax);
    return state ? &state->event : nullptr;
}

__attribute__((visibility("default"))) uint16_t kvqParse(TokenEvent* state) {
    if (!state) return kActDone;
    ParseState& s = *StateOf(state);
    // The phases met once a token are kept apart from the other steps, whose frame they would
    // otherwise set up for every token. (A delivery that finds no token is looked for again
    // there, to no effect, before the phase moves on.)
    if (s.phase == kCopy) return CopyThrough(s);
    if (s.phase == kDeliver || s.phase == kFlushing || s.phase == kEmit)
        if (uint16_t code = DeliverNext(s)) return code;
    return Step(s);
}

__attribute__((visibility("default"))) void kvqClose(TokenEvent* state) {
    delete StateOf(state);
}
}
