// The DTD parser behind parsecore: reads the declarations of a DTD under a concrete syntax (by
// default the reference concrete syntax: general names folded to upper case, entity names as
// written, names of letters, digits, "." and "-") and writes them as the program's token stream. Parameter
// entities are expanded as they are met; an external one whose text is not yet there stops the parse (Need)
// until the caller hands the text over, and the parse resumes at the construct that needed it.
#pragma once

#include "nametable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// What the parser takes of a concrete syntax.
struct DtdSyntax {
    bool foldGeneral = true;  // NAMECASE GENERAL
    bool foldEntity = false;  // NAMECASE ENTITY
    std::u16string nameStart; // beyond the letters
    std::u16string nameChar;  // beyond the letters, digits, "." and "-"
    // Takes the settings an SGML declaration (code page 1252 text) makes: NAMECASE and the
    // name characters of NAMING; what it does not say stays as it was.
    void Apply(const std::string& declaration);
};

class DtdParser {
  public:
    enum Status { kDone, kNeed, kError, kMore, kFlush };
    // The written token units: a room kept between parses, with its own length, so that a name
    // is copied in without a vector's range insert or zeroing.
    class Units {
      public:
        const uint16_t* data() const { return room_.data(); }
        size_t size() const { return size_; }
        // n more units at the end, for the caller to write.
        uint16_t* Extend(size_t n) {
            if (room_.size() - size_ < n) Grow(n);
            uint16_t* at = room_.data() + size_;
            size_ += n;
            return at;
        }
        void push_back(uint16_t unit) { *Extend(1) = unit; }
        void Append(const uint16_t* units, size_t n) {
            if (n) std::memcpy(Extend(n), units, n * sizeof *units);
        }
        void Truncate(size_t n) { size_ = std::min(size_, n); }
        void clear() { size_ = 0; }
        uint16_t& operator[](size_t i) { return room_[i]; }

      private:
        void Grow(size_t n);

        std::vector<uint16_t> room_;
        size_t size_ = 0;
    };
    // Model groups nest at most this deep; deeper is an error, not a stack overflow.
    static constexpr int kMaxGroupDepth = 256;

    struct External {
        std::string name, publicId, systemId, base;
    };

    // `text`: the DTD (its code page 1252 bytes widened); `file`: its name for messages and the
    // base of relative names. `complete`: false when more of the DTD is to come (Append, then Finish).
    DtdParser(std::u16string text, std::string file, const DtdSyntax& syntax = DtdSyntax(),
              bool complete = true);

    // kMore: the declarations the text held so far are parsed; Append more text or Finish.
    // kFlush (only after FlushAfter): the output has reached its size at the end of a
    // declaration; take it, DropOutput, and Parse on.
    Status Parse();
    // The output is handed over once it holds `units` (0: only when the parse stops), so that it
    // need not grow to hold all an entity's declarations.
    void FlushAfter(size_t units) { flushUnits_ = units; }
    void Append(const std::u16string& text);
    void Finish() { complete_ = true; }
    // After kNeed: the entity asked for; then Provide its text (or none when it could not be
    // opened, which is an error at the reference).
    const External& Needed() const { return needed_; }
    void Provide(std::u16string* text, const std::string& file); // takes the text
    // After kError: "file:line:column: message".
    const std::string& Error() const { return error_; }
    // The token stream (16-bit units) of everything parsed, with the errors and warnings that did
    // not stop the parse (kTokError2 and kTokWarning tokens, "file:line:column: message").
    const Units& Output() const { return out_; }
    // Lets go of the output once all of it has been taken (between parses): it then stays the
    // size of what one run of the text writes.
    void DropOutput() { out_.clear(); }

  private:
    struct Entity {
        std::shared_ptr<const std::u16string> text; // replacement text of an internal entity
        bool external = false;
        External id;
        bool loaded = false;
        std::shared_ptr<const std::u16string> loadedText;
        std::shared_ptr<const std::string> loadedFile;
        std::string narrow; // the name as messages and frames spell it, made at its first reference
    };
    // Its text, file and name are the document's or an entity's, which stay while the parse lasts:
    // a frame only points at them, so that keeping the frames as a construct begins copies no owner.
    struct Frame {
        const std::u16string* text = nullptr;
        size_t pos = 0;
        const std::string* entity = nullptr; // its entity's narrow name; null for the document entity
        const std::string* file = nullptr;   // the file of an external entity; null or empty: none
        int line = 1, column = 1;
        bool topLevelRef = false; // its end is written as the end of a reference
        bool inContent = false;
    };
    struct NeedEntity {};
    struct NeedText {};
    struct SyntaxError {
        std::string message;
    };

    // Reading.
    // Reading past the text of a document entity that is still coming stops the construct
    // (NeedText); it is parsed again once the text is there.
    void WantText(size_t ahead);
    // A character that has been read already needs no wait for more text.
    int Peek(size_t ahead = 0) {
        const Frame& f = frames_.back();
        if (f.pos + ahead < f.text->size()) return (*f.text)[f.pos + ahead];
        return PeekPastEnd(ahead);
    }
    int Get() {
        Frame& f = frames_.back();
        if (f.pos >= f.text->size()) return GetPastEnd();
        int c = (*f.text)[f.pos++];
        if (c == '\n') {
            ++f.line;
            f.column = 1;
        } else {
            ++f.column;
        }
        return c;
    }
    int PeekPastEnd(size_t ahead);
    int GetPastEnd();
    void Advance(size_t end);
    bool AtEnd();
    void PopEnded();
    bool StartsWith(const char* text);
    [[noreturn]] void Fail(const std::string& message);
    void Expect(char16_t c, const char* message); // takes c, or fails
    // Where the parse stands, kept cheaply and spelt out only for a message.
    struct Place {
        const std::string* file = nullptr;
        int line = 0, column = 0;
        // The parameter entity being read, when it has no file of its own.
        const std::string* entity = nullptr;
    };
    Place Here() const;
    static std::string Spelt(const Place& place);
    std::string Where() const { return Spelt(Here()); }

    void SkipSpace();
    // Separators inside declarations: white space, comments, parameter-entity references.
    void SkipPs(bool expand = true);
    bool NameStart(int c) const;
    bool NameChar(int c) const;
    std::u16string ReadName();
    // The name read, in place in the text (valid until the next read).
    std::u16string_view ViewName();
    std::u16string ReadNameToken();
    // Takes the name characters that follow.
    void TakeNameChars(std::u16string& into);
    std::u16string_view ViewNameChars();
    // Upper case for keywords; the folds of general and entity names follow the syntax.
    // (Taken by value: a name just read is folded where it lies.)
    std::u16string Upper(std::u16string name) const;
    // (Two returns: a conditional expression would copy the unfolded name.)
    std::u16string General(std::u16string name) const {
        if (syntax_.foldGeneral) return Upper(std::move(name));
        return name;
    }
    std::u16string EntityName(std::u16string name) const {
        if (syntax_.foldEntity) return Upper(std::move(name));
        return name;
    }
    // An error (or a warning) that the parse goes on after.
    void Warn(const Place& where, const std::string& message, bool error = true);
    bool Keyword(const char* word);
    std::u16string ReadLiteral(bool parameter);
    std::u16string FoldEntityRefs(std::u16string text) const;
    void CheckDefaultValue(const Place& where, const std::u16string& attribute, uint16_t code,
                           const std::vector<std::u16string>& allowed, const std::u16string& value);
    // What names a notation, or gives an element type a NOTATION attribute, is checked where the
    // declarations end: the notation or the element type may be declared after it.
    void CheckNotationUses();
    void ReadCharRef(std::u16string& into);
    void ExpandParamRef(bool topLevel, bool inContent);
    Entity* FindParamEntity(const std::u16string& name);
    void PushEntity(const std::u16string& name, Entity& entity, bool topLevel, bool inContent);

    // Declarations.
    bool ParseTopLevel();
    void ParseDeclaration();
    void ParseMarkedSection();
    void SkipIgnored(bool nested);
    void ParseElement();
    void ParseAttlist();
    void ParseEntity();
    void ParseNotation();
    void ParseDoctype();
    void EndDoctype();
    void SkipDeclaration();
    int ParseContentToken();
    void ParseGroup();
    void ParseOccurrence();
    // A name or a group of names (of name tokens with `tokens`), folded as general names.
    std::vector<std::u16string> ParseNameOrGroup(bool tokens);
    bool ParseExternalId(External& id);

    // Writing.
    void Unit(uint16_t u) { out_.push_back(u); }
    void Named(uint16_t code, std::u16string_view text);
    // A name, folded to upper case when `fold` says so.
    void NamedName(uint16_t code, std::u16string_view name, bool fold);
    void Counted(uint16_t code, const std::u16string& text);
    void Value(uint16_t code, uint16_t value) {
        out_.push_back(code);
        out_.push_back(value);
    }
    // Printable ASCII without an ampersand: the standard representation's units as they are.
    static bool Plain(std::u16string_view text);
    void Encode(std::u16string_view text, Units& into) const;
    void FlushComments();

    DtdSyntax syntax_;
    std::vector<uint8_t> nameClass_; // by unit: 1 name start, 2 name character
    std::vector<Frame> frames_;
    std::vector<Frame> savedFrames_;           // as a construct began, kept to undo it; its room is reused
    std::shared_ptr<std::u16string> document_; // the document entity's text, growing while incomplete
    std::shared_ptr<const std::string> documentFile_;
    bool complete_ = true;
    // The nodes of the map below: they only grow while the parse lasts, and are freed at once.
    std::pmr::monotonic_buffer_resource nodes_;
    // Looked up by name only, never walked in order: hashed. (Nodes: frames point into them.)
    std::pmr::unordered_map<std::u16string, Entity> paramEntities_{&nodes_};
    // Declared entities (general, parameter) by the name as folded, and by its number the name
    // as first written (empty: as the name, where names are not folded).
    NameTable declaredEntities_[2];
    std::vector<std::u16string> firstWritten_[2];
    Units out_;
    size_t flushUnits_ = 0;
    std::vector<std::u16string> comments_;
    std::u16string folded_;       // NamedName's
    std::u16string refName_;      // ExpandParamRef's
    std::u16string widened_;      // PopEnded's
    size_t commentCount_ = 0;     // how many of comments_ are the declaration's; the others keep their room
    NameTable attributeLists_[2]; // elements and notations that have an attribute list
    NameTable elementTypes_;      // declared so far
    NameTable emptyElementTypes_; // declared with content EMPTY
    NameTable notations_;         // declared so far
    // A notation named by an attribute's declared value, a notation's attribute list or an
    // entity; and an element type given a NOTATION attribute.
    struct NotationUse {
        Place where;
        std::u16string name; // the notation or the element type
        std::string what;    // the rest of the message
    };
    std::vector<NotationUse> notationNames_, notationAttributes_;
    bool notationUsesChecked_ = false;
    int groupDepth_ = 0;
    int markedDepth_ = 0;
    int doctypeState_ = 0; // 1 inside the subset, 2 after it
    bool inContent_ = false;
    External needed_;
    std::u16string neededName_;
    std::string error_;
};
