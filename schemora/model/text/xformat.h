// TextSubstitution: fills one named placeholder ("%s", "%s1", "%s2") of a message with a text.
// It has the shape of a mutator, so XString::Substitute applies it:
//   message.Substitute(substitution.Bind("%s1", first));
// Only the first occurrence is replaced; placeholders match caselessly through an instance of
// the environment's caseless-matching class.
#pragma once

#include "text/xstring.h"

class TextServices;

class TextSubstitution {
  public:
    // Takes a new caseless instance from the program's TextServices (or from `services`).
    TextSubstitution();
    explicit TextSubstitution(const TextServices* services);
    ~TextSubstitution();
    TextSubstitution(const TextSubstitution&) = delete;
    TextSubstitution& operator=(const TextSubstitution&) = delete;

    // Sets the placeholder (8-bit program text) and copies the replacement; gives the mutator
    // for XString::Substitute.
    const XSMut* Bind(const char* placeholder, const XString& replacement);

  private:
    struct Operations {
        XSMut mutator; // first: XString::Substitute sees only this
        TextSubstitution* owner;
    };
    static uint16_t Rewrite(const XSMut* self, uint16_t* units, uint16_t length, uint32_t byteLimit);
    static uint16_t Measure(const XSMut* self, const uint16_t* units, uint16_t length, uint32_t* bytes);
    // Where the placeholder first occurs, or -1; its length in *matched.
    int32_t Find(const uint16_t* units, uint16_t length, uint16_t* matched) const;

    Operations operations_;
    EnvObject* placeholder_ = nullptr;
    XString replacement_;
    const XSMetric* atoms_ = nullptr;
};
