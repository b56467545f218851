// parsecore: the parse engine that the program's token pump drives. It reads the DTD handed
// over as input (runs of text from the entity manager), parses it, asks the pump for every
// external entity it meets and then hands the declarations to the output as tokens. An input
// that already is a token stream (a model being exported) is copied to the output unchanged.
#include "dtdparser.h"
#include "entmgr.h"
#include "io/kvqapi.h"

#include <memory>
#include <new>
#include <string>

namespace {

enum Phase {
    kStart,
    kWantInput,
    kWantOutput,
    kReadMain,
    kCopy,
    kParse,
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
    std::string text;
    std::string file;
    std::string entityFile;
    std::unique_ptr<DtdParser> parser;
    size_t emitted = 0;
    // The request of the entity asked for, and the units of its name.
    KvqEntityRequest request{};
    DtdParser::External needed;
    std::u16string description;
    std::u16string error;
};

ParseState* StateOf(TokenEvent* event) {
    return reinterpret_cast<ParseState*>(event);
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
    for (size_t i = 0; i < e.UnitCount(); ++i)
        text += static_cast<char>(units[i]);
}

std::string RunText(const TokenEvent& e) {
    std::string text;
    AppendRun(e, text);
    return text;
}

uint16_t Parse(ParseState& s) {
    TokenEvent& e = s.event;
    switch (s.parser->Parse()) {
    case DtdParser::kDone:
        s.phase = kEmit;
        s.emitted = 0;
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
    s.error.assign(message.begin(), message.end());
    s.phase = kEnding;
    e.Consume();
    e.code = kTokError;
    e.form = kFormTerminated;
    e.data = reinterpret_cast<uintptr_t>(s.error.c_str());
    return kTokError;
}

uint16_t Step(ParseState& s) {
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
            if (e.code == kTokEntityTextRun) {
                AppendRun(e, s.text);
                return Ask(e, kActRead, s.input);
            }
            if (e.code == kTokEnd || e.code == 0) {
                s.parser = std::make_unique<DtdParser>(std::move(s.text), s.file);
                s.phase = kParse;
                return Ask(e, kActClose, s.input);
            }
            // A token stream: copied through.
            s.phase = kCopy;
            continue;
        case kCopy:
            if (e.code == 0) return Ask(e, kActRead, s.input);
            if (e.code == kTokEnd) s.phase = kEnding;
            e.target = s.output;
            return e.code;
        case kParse: {
            uint16_t action = Parse(s);
            if (action) return action;
            continue;
        }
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
        case kEmit: {
            const std::vector<uint16_t>& out = s.parser->Output();
            e.Consume();
            long used =
                s.emitted < out.size() ? DecodeToken(out.data() + s.emitted, out.size() - s.emitted, e) : 0;
            if (used <= 0) {
                e.code = kTokEnd;
                e.form = kFormBare;
                s.phase = kEnding;
            } else {
                s.emitted += static_cast<size_t>(used);
            }
            e.target = s.output;
            return e.code;
        }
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
    (void)environment;
    auto* state = new (std::nothrow) ParseState;
    return state ? &state->event : nullptr;
}

__attribute__((visibility("default"))) uint16_t kvqParse(TokenEvent* state) {
    return state ? Step(*StateOf(state)) : static_cast<uint16_t>(kActDone);
}

__attribute__((visibility("default"))) void kvqClose(TokenEvent* state) {
    delete StateOf(state);
}
}
