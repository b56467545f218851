// Writes DTD text from the program's token stream (a model being exported). Every declaration
// comes after those it may refer to: parameter-entity definitions (each after those it refers
// to), notations, entities, the references to external parameter entities, and then elements
// and attribute lists (whose defaults may name entities) in stream order. A stream that names the
// document type gets the declarations as the internal subset of its document type declaration.
#pragma once

#include "io/tokens.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class DtdWriter {
  public:
    void Put(const TokenEvent& event);
    bool Finished() const { return finished_; }
    // Writes the whole DTD text (code page 1252 bytes); false when a write fails.
    bool Write(std::FILE* file) const;

  private:
    struct Attribute {
        std::string name, declared, defaultText;
        std::vector<std::string> values, defaults;
    };
    static std::string Units(const TokenEvent& event);
    static void AppendUnits(const TokenEvent& event, std::string& out);
    static std::string Literal(const std::string& text, bool parameter);
    static void AppendLiteral(std::string_view text, bool parameter, std::string& out);
    static std::string TagEntityText(const std::string& text);
    // The content stack: items one after another in one text, each from its start.
    void Push(std::string_view text);
    std::string_view Item(size_t index) const;
    // The items from `first` on, joined (empty ones left out) between `prefix` and `suffix`,
    // become one item.
    void JoinItems(size_t first, const char* separator, std::string& out) const;
    void DropItems(size_t first);
    void Fold(size_t first, const char* separator, std::string_view prefix, std::string_view suffix);
    void EndDefinition(const std::string& name);
    void EndAttList();
    void EndEntity();
    std::string Comments();
    void WriteParamDef(const std::string& name, std::map<std::string, int>& state, std::string& out) const;

    std::string items_;
    std::vector<size_t> starts_;
    std::string joined_, text_; // kept for Fold and entity texts
    std::vector<size_t> marks_;
    int omit_ = -1;
    std::vector<std::string> comments_;
    bool inComment_ = false;
    // Attribute lists.
    std::vector<Attribute> attributes_; // the first attributeCount_ are the list's
    size_t attributeCount_ = 0;
    Attribute* LastAttribute() { return attributeCount_ ? &attributes_[attributeCount_ - 1] : nullptr; }
    std::vector<std::string> members_;
    bool notationMembers_ = false;
    // Entities and notations.
    std::string entityHead_, entityText_, publicId_, systemId_, entityType_, notation_, dataAttributes_;
    bool hasPublic_ = false, hasSystem_ = false, hasText_ = false;
    std::string pendingName_;
    std::vector<std::string> dataValues_;
    // Output, by kind: declarations one to a line.
    std::string heading_, notations_, entities_, references_, declarations_;
    std::map<std::string, std::string> paramDefs_; // name without "%" -> declaration body
    std::map<std::string, std::vector<std::string>> paramRefs_;
    std::vector<std::string> paramOrder_;
    std::string rootName_; // the document type, when the stream asks for its declaration
    bool finished_ = false;
};
