// Resource scripts through the resource compiler: a script compiles or stops with an error that
// names a line; nothing else may escape. The sample folder's images and header lie beside it.
#include "fuzz_support.h"
#include "sample_resources.h"

#include "rc.h"
#include "win32/standin.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string ScriptFolder() {
    return standin::DataRoot() + "/scripts";
}

// The files the scripts name, beside the input.
void CopyIncludedFiles() {
    namespace fs = std::filesystem;
    fs::create_directories(ScriptFolder());
    for (const char* name : {"test_ids.h", "app.ico", "logo.bmp", "pointer.cur"})
        fs::copy_file(fs::path(fuzz::SampleScriptFolder()) / name, fs::path(ScriptFolder()) / name,
                      fs::copy_options::overwrite_existing);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput(CopyIncludedFiles);
    const std::string path = ScriptFolder() + "/input.rc";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        rc::Compiled compiled = rc::CompileScript(path, {});
        rc::EmitSource(compiled, true);
    } catch (const rc::Error& e) {
        if (e.where.line < 0) std::abort();
    }
    return 0;
}

void FuzzSeeds() {
    for (const char* name : {"all_kinds.rc", "library.rc", "modself.rc"}) {
        std::ifstream in(fuzz::SampleScriptFolder() + "/" + name, std::ios::binary);
        fuzz::Seed(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    fuzz::Seed("preprocessor", std::string("#define BASE 100\n#define NEXT (BASE + 1)\n#if NEXT > 100\n"
                                           "STRINGTABLE BEGIN NEXT, \"next\\tone\" BASE \"base\" END\n"
                                           "#elif defined(OTHER)\n#error\n#else\n#endif\n"
                                           "7 RCDATA BEGIN 1, 2L, \"bytes\", L\"wide\" END\n"));
}
