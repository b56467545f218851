// The DTD parser behind parsecore: reads the declarations of a DTD in the reference concrete
// syntax (general names folded to upper case, entity names as written) and writes them as the
// program's token stream. Parameter entities are expanded as they are met; an external one
// whose text is not yet there stops the parse (Need) until the caller hands the text over, and
// the parse resumes at the construct that needed it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DtdParser {
  public:
    enum Status { kDone, kNeed, kError };

    struct External {
        std::string name, publicId, systemId, base;
    };

    // `text`: the DTD's bytes; `file`: its name for messages and the base of relative names.
    DtdParser(std::string text, std::string file);

    Status Parse();
    // After kNeed: the entity asked for; then Provide its text (or none when it could not be
    // opened, which is an error at the reference).
    const External& Needed() const { return needed_; }
    void Provide(const std::string* text, const std::string& file);
    // After kError: "file:line:column: message".
    const std::string& Error() const { return error_; }
    // The token stream (16-bit units) of everything parsed.
    const std::vector<uint16_t>& Output() const { return out_; }

  private:
    struct Entity {
        std::shared_ptr<const std::u16string> text; // replacement text of an internal entity
        bool external = false;
        External id;
        bool loaded = false;
        std::shared_ptr<const std::u16string> loadedText;
        std::string loadedFile;
    };
    struct Frame {
        std::shared_ptr<const std::u16string> text;
        size_t pos = 0;
        std::string entity; // empty for the document entity
        std::string file;   // the file of an external entity
        int line = 1, column = 1;
        bool topLevelRef = false; // its end is written as the end of a reference
        bool inContent = false;
    };
    struct NeedEntity {};
    struct SyntaxError {
        std::string message;
    };

    // Reading.
    int Peek(size_t ahead = 0);
    int Get();
    bool AtEnd();
    void PopEnded();
    bool StartsWith(const char* text);
    [[noreturn]] void Fail(const std::string& message);
    std::string Where();

    void SkipSpace();
    // Separators inside declarations: white space, comments, parameter-entity references.
    void SkipPs(bool expand = true);
    bool NameStart(int c) const;
    bool NameChar(int c) const;
    std::u16string ReadName();
    std::u16string ReadNameToken();
    std::u16string Upper(const std::u16string& name) const;
    bool Keyword(const char* word);
    std::u16string ReadLiteral(bool parameter);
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
    void SkipDeclaration();
    int ParseContentToken();
    void ParseGroup();
    void ParseOccurrence();
    std::vector<std::u16string> ParseNameOrGroup(bool fold);
    bool ParseExternalId(External& id);

    // Writing.
    void Unit(uint16_t u) { out_.push_back(u); }
    void Named(uint16_t code, const std::u16string& text);
    void Counted(uint16_t code, const std::u16string& text);
    void Value(uint16_t code, uint16_t value) {
        out_.push_back(code);
        out_.push_back(value);
    }
    void Encode(const std::u16string& text, std::vector<uint16_t>& into) const;
    void FlushComments();

    std::vector<Frame> frames_;
    std::map<std::u16string, Entity> paramEntities_;
    std::map<std::u16string, bool> generalEntities_;
    std::vector<uint16_t> out_;
    std::vector<std::u16string> comments_;
    int markedDepth_ = 0;
    int doctypeState_ = 0; // 1 inside the subset, 2 after it
    bool inContent_ = false;
    External needed_;
    std::u16string neededName_;
    std::string error_;
};
