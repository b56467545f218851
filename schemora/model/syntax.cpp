// TextServices and SyntaxServices: binding the services by FPI, releasing them, and white-space
// normalisation.
#include "syntax.h"
#include "text/xwindow.h"

#include <algorithm>

namespace {

// Looks up text and syntax services in an environment by public identifier, keeps them until
// release, and uses them to trim and collapse white space. Binding stores each object in a held
// ring and its payload in a field, then fills an ASCII table from the white-space type and the
// atom metric. The normaliser walks a text with that table and calls the services only for units
// the table leaves open. The table must be learned again whenever those two services change, which
// is why both binders do it after the lookups.
constexpr const char* kIso8859 = "+//Quorvex//XSFORMAT ISO 8859 with Standard Numeric References//EN";
constexpr const char* kStandardRepresentation = "+//Quorvex//XSFORMAT Standard Representation in Context//EN";
constexpr const char* kAtomLength = "+//Quorvex//XSMETRIC Atom Length in Context//EN";
constexpr const char* kStringLength = "+//Quorvex//XSMETRIC Standard String Length in Context//EN";
constexpr const char* kWhiteSpace = "+//Quorvex//XSTYPE White Space Character in Context//EN";
constexpr const char* kLineEnd = "+//Quorvex//XSTYPE Line Termination String//EN";
constexpr const char* kName = "+//Quorvex//XSTYPE SGML Name in Context//EN";
constexpr const char* kNumber = "+//Quorvex//XSTYPE SGML Number in Context//EN";
constexpr const char* kNameToken = "+//Quorvex//XSTYPE SGML Name Token in Context//EN";
constexpr const char* kNumberToken = "+//Quorvex//XSTYPE SGML Number Token in Context//EN";
constexpr const char* kTitle = "+//Quorvex//XSTYPE Tessary Title//EN";
constexpr const char* kCaseSensitive = "+//Quorvex//XSCMP Case Sensitive Match in Context//EN";
constexpr const char* kCaseless = "+//Quorvex//XSCMP Caseless Match in Context//EN";
constexpr const char* kVisualOrder = "+//Quorvex//XSCMP Visual Sort Order in Context//EN";
constexpr const char* kTitleMatch = "+//Quorvex//XSCMP Tessary Title Match//EN";
constexpr const char* kBestBreak = "+//Quorvex//XSSEEKER Best Breaking Position in Context//EN";
constexpr const char* kLowerCase = "+//Quorvex//XSMUT Lower Case in Context//EN";
constexpr const char* kUpperCase = "+//Quorvex//XSMUT Upper Case in Context//EN";
// Names a class object, not a ready service: CaselessText makes instances from it, one for each
// text to be matched.
constexpr const char* kCaselessClass = "+//Quorvex//ENVCLASS Caseless Matching XSTypes in Context//EN";
constexpr const char* kDeclarationContext = "+//Quorvex//CONTEXT SGML Declaration in Context//EN";

// Not owned here: SetInstance stores the pointer without deleting an earlier one, and the
// destructor clears it only when it points to the object being destroyed.
TextServices* g_instance = nullptr;

// A new caseless-matching instance holding one text.
EnvObject* CaselessText(EnvObject* classObject, uint16_t unit) {
    EnvObject* instance = EnvNewInstance(classObject);
    // The count of 1 is passed with the text, so the single unit needs no terminator. The caller
    // owns the instance; a null one passes through and Hold turns it into a null field.
    if (instance) EnvSetText(instance, &unit, 1);
    return instance;
}

} // namespace

// Each cell leaves the ring before its object is released, so a second call finds nothing to do.
// The owners' destructors rely on this: they call it themselves and ~HeldServices calls it again.
void HeldServices::ReleaseAll() {
    // Newest first: an object is released before the objects it was made from.
    while (auto* last = objects_.LastCell())
        EnvRelease(objects_.RemoveCell(last));
}

void AsciiWhiteSpace::Learn(const XSType* whiteSpace, const XSMetric* atoms) {
    // Every unit starts as kAsk, so a missing white-space type, or a unit whose answers vary,
    // falls back to calling the services.
    std::fill(std::begin(kinds_), std::end(kinds_), uint8_t(kAsk));
    if (!whiteSpace) return;
    // What may follow a unit: nothing, any ASCII unit, or one of a few beyond ASCII (cp1252,
    // Latin-1, surrogates, the last ones).
    static constexpr uint16_t kBeyond[] = {0x80, 0xA0, 0xFF, 0x100, 0x20AC, 0xD800, 0xDC00, 0xFFFD, 0xFFFF};
    uint16_t probe[2];
    // Tries the unit alone, then before each of 128 ASCII units and 9 others, 138 probes in all,
    // and stops at the first answer that differs. A carriage return that matched as 2 units before
    // a line feed would fail here and stay kAsk.
    auto alike = [&](uint16_t unit, auto&& answer) {
        probe[0] = unit;
        if (!answer(1)) return false;
        for (uint16_t next = 0; next < 128; ++next) {
            probe[1] = next;
            if (!answer(2)) return false;
        }
        for (uint16_t next : kBeyond) {
            probe[1] = next;
            if (!answer(2)) return false;
        }
        return true;
    };
    // The inner lambda copies n, because the parameter is gone by the time the returned lambda
    // runs; the probe is taken by reference, so it sees each new pair.
    auto matches = [&](uint16_t n) {
        return [&, n](uint16_t count) { return whiteSpace->match(whiteSpace, probe, count) == n; };
    };
    for (uint16_t unit = 0; unit < 128; ++unit) {
        if (alike(unit, matches(1)))
            kinds_[unit] = kSpace;
        else if (atoms && alike(unit, matches(0)) &&
                 alike(unit, [&](uint16_t count) { return atoms->measure(atoms, probe, count) == 1; }))
            kinds_[unit] = kPlain;
    }
}

void NormalizeWhiteSpaceWith(XString& text, const XSType* whiteSpace, const XSMetric* atoms,
                             const XString& blank, bool trimLeading, bool trimTrailing, bool collapse,
                             const AsciiWhiteSpace* ascii) {
    if (!whiteSpace) return;
    // A default table answers kAsk for every unit, so a caller without a table gets the same walk
    // with more service calls.
    static const AsciiWhiteSpace kAskAlways;
    if (!ascii) ascii = &kAskAlways;
    // The units and the length are virtual calls: asked again only after an edit of the text.
    const uint16_t* units = text.Data();
    uint16_t length = text.Length();
    uint16_t pos = 0;
    while (pos < length) {
        // Most units are plain ASCII: stepped over without asking.
        const uint16_t* plain = units + pos;
        while (plain != units + length && ascii->Of(*plain) == AsciiWhiteSpace::kPlain)
            ++plain;
        pos = static_cast<uint16_t>(plain - units);
        if (pos == length) break;
        uint16_t run = 0;
        // Gathers adjacent matches into one run, since a single match may cover only part of it. A
        // match of 0 or one longer than the remaining text ends the run, which keeps pos + run
        // within length.
        for (uint16_t rest = length - pos; rest > 0;) {
            AsciiWhiteSpace::Kind kind = ascii->Of(units[pos + run]);
            uint16_t n = kind == AsciiWhiteSpace::kSpace ? 1
                         : kind == AsciiWhiteSpace::kPlain
                             ? 0
                             : whiteSpace->match(whiteSpace, units + pos + run, rest);
            if (n == 0 || n > rest) break;
            run += n;
            rest -= n;
        }
        if (run == 0) {
            uint16_t rest = length - pos;
            // Skips a whole atom, so that no match is tried in its middle. A step of 0 or one past
            // the end moves to the end instead, so the loop always advances; without a metric the
            // walk therefore ends here.
            uint16_t step = atoms ? atoms->measure(atoms, units + pos, rest) : 0;
            pos += (step == 0 || step > rest) ? rest : step;
            continue;
        }
        // After the removal pos is still 0 and now stands on the unit that followed the run. A
        // text of white space alone becomes empty and the loop ends.
        if (pos == 0 && trimLeading) {
            text.Remove(0, run);
            units = text.Data();
            length = text.Length();
            continue;
        }
        // The run reaches the end, so nothing is left to visit and the cached pointer and length
        // need no refresh.
        if (pos + run == length && trimTrailing) {
            text.Remove(pos, run);
            break;
        }
        // A run that already is the blank (most are one space) stays as it is.
        if (!collapse || (run == blank.Length() && !text.Type() &&
                          std::equal(units + pos, units + pos + run, blank.Data()))) {
            pos += run;
            continue;
        }
        {
            // The window covers just the run: in "a", tab, tab, "b" it has pos 1 and run 2, the
            // text becomes "a b", and pos moves to 2. The braces end the window before the text is
            // read again. A failed Assign returns with the earlier edits kept.
            XStringWindow window(text, pos, run);
            if (!window.Assign(blank)) return;
        }
        units = text.Data();
        length = text.Length();
        pos += blank.Length();
    }
}

// --- TextServices -------------------------------------------------------------------------------

TextServices::TextServices(EnvObject* environment) {
    atomLength = held_.Hold<XSMetric>(EnvFindService(environment, kAtomLength));
    caseless = held_.Hold<XSCmp>(EnvFindService(environment, kCaseless));
    // Each of the five slots does its own lookup and holds the result, so the releases match the
    // lookups one for one.
    for (const XSFormat*& slot : textTypes)
        slot = held_.Hold<XSFormat>(EnvFindService(environment, kIso8859));
    visualOrder = held_.Hold<XSCmp>(EnvFindService(environment, kVisualOrder));
    // Stays outside the held ring because NewCaselessInstance needs the object itself, not its
    // payload; the destructor releases it separately. It must be found before the tab type is made
    // from it.
    caselessClass = EnvFindService(environment, kCaselessClass);
    lowerCase = held_.Hold<XSMut>(EnvFindService(environment, kLowerCase));
    upperCase = held_.Hold<XSMut>(EnvFindService(environment, kUpperCase));
    bestBreak = held_.Hold<XSSeeker>(EnvFindService(environment, kBestBreak));
    lineEnd = held_.Hold<XSType>(EnvFindService(environment, kLineEnd));
    tab = held_.Hold<XSType>(CaselessText(caselessClass, '\t'));
    whiteSpace = held_.Hold<XSType>(EnvFindService(environment, kWhiteSpace));
    ascii_.Learn(whiteSpace, atomLength);
    static const uint16_t kBlank[] = {' ', 0};
    // Without a program text type the blank is still set, as an untyped text from zero-terminated
    // 16-bit units.
    if (textTypes[kProgramText])
        blank.AssignText(textTypes[kProgramText], " ");
    else
        blank.AssignText(nullptr, kBlank);
}

TextServices::~TextServices() {
    if (g_instance == this) g_instance = nullptr;
    // The tab type was made from caselessClass, so the held objects go first and the class last.
    held_.ReleaseAll();
    EnvRelease(caselessClass);
}

TextServices* TextServices::Instance() {
    return g_instance;
}
void TextServices::SetInstance(TextServices* services) {
    g_instance = services;
}

const XSFormat* TextServices::ProgramTextType() {
    return g_instance ? g_instance->textTypes[kProgramText] : nullptr;
}
const XSFormat* TextServices::ResourceTextType() {
    return g_instance ? g_instance->textTypes[kResourceText] : nullptr;
}

EnvObject* TextServices::NewCaselessInstance() const {
    return EnvNewInstance(caselessClass);
}

void TextServices::NormalizeWhiteSpace(XString& text, bool trimLeading, bool trimTrailing,
                                       bool collapse) const {
    NormalizeWhiteSpaceWith(text, whiteSpace, atomLength, blank, trimLeading, trimTrailing, collapse,
                            &ascii_);
}

// --- SyntaxServices -----------------------------------------------------------------------------

SyntaxServices::SyntaxServices(EnvObject* environment, bool generalCaseSensitive, bool entityCaseSensitive) {
    Bind(environment, generalCaseSensitive, entityCaseSensitive);
    percent = AppString("%");
    blank = AppString(" ");
}

SyntaxServices::~SyntaxServices() {
    held_.ReleaseAll();
}

void SyntaxServices::Bind(EnvObject* environment, bool generalCaseSensitive, bool entityCaseSensitive) {
    // The fields keep their old values until they are assigned again below, so nothing may use
    // them in between. Pointers copied from them before a rebind are no longer backed by a hold
    // here.
    held_.ReleaseAll();
    // Most services are looked up in this declaration context; the title type and title match come
    // from the environment itself.
    EnvObject* context = EnvFindService(environment, kDeclarationContext);
    EnvObject* classObject = EnvFindService(context, kCaselessClass);

    atomLength = held_.Hold<XSMetric>(EnvFindService(context, kAtomLength));
    stringLength = held_.Hold<XSMetric>(EnvFindService(context, kStringLength));
    whiteSpace = held_.Hold<XSType>(EnvFindService(context, kWhiteSpace));
    peMarker = held_.Hold<XSType>(CaselessText(classObject, '%'));
    lineFeed = held_.Hold<XSType>(CaselessText(classObject, '\n'));
    carriageReturn = held_.Hold<XSType>(CaselessText(classObject, '\r'));
    name = held_.Hold<XSType>(EnvFindService(context, kName));
    title = held_.Hold<XSType>(EnvFindService(environment, kTitle));
    number = held_.Hold<XSType>(EnvFindService(context, kNumber));
    nameToken = held_.Hold<XSType>(EnvFindService(context, kNameToken));
    numberToken = held_.Hold<XSType>(EnvFindService(context, kNumberToken));
    // The two settings are independent: with general names caseless and entity names
    // case-sensitive, this takes kCaseless and the next lookup takes kCaseSensitive.
    generalNames =
        held_.Hold<XSCmp>(EnvFindService(context, generalCaseSensitive ? kCaseSensitive : kCaseless));
    entityNames =
        held_.Hold<XSCmp>(EnvFindService(context, entityCaseSensitive ? kCaseSensitive : kCaseless));
    titles = held_.Hold<XSCmp>(EnvFindService(environment, kTitleMatch));
    standard = held_.Hold<XSFormat>(EnvFindService(context, kStandardRepresentation));
    bestBreak = held_.Hold<XSSeeker>(EnvFindService(context, kBestBreak));

    ascii_.Learn(whiteSpace, atomLength);

    // Both were needed only for the lookups and are not in the ring, so they are released here,
    // the class before the context it came from.
    EnvRelease(classObject);
    EnvRelease(context);
}

void SyntaxServices::NormalizeWhiteSpace(XString& text, bool trimLeading, bool trimTrailing,
                                         bool collapse) const {
    NormalizeWhiteSpaceWith(text, whiteSpace, atomLength, blank, trimLeading, trimTrailing, collapse,
                            &ascii_);
}

// One pass without edits or service calls. "a b" passes; "a  b" fails at the second blank, " a" at
// the first unit, and "a " at the final return. A tab fails too, since it is not the blank, and so
// does any kAsk unit.
bool SyntaxServices::HoldsNormalWhiteSpace(const XText& text) const {
    if (!whiteSpace) return true; // nothing is normalized without the type
    const uint16_t* units = text.Data();
    uint16_t length = text.Length();
    // The start counts as white space: a blank there would be trimmed, as one after a blank would
    // be collapsed and one at the end trimmed.
    bool afterPlain = false;
    for (uint16_t i = 0; i < length; ++i) {
        AsciiWhiteSpace::Kind kind = ascii_.Of(units[i]);
        if (kind == AsciiWhiteSpace::kPlain) {
            afterPlain = true;
            continue;
        }
        if (kind != AsciiWhiteSpace::kSpace || !afterPlain || blank.Length() != 1 ||
            units[i] != blank.Data()[0])
            return false;
        afterPlain = false;
    }
    return length == 0 || afterPlain;
}
