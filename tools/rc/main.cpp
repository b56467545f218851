// suite_rc [--program | --library] [-I folder]... [--depfile file] -o out.cpp script.rc
// Compiles a resource script into a C++ source; on an error prints "file:line: error: ..." and
// exits with 1, leaving no output.
#include "rc.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

// Returns 2 so that a wrong command line can be told from a failed compilation, which exits with
// 1.
int Usage() {
    std::cerr
        << "usage: suite_rc [--program | --library] [-I folder]... [--depfile file] -o out.cpp script.rc\n";
    return 2;
}

std::string Escaped(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '$') out.push_back(c == '$' ? '$' : '\\');
        out.push_back(c);
    }
    return out;
}

// Writes beside the target and renames, so a reader of `path` does not meet a half-written file.
bool WriteAtomically(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    {
        // The stream lives in its own block so that it is closed before the rename.
        std::ofstream out(temp, std::ios::binary);
        out << text;
        if (!out.flush()) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    bool library = false;
    std::vector<std::string> dirs;
    std::string out, depfile, script;
    // An option that needs a value matches only when another argument follows; otherwise it falls
    // through to the usage text, as does a second script name.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--program")
            library = false;
        else if (a == "--library")
            library = true;
        else if (a == "-I" && i + 1 < argc)
            dirs.push_back(argv[++i]);
        else if (a == "-o" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (!a.empty() && a[0] != '-' && script.empty())
            script = a;
        else
            return Usage();
    }
    if (script.empty() || out.empty()) return Usage();
    try {
        rc::Compiled compiled = rc::CompileScript(script, dirs);
        if (!WriteAtomically(out, rc::EmitSource(compiled, library))) {
            std::cerr << out << ": error: cannot write the output\n";
            return 1;
        }
        // The dependency file comes last, once the source it describes is in place.
        if (!depfile.empty()) {
            std::string deps = Escaped(out) + ":";
            for (const std::string& d : compiled.dependencies)
                deps += " \\\n  " + Escaped(d);
            if (!WriteAtomically(depfile, deps + "\n")) {
                std::cerr << depfile << ": error: cannot write the dependency file\n";
                return 1;
            }
        }
    } catch (const rc::Error& e) {
        std::cerr << e.where.file << ":" << e.where.line << ": error: " << e.what() << "\n";
        // An output left by an earlier run is removed too, so a build cannot take it for the
        // result of this script.
        std::remove(out.c_str());
        return 1;
    }
    return 0;
}
