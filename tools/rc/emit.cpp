// Writes the compiled resources as a C++ source: one byte array per resource and the table.
#include "rc.h"

#include <cstdio>
#include <sstream>

namespace rc {
namespace {

// A C string literal of cp1252 text, every byte outside [A-Za-z0-9_ ] escaped.
std::string Literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '_' || c == ' ') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string IdFields(const Id& id) {
    return id.numeric ? "nullptr, " + std::to_string(id.number) : Literal(id.text) + ", 0";
}

} // namespace

std::string EmitSource(const Compiled& compiled, bool library) {
    std::ostringstream o;
    o << "// Compiled resources, written by the resource compiler: do not edit.\n"
      << "#include \"win32/resource_table.h\"\n\nnamespace {\n\n";
    const auto& rs = compiled.resources;
    for (size_t i = 0; i < rs.size(); ++i) {
        const std::vector<uint8_t>& d = rs[i].data;
        o << "alignas(8) const BYTE kData" << i << "[" << (d.empty() ? 1 : d.size()) << "] = {";
        for (size_t k = 0; k < d.size(); ++k) {
            if (k % 16 == 0) o << "\n    ";
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02x,", d[k]);
            o << buf;
        }
        o << "\n};\n";
    }
    if (!rs.empty()) {
        o << "\nconst SuiteResource kEntries[] = {\n";
        for (size_t i = 0; i < rs.size(); ++i) {
            o << "    {" << IdFields(rs[i].type) << ", " << IdFields(rs[i].name) << ", " << rs[i].language
              << ", kData" << i << ", " << rs[i].data.size() << "},\n";
        }
        o << "};\n";
    }
    std::string entries = rs.empty() ? "nullptr" : "kEntries";
    o << "\n} // namespace\n\n";
    if (library) {
        o << "extern \"C\" __attribute__((visibility(\"default\"))) const SuiteResourceTable "
             "suite_resource_table = {"
          << rs.size() << ", " << entries << "};\n";
    } else {
        o << "namespace {\nconst SuiteResourceTable kTable = {" << rs.size() << ", " << entries << "};\n"
          << "[[maybe_unused]] const bool kRegistered = (SuiteRegisterProgramResources(&kTable), true);\n"
          << "} // namespace\n";
    }
    return o.str();
}

} // namespace rc
