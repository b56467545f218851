// The sample indexed database. Dictionaries (data file and index, for isambridge):
//   GLOSSARY  publishing terms, English to French   key 16, record 48
//   UNITS     unit abbreviations and their names    key 8,  record 40
//   TAGS      paragraph tag codes and their styles  key 12, record 44
// Key tables (one index each, for keybridge; keys as long as DB_TblCreate makes them for a
// 16-byte field, so 20 bytes):
//   AUTHORS   author surnames to GLOSSARY record numbers, several records an author
//   TOPICS    topic words to GLOSSARY record numbers
#include "sampledb.h"

#include "ctpwin3.h"
#include "datafile.h"
#include "keyfile.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sampledb {
namespace {

using Pairs = std::vector<std::pair<const char*, const char*>>;

const Pairs kGlossary = {
    {"ascender", "hampe montante"},
    {"baseline", "ligne de base"},
    {"bleed", "fond perdu"},
    {"body text", "texte courant"},
    {"caption", "legende"},
    {"column", "colonne"},
    {"crop marks", "traits de coupe"},
    {"descender", "hampe descendante"},
    {"drop cap", "lettrine"},
    {"em dash", "tiret cadratin"},
    {"en dash", "tiret demi-cadratin"},
    {"folio", "folio"},
    {"footnote", "note de bas de page"},
    {"gutter", "petit fond"},
    {"hyphenation", "cesure"},
    {"indent", "retrait"},
    {"justified", "justifie"},
    {"kerning", "crenage"},
    {"leading", "interligne"},
    {"ligature", "ligature"},
    {"margin", "marge"},
    {"orphan", "ligne orpheline"},
    {"pica", "pica"},
    {"point size", "corps"},
    {"proof", "epreuve"},
    {"ragged right", "aligne a gauche"},
    {"recto", "recto"},
    {"running head", "titre courant"},
    {"serif", "empattement"},
    {"small caps", "petites capitales"},
    {"spread", "double page"},
    {"tracking", "approche"},
    {"typeface", "police"},
    {"verso", "verso"},
    {"widow", "ligne veuve"},
    {"x-height", "hauteur d'x"},
};

const Pairs kUnits = {
    {"cm", "centimetre"},
    {"ddp", "Didot point"},
    {"in", "inch"},
    {"mm", "millimetre"},
    {"pc", "pica"},
    {"pt", "point"},
    {"px", "pixel"},
    {"cic", "cicero"},
    {"em", "em quad"},
    {"en", "en quad"},
    {"q", "quarter millimetre"},
};

const Pairs kTags = {
    {"BODY", "Body text, 10/12 serif"},      {"H1", "Heading 1, 18/22 bold"},
    {"H2", "Heading 2, 14/17 bold"},         {"H3", "Heading 3, 11/14 bold italic"},
    {"CAPTION", "Caption, 8/10 italic"},     {"FOOTNOTE", "Footnote, 8/9.5"},
    {"BULLET", "Bulleted list, 10/12"},      {"NUMBERED", "Numbered list, 10/12"},
    {"QUOTE", "Block quote, 9/12 indented"}, {"TABLE", "Table text, 8/10 sans"},
    {"CHAPTER", "Chapter title, 24/28"},     {"CODE", "Program text, 9/11 mono"},
};

struct KeyEntry {
    const char* key;
    int32_t position;
};

const std::vector<KeyEntry> kAuthors = {
    {"Bringhurst", 2}, {"Bringhurst", 18}, {"Bringhurst", 19}, {"Bringhurst", 33},
    {"Tschichold", 7}, {"Tschichold", 21}, {"Tschichold", 29}, {"Lupton", 5},
    {"Lupton", 12},    {"Lupton", 36},     {"Felici", 14},     {"Felici", 25},
    {"Williams", 10},  {"Williams", 31},   {"Ruari", 4},       {"Ruari", 26},
};

const std::vector<KeyEntry> kTopics = {
    {"dashes", 10},  {"dashes", 11},  {"layout", 3},   {"layout", 6},    {"layout", 14},  {"layout", 21},
    {"layout", 31},  {"letters", 1},  {"letters", 8},  {"letters", 30},  {"letters", 36}, {"measure", 23},
    {"measure", 24}, {"printing", 3}, {"printing", 7}, {"printing", 25}, {"spacing", 18}, {"spacing", 19},
    {"spacing", 32}, {"lines", 22},   {"lines", 35},   {"lines", 15},
};

std::string Padded(const char* text, size_t length) {
    std::string out(text);
    out.resize(length, '\0');
    return out;
}

std::string Dictionary(const std::string& folder, const char* name, uint16_t keyLength, uint16_t recordLength,
                       const Pairs& terms) {
    std::unique_ptr<ctp::DataFile> data;
    std::unique_ptr<ctp::KeyFile> index;
    ctp::IndexOptions options;
    options.keyLength = keyLength;
    if (ctp::DataFile::Create(folder + "/" + name + ".DAT", recordLength, data) != CTP_OK ||
        ctp::KeyFile::Create(folder + "/" + name + ".DAX", options, index) != CTP_OK)
        return std::string("cannot create ") + name;
    for (const auto& [left, right] : terms) {
        std::string record = Padded(left, keyLength) + Padded(right, recordLength - keyLength);
        uint32_t position = 0;
        if (ctp::AddKeyedRecord(*data, *index, reinterpret_cast<const uint8_t*>(record.data()), position) !=
            CTP_OK)
            return std::string("cannot add ") + left + " to " + name;
    }
    if (data->Sync() != CTP_OK || index->Sync() != CTP_OK) return std::string("cannot write ") + name;
    return {};
}

std::string KeyTable(const std::string& folder, const char* name, const std::vector<KeyEntry>& entries) {
    std::unique_ptr<ctp::KeyFile> index;
    ctp::IndexOptions options;
    options.keyLength = 20;
    options.duplicates = true;
    if (ctp::KeyFile::Create(folder + "/" + name + ".IDX", options, index) != CTP_OK)
        return std::string("cannot create ") + name;
    for (const KeyEntry& e : entries) {
        std::string key = Padded(e.key, options.keyLength);
        if (index->Add(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(e.position)) !=
            CTP_OK)
            return std::string("cannot add ") + e.key + " to " + name;
    }
    if (index->Sync() != CTP_OK) return std::string("cannot write ") + name;
    return {};
}

} // namespace

std::string WriteSampleDatabase(const std::string& hostFolder) {
    for (std::string problem :
         {Dictionary(hostFolder, "GLOSSARY", 16, 48, kGlossary),
          Dictionary(hostFolder, "UNITS", 8, 40, kUnits), Dictionary(hostFolder, "TAGS", 12, 44, kTags),
          KeyTable(hostFolder, "AUTHORS", kAuthors), KeyTable(hostFolder, "TOPICS", kTopics)})
        if (!problem.empty()) return problem;
    return {};
}

} // namespace sampledb
