// schemora's text: the XText interface, XString (16-bit units, optionally held encoded under a
// string type of the environment), AppString (made through the program's text services) and
// number, date and time setters.
//
// Lengths are 16-bit counts: in units when plain, in the type's characters when encoded.
// Capacities are at most kMaxUnits units; a request beyond that is refused (the operation gives
// null or false and the text is unchanged), so a plain text holds at most kMaxUnits - 1 units.
// Windows over a range of a string and byte buffers are in xwindow.h and xbytes.h.
#pragma once

#include "text/blockpool.h"
#include "text/envobj.h"
#include "win32/wintypes.h"

#include <cstdint>
#include <ctime>

class XText {
  public:
    virtual ~XText() = default;
    virtual XText& Clear() = 0;
    virtual XText& Truncate(uint16_t length) = 0;
    virtual XText& Compact() = 0;
    virtual uint16_t Length() const = 0;
    virtual uint32_t ByteSize() const = 0; // bytes of the held text with its terminator
    virtual uint32_t Capacity() const = 0; // bytes
    virtual XText& SetType(const XSFormat* type) = 0;
    virtual uint16_t* Data() const = 0;
    // Grow (never shrink) to hold `bytes`; the buffer, or null when refused.
    virtual uint16_t* Reserve(uint32_t bytes) = 0;
    virtual uint16_t* ReserveAgain(uint32_t bytes) = 0;
    // After writing through Data: takes the length from the terminator.
    virtual uint16_t Resync() = 0;
    virtual uint16_t SetLength(uint16_t length) = 0;

    // Copies the other text's bytes and length (both plain in every use). False when refused.
    bool Assign(const XText& other);
    // Replaces the text by a terminated text encoded under `type` (no type: terminated 16-bit
    // units); the result is always plain. False when refused (the text is then empty).
    bool AssignText(const XSFormat* type, const void* text);
    // The same for a counted run of `count` characters.
    bool AssignCounted(const XSFormat* type, const void* text, uint16_t count);

    XText& operator=(const XText&) = delete;

  protected:
    XText() = default;
    XText(const XText&) = default;
};

class XString : public XText, public PooledObject {
  public:
    static constexpr uint32_t kMaxUnits = 0xFFFF;

    XString();
    XString(const XString& other);
    explicit XString(const XText& other);
    // Terminated text encoded under `type`; no type: terminated 16-bit units.
    XString(const XSFormat* type, const void* text);
    XString(const XSFormat* type, const void* text, uint16_t count);
    // A string-table entry of the current resource module.
    XString(const XSFormat* type, unsigned int resourceId);
    ~XString() override;
    XString& operator=(const XString& other);

    XString& Clear() override;
    XString& Truncate(uint16_t length) override;
    XString& Compact() override;
    uint16_t Length() const override { return length_; }
    uint32_t ByteSize() const override;
    uint32_t Capacity() const override { return uint32_t(capacity_) * 2; }
    XString& SetType(const XSFormat* type) override;
    uint16_t* Data() const override { return units_; }
    uint16_t* Reserve(uint32_t bytes) override;
    uint16_t* ReserveAgain(uint32_t bytes) override { return Reserve(bytes); }
    uint16_t Resync() override;
    uint16_t SetLength(uint16_t length) override;

    const XSFormat* Type() const { return type_; }
    // AssignCounted of 16-bit units (no type), without its virtual calls when this is a plain
    // XString (a derived text, which may watch its changes, takes AssignCounted).
    bool AssignUnits(const uint16_t* units, uint16_t count);

    // Built on string windows.
    bool Append(const XText& other);
    bool AppendText(const XSFormat* type, const void* text);
    void Remove(uint16_t start, uint16_t count);
    void TrimLeading(const XSType* type);

    // Rewrites the units with a mutator or a TextSubstitution; false when refused.
    bool Substitute(const XSMut* rewrite);
    // Replaces the text by a string-table entry ("Error loading resource string" when missing);
    // gives the length.
    uint16_t LoadResource(const XSFormat* type, unsigned int resourceId);

    // Token tests; a null type answers false or 0.
    bool Is(const XSType* type) const;
    bool IsAll(const XSType* type) const;
    uint16_t PrefixLength(const XSType* type) const;
    uint16_t SpanLength(const XSType* type) const;
    // Where the first token of at least the type's minimum starts, stepping by atoms; the length
    // when there is none.
    uint16_t FindType(const XSType* type, const XSMetric* metric) const;

    // Comparisons; a null comparer answers 0 (so Equals is true).
    int16_t Compare(const XSCmp* comparer, const XText& other) const;
    bool Equals(const XSCmp* comparer, const XText& other) const { return Compare(comparer, other) == 0; }
    bool Greater(const XSCmp* comparer, const XText& other) const { return Compare(comparer, other) > 0; }
    bool Less(const XSCmp* comparer, const XText& other) const { return Compare(comparer, other) < 0; }
    bool NotLess(const XSCmp* comparer, const XText& other) const { return Compare(comparer, other) >= 0; }
    uint16_t Seek(const XSSeeker* seeker, uint16_t position) const;

    // Decimal with at least minDigits digits; 0 with minDigits 0 is the empty text.
    XString& SetInteger(int32_t value, uint16_t minDigits);
    // "%0*.*f" with the given width and precision.
    XString& SetFixed(double value, int precision, int width);
    // Local time of `time` after the WIN.INI [intl] settings.
    XString& SetDateTime(time_t time, bool longDate, bool withDate, bool withTime);

  private:
    friend class XStringWindow;
    // The one growth rule: grows to n + n/4 + 8 units (at most kMaxUnits), shrinks to exactly n.
    bool Resize(uint32_t units);
    void FreeBuffer();
    bool Grow(uint32_t units) { return units <= capacity_ || Resize(units); }

    // Most texts are names: a buffer the growth rule gives them is held in the string itself
    // instead of allocated (it fills the string to 80 bytes).
    static constexpr uint16_t kInlineUnits = 26;
    bool Inline() const { return units_ == inline_; }

    uint16_t* units_;
    const XSFormat* type_ = nullptr;
    uint16_t capacity_ = 0; // units; 0 while the shared zero unit is used
    uint16_t length_ = 0;
    uint16_t inline_[kInlineUnits];
};

// The module whose string table LoadResource reads (null: the program itself).
void SetStringResourceModule(HINSTANCE module);
HINSTANCE StringResourceModule();

// An XString made through the program's TextServices: 8-bit literals in the program text type,
// string-table entries in the resource text type.
class AppString : public XString {
  public:
    AppString() = default;
    explicit AppString(const char* text);
    explicit AppString(unsigned int resourceId);
};
