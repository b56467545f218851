// The DTD parser (parsecore): pieces of the input separated by NUL bytes are the DTD, the SGML
// declaration and the texts of the external entities it asks for, in order. Every parse ends,
// and what it wrote decodes as whole tokens; an error names the file.
#include "fuzz_support.h"

#include "cp1252.h"
#include "dtdparser.h"
#include "io/tokens.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the parser wrote decodes as whole tokens.
void CheckTokens(const DtdParser::Units& out) {
    for (size_t at = 0; at < out.size();) {
        TokenEvent event;
        long used = DecodeToken(out.data() + at, out.size() - at, event);
        if (used <= 0) std::abort();
        at += static_cast<size_t>(used);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    DtdSyntax syntax;
    syntax.foldGeneral = pieces[0].size() % 2 == 0; // either setting of the application
    if (pieces.size() > 1) syntax.Apply(pieces[1]);
    DtdParser parser(BytesToUnits(pieces[0]), "input.dtd", syntax);
    // The output handed over in small pieces, or whole.
    if (pieces[0].size() % 3 == 0) parser.FlushAfter(64);
    size_t next = 2;
    DtdParser::Status status;
    // Each entity is asked for at most once, so the parse ends within the pieces it is given.
    for (int round = 0;;) {
        status = parser.Parse();
        if (status == DtdParser::kFlush) {
            if (parser.Output().size() < 64) std::abort();
            CheckTokens(parser.Output());
            parser.DropOutput();
            continue;
        }
        if (status != DtdParser::kNeed) break;
        if (++round > 1000) std::abort();
        if (next < pieces.size()) {
            std::u16string text = BytesToUnits(pieces[next]);
            parser.Provide(&text, "entity" + std::to_string(next) + ".ent");
            ++next;
        } else {
            parser.Provide(nullptr, std::string());
        }
    }
    if (status == DtdParser::kError && parser.Error().compare(0, 10, "input.dtd:") != 0 &&
        parser.Error().compare(0, 6, "entity") != 0)
        std::abort();
    CheckTokens(parser.Output());
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("declarations", "<!ENTITY % inline \"#PCDATA|em\" -- phrase -->\n"
                               "<!ELEMENT (doc|part) - O (title, (%inline;)*) -(doc) +(note)>\n"
                               "<!ELEMENT title O O RCDATA>\n<!ELEMENT (em|note) - - ANY>\n"
                               "<!ATTLIST doc id ID #IMPLIED kind (a|b) \"a\" n NUMBERS #FIXED \"1 2\">\n"
                               "<!NOTATION gif PUBLIC \"-//A//NOTATION GIF//EN\">\n"
                               "<!ATTLIST #NOTATION gif dpi NUMBER #IMPLIED>\n"
                               "<!ENTITY logo SYSTEM \"logo.gif\" NDATA gif [dpi=72]>\n"
                               "<!ENTITY tag STARTTAG \"em\"><!ENTITY sure \"100%\xE9 &#RE;\">\n"
                               "<![ IGNORE [ <!ELEMENT x - - EMPTY> ]]>\n");
    fuzz::Seed("entities", std::string("<!ENTITY % mods PUBLIC \"-//A//ENTITIES M//EN\">\n%mods;\n"
                                       "<!ELEMENT a - - (%grp;)>") +
                               '\0' +
                               "<!SGML \"ISO 8879:1986\" NAMING LCNMSTRT \"_\" UCNMSTRT \"_\" "
                               "NAMESTRT 192-214 NAMECASE GENERAL NO ENTITY YES>" +
                               '\0' + "<!ENTITY % grp \"b|c\"><!ELEMENT (b|c) - - EMPTY>");
    fuzz::Seed("external-subset", std::string("<!DOCTYPE doc SYSTEM \"doc.dtd\">") + '\0' + '\0' +
                                      "<!ELEMENT doc - - (#PCDATA)>");
    fuzz::Seed("doctype", "<!DOCTYPE doc [ <!ELEMENT doc - - (#PCDATA)> <!ATTLIST doc a CDATA #IMPLIED> ]>");
}
