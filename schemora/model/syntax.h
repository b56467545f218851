// Text and syntax services obtained from the SGML environment by formal public identifier.
//
// TextServices: one instance for the program (program text types, caseless and visual-order
// comparison, case mutators, line breaking, white space). SyntaxServices: one per model, bound to
// the SGML declaration context, deciding how names, numbers and titles are recognised and
// compared. A service the environment does not know leaves its field null; every use of a null
// service answers false or 0.
#pragma once

#include "text/containers.h"
#include "text/textindex.h"
#include "text/xstring.h"

// The objects a record obtained, in a ring, released together.
class HeldServices {
  public:
    HeldServices() = default;
    ~HeldServices() { ReleaseAll(); }
    HeldServices(const HeldServices&) = delete;
    HeldServices& operator=(const HeldServices&) = delete;

    // Keeps the object and gives its payload (null for null).
    template <class P> const P* Hold(EnvObject* object) {
        if (!object) return nullptr;
        if (!objects_.Append(object)) {
            EnvRelease(object);
            return nullptr;
        }
        return static_cast<const P*>(EnvPayload(object));
    }
    void ReleaseAll();
    size_t Count() const { return objects_.Count(); }

  private:
    PtrRing<EnvObject> objects_;
};

// How the white-space type and the atom metric answer for each ASCII unit, asked once when the
// services bind: an ASCII unit they answer alike whatever follows it is then decided from the
// table, without the two calls a unit; any other unit is still asked.
class AsciiWhiteSpace {
  public:
    enum Kind : uint8_t { kAsk, kSpace, kPlain };

    AsciiWhiteSpace() { Learn(nullptr, nullptr); }
    void Learn(const XSType* whiteSpace, const XSMetric* atoms);
    Kind Of(uint16_t unit) const { return unit < 128 ? static_cast<Kind>(kinds_[unit]) : kAsk; }

  private:
    uint8_t kinds_[128];
};

class TextServices {
  public:
    enum TextTypeSlot {
        kProgramText = 0,
        kSystemText = 1,
        kWindowText = 2,
        kUnusedText = 3,
        kResourceText = 4
    };

    explicit TextServices(EnvObject* environment);
    ~TextServices();
    TextServices(const TextServices&) = delete;
    TextServices& operator=(const TextServices&) = delete;

    // The program's one instance (set by the application at start-up; null before).
    static TextServices* Instance();
    static void SetInstance(TextServices* services);
    // Slots of the instance, null without one.
    static const XSFormat* ProgramTextType();
    static const XSFormat* ResourceTextType();

    void NormalizeWhiteSpace(XString& text, bool trimLeading, bool trimTrailing, bool collapse) const;
    // A new instance of the caseless-matching class (the caller releases it), or null.
    EnvObject* NewCaselessInstance() const;

    const XSMetric* atomLength = nullptr;
    const XSCmp* caseless = nullptr;
    const XSFormat* textTypes[5] = {};
    const XSCmp* visualOrder = nullptr;
    EnvObject* caselessClass = nullptr; // kept to make further caseless types
    const XSMut* lowerCase = nullptr;
    const XSMut* upperCase = nullptr;
    const XSSeeker* bestBreak = nullptr;
    const XSType* lineEnd = nullptr;
    const XSType* tab = nullptr;
    const XSType* whiteSpace = nullptr;
    XString blank;

  private:
    HeldServices held_;
    AsciiWhiteSpace ascii_;
};

class SyntaxServices {
  public:
    SyntaxServices(EnvObject* environment, bool generalCaseSensitive, bool entityCaseSensitive);
    ~SyntaxServices();
    SyntaxServices(const SyntaxServices&) = delete;
    SyntaxServices& operator=(const SyntaxServices&) = delete;

    // Releases every service held, then obtains them again for the two case settings.
    void Bind(EnvObject* environment, bool generalCaseSensitive, bool entityCaseSensitive);
    void NormalizeWhiteSpace(XString& text, bool trimLeading, bool trimTrailing, bool collapse) const;
    // True when a plain copy of the text would come out of NormalizeWhiteSpace(copy, true, true,
    // true) as it went in: no white space at the ends, each inner run one blank. False also where
    // a unit would have to be asked of the services: the caller then normalizes a copy.
    bool HoldsNormalWhiteSpace(const XText& text) const;
    size_t HeldCount() const { return held_.Count(); }

    const XSMetric* stringLength = nullptr;
    const XSType* whiteSpace = nullptr;
    const XSType* peMarker = nullptr; // the text "%", caseless
    const XSType* name = nullptr;
    const XSType* title = nullptr;
    const XSType* carriageReturn = nullptr;
    const XSType* lineFeed = nullptr;
    const XSType* number = nullptr;
    const XSType* nameToken = nullptr;
    const XSType* numberToken = nullptr;
    const XSCmp* generalNames = nullptr; // element, notation and attribute names, model title
    const XSCmp* entityNames = nullptr;
    const XSCmp* titles = nullptr;
    const XSFormat* standard = nullptr;
    const XSSeeker* bestBreak = nullptr;
    XString percent;
    XString blank;
    const XSMetric* atomLength = nullptr;

  private:
    HeldServices held_;
    AsciiWhiteSpace ascii_;
};

// Removes white space at the ends and collapses inner runs, by the given type, metric and blank;
// `ascii`, when given, is what the two answered for ASCII units.
void NormalizeWhiteSpaceWith(XString& text, const XSType* whiteSpace, const XSMetric* atoms,
                             const XString& blank, bool trimLeading, bool trimTrailing, bool collapse,
                             const AsciiWhiteSpace* ascii = nullptr);
