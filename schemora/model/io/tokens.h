// Token codes and the token event: a DTD travels through schemora as a stream of 16-bit tokens
// (model files, the clipboard block, the outside parser's output, the model writer's output).
//
// The top four bits of a code give its payload: 0x0nnn none, 0x1nnn a count unit and that many
// units, 0x2nnn units up to and including a 0 unit, 0x4nnn one value unit. Any other top nibble
// is invalid and ends a stream. Names and texts travel in the standard representation of the
// model's syntax services: one unit per encoded byte.
#pragma once

#include "text/xstring.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SyntaxServices;
class TokenEndpoint;

enum TokenCode : uint16_t {
    kTokEnd = 26,
    kTokUndefined = 32,
    kTokCdata = 33,
    kTokPcdata = 34,
    kTokEmpty = 35,
    kTokRcdata = 36,
    kTokAny = 37,
    kTokOneOrMore = 49,
    kTokZeroOrMore = 50,
    kTokZeroOrOne = 51,
    kTokBeginDefinition = 99,
    kTokEndDefinition = 100,
    kTokBeginContent = 103,
    kTokOpenNameList = 129,
    kTokEndDeclarations = 132,
    kTokDefaultEntity = 177,
    kTokEndEntity = 178,
    kTokSubdoc = 187,
    kTokExternalCdata = 188,
    kTokNdata = 189,
    kTokSdata = 190,
    kTokBeginAttList = 208,
    kTokEndAttList = 209,
    kTokEndAttribute = 211,
    kTokValueCdata = 212, // ... 225: the bare declared values
    kTokValueIdrefs = 225,
    kTokRequired = 230,
    kTokCurrent = 231,
    kTokConref = 233,
    kTokImplied = 234,
    kTokFixed = 235,
    kTokEndNotation = 261,
    kTokBeginModelTitle = 321,
    kTokEndModelTitle = 322,
    kTokBeginComment = 323,
    kTokEndComment = 324,
    kTokEntityText = 4277, // kinds 5-8: 4277-4280
    kTokEntityPiText = 4280,
    kTokDataAttributeValue = 4292,
    kTokCommentText = 4421,
    kTokError = 8204,
    kTokError2 = 8205,
    kTokWarning = 8206,
    kTokMessage = 8207,
    kTokMessage2 = 8208,
    kTokTitle = 8219,
    kTokModelTitle = 8220,
    kTokReference = 8230,
    kTokDefinitionName = 8290,
    kTokExclusionRef = 8305,
    kTokInclusionRef = 8306,
    kTokRootName = 8323,
    kTokGeneralEntity = 8371,
    kTokParamEntity = 8372,
    kTokEntityPublic = 8377,
    kTokEntitySystem = 8378,
    kTokEntityNotation = 8384,
    kTokDataAttributeName = 8386,
    kTokBeginParamRef = 8397,
    kTokEndParamRef = 8398,
    kTokAttributeName = 8402,
    kTokNotationValue = 8420,
    kTokGroupValue = 8421,
    kTokDefaultValue = 8429,
    kTokElementMember = 8430,
    kTokNotationMember = 8431,
    kTokNotation = 8450,
    kTokNotationPublic = 8451,
    kTokNotationSystem = 8452,
    kTokGeneric = 16449,
    kTokSequence = 16465,
    kTokSelection = 16466,
    kTokAll = 16467,
    kTokOmitTag = 16486,
    kTokExclusion = 16499,
    kTokInclusion = 16500,
    kTokDataAttributeCount = 16577,
    kTokValueCount = 16579,
    kTokNotationValues = 16610,
    kTokGroupValues = 16611,
    kTokDefaultValueCount = 16620,
};

// The pump protocol: engine states and actions (never in a stream).
enum PumpAction : uint16_t {
    kActStart = 1,
    kActDone = 2,
    kActTakeInput = 3,
    kActTakeOutput = 4,
    kActOpenInput = 5,
    kActOpenOutput = 6,
    kActHandOver = 7,
    kActWrite = 8,
    kActRead = 9,
    kActClose = 10,
    kActFinish = 11,
    // Advisory: the units (data, count) of the tokens the engine delivers next, for the sink to
    // look ahead in; the pump goes on as if nothing was asked.
    kActAhead = 12,
    kActNotWritable = 20504, // a source's answer to a write request
};

enum TokenForm : uint16_t {
    kFormBare = 0,
    kFormTerminated = 1, // also a 0x4nnn value
    kFormCounted = 2,
    kFormObject = 3, // the pump hands over a source or sink
};

// Whether test(units + i) holds for any i below count. Runs without an early exit and in blocks
// of a fixed length, so that the compiler vectorises it: most texts pass the whole way.
template <class Unit, class Test> bool AnyUnitAt(const Unit* units, size_t count, Test test) {
    constexpr size_t kBlock = 16;
    unsigned any = 0;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        unsigned block = 0;
        for (size_t j = 0; j < kBlock; ++j)
            block |= unsigned(test(units + i + j));
        any |= block;
    }
    // Most texts are names, shorter than a block: their units in fours, vectorised alike.
    constexpr size_t kQuarter = 4;
    for (; i + kQuarter <= count; i += kQuarter) {
        unsigned block = 0;
        for (size_t j = 0; j < kQuarter; ++j)
            block |= unsigned(test(units + i + j));
        any |= block;
    }
    for (; i < count; ++i)
        any |= unsigned(test(units + i));
    return any != 0;
}

// The payload class of a code: 0 bare, 1 counted, 2 terminated, 4 value; -1 invalid.
inline int PayloadClass(uint16_t code) {
    switch (code >> 12) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 4;
    default:
        return -1;
    }
}

// One token or one request of the parse engine, handed from hand to hand. Words that hold an
// address are pointer-sized.
struct TokenEvent {
    uintptr_t engineWord = 0;
    uint16_t code = 0;
    uint16_t form = 0;
    TokenEndpoint* target = nullptr;
    uintptr_t data = 0;  // units (forms 1, 2); a 0x4nnn value; the object of actions 8-11
    uintptr_t count = 0; // units of form 2; the object handed over; the entity kind asked for
    const uint16_t* description = nullptr; // terminated name of the entity asked for
    uintptr_t argumentA = 0;
    uintptr_t argumentB = 0;
    uintptr_t engineWord2 = 0;
    const SyntaxServices* syntax = nullptr;
    int32_t builtIn = 0;

    // A sink that took the token clears these three.
    void Consume() {
        code = 0;
        form = 0;
        target = nullptr;
    }
    const uint16_t* Units() const { return reinterpret_cast<const uint16_t*>(data); }
    uint16_t Value() const { return static_cast<uint16_t>(data); }
    // Units of a payload: the count of form 2, up to the 0 unit of form 1.
    size_t UnitCount() const {
        if (form == kFormCounted) return static_cast<uint16_t>(count);
        if (form != kFormTerminated || PayloadClass(code) != 2 || !data) return 0;
        // Four units a turn, each looked at in order: nothing past the 0 unit is read.
        const uint16_t* units = Units();
        size_t n = 0;
        for (;; n += 4) {
            if (units[n] == 0) return n;
            if (units[n + 1] == 0) return n + 1;
            if (units[n + 2] == 0) return n + 2;
            if (units[n + 3] == 0) return n + 3;
        }
    }
};

// Decodes one token at units[0..available): its length in units, 0 when the data end before
// it is complete, -1 for an invalid code. The event points into `units`; it is changed only when
// a token is taken. (Inline: the outside libraries use it too.)
inline long DecodeToken(const uint16_t* units, size_t available, TokenEvent& event) {
    if (available == 0) return 0;
    uint16_t code = units[0];
    switch (PayloadClass(code)) {
    case 0:
        event.code = code;
        event.form = kFormBare;
        event.data = 0;
        return 1;
    case 1: {
        if (available < 2) return 0;
        size_t n = units[1];
        if (available < 2 + n) return 0;
        event.code = code;
        event.form = kFormCounted;
        event.data = reinterpret_cast<uintptr_t>(units + 2);
        event.count = n;
        return static_cast<long>(2 + n);
    }
    case 2: {
        // The 0 unit: four units a turn up to the four it is among.
        size_t i = 1;
        for (; i + 4 <= available; i += 4)
            if (!units[i] || !units[i + 1] || !units[i + 2] || !units[i + 3]) break;
        for (; i < available; ++i) {
            if (units[i] != 0) continue;
            event.code = code;
            event.form = kFormTerminated;
            event.data = reinterpret_cast<uintptr_t>(units + 1);
            return static_cast<long>(i + 1);
        }
        return 0;
    }
    case 4:
        if (available < 2) return 0;
        event.code = code;
        event.form = kFormTerminated;
        event.data = units[1];
        return 2;
    default:
        return -1;
    }
}
// Decodes a source's next token into the event a target asked with: the request word `count`
// becomes the target. Decoded in place: DecodeToken leaves the event alone unless it takes a
// token, and a copy of the whole event there and back cost more than the decoding itself.
inline long TakeToken(const uint16_t* units, size_t available, TokenEvent& event) {
    auto* target = reinterpret_cast<TokenEndpoint*>(event.count);
    long used = DecodeToken(units, available, event);
    if (used > 0) event.target = target;
    return used;
}

// Appends a token's units (code and payload) as a reader decodes them; false for an invalid
// code.
bool EncodeToken(const TokenEvent& event, std::vector<uint16_t>& out);

// Names and texts in the stream: encoded under the syntax's standard representation, one unit
// per byte (plain units without syntax services).
void AppendTextUnits(const SyntaxServices* syntax, const XText& text, std::vector<uint16_t>& out);
// Whether the text's units are its units in the stream as they are (no byte or reference of the
// standard representation differs).
bool TextUnitsAsTheyAre(const SyntaxServices* syntax, const XText& text);
bool DecodeTextUnits(const SyntaxServices* syntax, const uint16_t* units, size_t count, XString& out);
// The text of a form 1 or form 2 token.
bool TokenText(const SyntaxServices* syntax, const TokenEvent& event, XString& out);
