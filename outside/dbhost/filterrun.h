// The host's side of an output filter: the filter loaded by name and bound, its keyword list, and
// one output run over a table's records in the host's sequence (information; set-up; initialise;
// macros and text; post-process; close; hand on).
#pragma once

#include "filter.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dbhost {

// A record layout: lines of text with macros and field references, as three parts.
//   {KEYWORD} or {KEYWORD:text}   a macro (the filter's keyword list names them)
//   [Field name]                  the record's value of that field
//   \{ \[ \\ \xHH                 a brace, a bracket, a backslash, any byte
// Every line ends with CR LF, except one that ends with a backslash. The lines up to "@record"
// are written once before the records, those up to "@end" once per record, the rest once after.
struct LayoutLine {
    std::string text;
    bool lineEnd = true;
};
struct Layout {
    std::vector<LayoutLine> head, record, tail;
};
bool ParseLayout(const std::string& text, Layout& layout, std::string& error);
// The layout of a table without one of its own: a page in code page 1252 named after the table
// ([#table]), with a table whose head row holds the field names ([#0], [#1] ...) and one row per
// record.
Layout DefaultLayout(const std::vector<std::string>& fieldNames);
// The same for the tagged-text filter: a title paragraph and a table paragraph of every field.
Layout DefaultTaggedLayout(const std::vector<std::string>& fieldNames);

class Filter {
  public:
    Filter() = default;
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Loads the filter (a system name such as "webemit.flt" or "pageemit.flt", or a path) and
    // binds it as whichever of the two it is.
    bool Load(const std::string& name, std::string& error);
    // The HTML filter's entry points; null for the tagged-text filter.
    const FltWebFunctions* Web() const { return page_ ? nullptr : &fn_; }
    // The keyword index of a macro name; -1 when the filter has no such keyword.
    int KeywordIndex(const std::string& name) const;
    // FltGetInfo's long name.
    std::string Name() const;
    // FltTagPalInitEx into a list box: the tags the filter offers.
    std::vector<std::string> PaletteTags() const;

    // Gives the next record (field name -> value) in `fields`, which holds the last one; false at
    // the end, and also when a record cannot be read, with the reason in `error`.
    using RecordSource = std::function<bool(std::map<std::string, std::string>& fields, std::string& error)>;

    // One run into `output`: the head and the tail with `pageValues`, each record of `next`
    // between them, taken one at a time. Values go to the filter as data. False with a message
    // when the run cannot start, a record cannot be read or a write fails; what the filter could
    // not write as the layout asked is left in `warnings`.
    bool Run(const std::string& output, const Layout& layout, const RecordSource& next,
             const std::map<std::string, std::string>& pageValues, std::vector<std::string>& warnings,
             std::string& error);

  private:
    typedef int (*WriteFn)(HFILE file, const char* bytes, uint16_t count);
    typedef int32_t (*MacroFn)(FltContext context, int32_t index, const char* text, int32_t length,
                               const char** result);
    bool WritePiece(FltContext context, HFILE file, const LayoutLine& line,
                    const std::map<std::string, std::string>& fields, std::string& error);
    HMODULE module_ = nullptr;
    FltWebFunctions fn_;
    FltPageFunctions pageFn_;
    bool page_ = false;
    // The entries both filters share.
    WriteFn write_ = nullptr;
    WriteFn writeData_ = nullptr;
    MacroFn processMacro_ = nullptr;
    void (*closeEx_)(FltContext context) = nullptr;
    std::map<std::string, int> keywords_;
};

} // namespace dbhost
