// entmgr: the entity manager that schemora's token pump uses for DTD import and export. An
// input delivers a file as runs of text (after one token naming the file); external entities
// are found through SGML catalogs (the argument text names the catalog files). An output takes
// the program's token stream and writes it as DTD text, aside first (under a unique name made
// exclusively in the target's folder) and then put in place.
#include "catalog.h"
#include "dtdwriter.h"
#include "entmgr.h"
#include "io/kvqapi.h"
#include "win32/kernel_files.h"
#include "win32/kernel_save.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

constexpr size_t kRunUnits = 4096;

// A file's bytes become units one to one, sixteen a turn.
void WidenBytes(const char* bytes, size_t n, uint16_t* units) {
    using Bytes = uint8_t __attribute__((vector_size(16)));
    using Units = uint16_t __attribute__((vector_size(32)));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes block;
        std::memcpy(&block, bytes + i, sizeof block);
        Units wide = __builtin_convertvector(block, Units);
        std::memcpy(units + i, &wide, sizeof wide);
    }
    for (; i < n; ++i)
        units[i] = static_cast<unsigned char>(bytes[i]);
}

struct Input {
    std::string path;        // as given (a system path)
    std::string description; // for messages
    std::string bytes;
    size_t position = 0;
    bool pathSent = false;
    bool failed = false;
    std::vector<uint16_t> units; // the run handed out last
};

struct Output {
    std::string path;
    DtdWriter writer;
    bool done = false;
};

// The written text put in place once the stream has ended. Out of line: kvqWrite runs once a
// token and keeps its frame small.
__attribute__((noinline)) bool WriteOut(Output& output) {
    output.done = true;
    SaveAside save(output.path.c_str(), "dtd");
    FILE* file = save.Ready() ? WinFopen(save.TempName(), "wb") : nullptr;
    bool ok = file && output.writer.Write(file);
    ok = file && std::fflush(file) == 0 && ok;
    ok = file && std::fclose(file) == 0 && ok;
    return ok && save.Commit();
}

bool ReadFile(const std::string& path, std::string& bytes) {
    FILE* file = WinFopen(path.c_str(), "rb");
    if (!file) return false;
    // Its room made once at the file's size, instead of growing (into fresh memory) as it is read.
    struct stat st;
    if (::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 30))
        bytes.reserve(bytes.size() + static_cast<size_t>(st.st_size));
    char buffer[65536];
    size_t n;
    // A short read is the end (or an error, told below): nothing is read past it.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, n);
        if (n < sizeof buffer) break;
    }
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Counts the main inputs made: each starts a parse, whose catalog lookups see the files as they
// are then.
unsigned g_parses = 0;

KvqHandle NewInput(const std::string& path, const std::string& description) {
    auto* input = new (std::nothrow) Input;
    if (!input) return 0;
    input->path = path;
    input->description = description;
    input->failed = !ReadFile(path, input->bytes);
    return reinterpret_cast<KvqHandle>(input);
}

Input* InputOf(KvqHandle handle) {
    return reinterpret_cast<Input*>(handle);
}

int Describe(const std::string& text, TextReceiver* receiver) {
    if (!receiver || !receiver->grow) return 0;
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFE));
    uint16_t capacity = receiver->grow(receiver, n);
    if (capacity < n || !receiver->units) n = capacity;
    for (uint16_t i = 0; i < n && receiver->units; ++i)
        receiver->units[i] = static_cast<unsigned char>(text[i]);
    receiver->length = n;
    receiver->grow(receiver, 0);
    return n;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void kvqSetEManEnv(void* environment) {
    (void)environment; // names and texts need nothing of the environment here
}

__attribute__((visibility("default"))) KvqHandle kvqCreateStdIn(const char* argument, const char* path) {
    (void)argument;
    if (!path) return 0;
    ++g_parses;
    KvqHandle handle = NewInput(path, path);
    if (handle && InputOf(handle)->failed) {
        delete InputOf(handle);
        return 0;
    }
    return handle;
}

__attribute__((visibility("default"))) KvqHandle kvqCreateInput(uint16_t kind, const char* argument,
                                                                uintptr_t a, uintptr_t b) {
    (void)b;
    // The catalogs are read once per argument text and kept for the next parses (the library
    // stays loaded), looked over again when a parse starts.
    static std::map<std::string, std::pair<std::unique_ptr<Catalogs>, unsigned>> cache;
    auto& [held, parse] = cache[argument ? argument : ""];
    if (!held) {
        held = std::make_unique<Catalogs>(argument ? argument : "");
        parse = g_parses;
    } else if (parse != g_parses) {
        held->Refresh();
        parse = g_parses;
    }
    Catalogs& catalogs = *held;
    if (kind == kEntityKindDeclaration) {
        // No declaration named: an empty input, and the parser keeps the syntax it has.
        const auto* request = reinterpret_cast<const KvqEntityRequest*>(a);
        std::string file = catalogs.SgmlDeclaration(request && request->systemId ? request->systemId : "");
        auto* input = new (std::nothrow) Input;
        if (!input) return 0;
        input->path = file;
        input->description = "SGML declaration" + (file.empty() ? std::string() : " (" + file + ")");
        input->failed = !file.empty() && !ReadFile(file, input->bytes);
        return reinterpret_cast<KvqHandle>(input);
    }
    if (kind != kEntityKindExternal || !a) return 0;
    const auto* request = reinterpret_cast<const KvqEntityRequest*>(a);
    std::string base = request->base ? request->base : "";
    std::string system = request->systemId ? request->systemId : "";
    if (!system.empty() && system[0] == '<') { // a formal system identifier: its storage object
        size_t close = system.find('>');
        system = close == std::string::npos ? system : system.substr(close + 1);
    }
    std::string file = catalogs.ResolveParameterEntity(request->name ? request->name : "",
                                                       request->publicId ? request->publicId : "", system);
    if (file.empty() && !system.empty()) file = RelativeTo(base, system);
    std::string description = std::string("%") + (request->name ? request->name : "");
    if (request->publicId) description += std::string(" \"") + request->publicId + "\"";
    if (file.empty()) {
        description += " (not found through the catalogs)";
    } else {
        description += " (" + file + ")";
    }
    // An entity that cannot be read still gets an input: its read fails, so that the parser
    // reports the reference where it stands.
    auto* input = new (std::nothrow) Input;
    if (!input) return 0;
    input->path = file;
    input->description = description;
    input->failed = file.empty() || !ReadFile(file, input->bytes);
    return reinterpret_cast<KvqHandle>(input);
}

__attribute__((visibility("default"))) int kvqRead(KvqHandle handle, TokenEvent* event) {
    Input* input = InputOf(handle);
    if (!input || !event || input->failed) return 0;
    TokenEndpoint* requester = reinterpret_cast<TokenEndpoint*>(event->count);
    if (event->code != kActRead) {
        event->Consume();
        return 1;
    }
    if (!input->pathSent) {
        input->pathSent = true;
        input->units.clear();
        for (unsigned char c : input->path)
            input->units.push_back(c);
        input->units.push_back(0);
        event->code = kTokEntityPath;
        event->form = kFormTerminated;
        event->data = reinterpret_cast<uintptr_t>(input->units.data());
    } else if (input->position < input->bytes.size()) {
        size_t n = std::min(kRunUnits, input->bytes.size() - input->position);
        input->units.resize(n);
        WidenBytes(input->bytes.data() + input->position, n, input->units.data());
        input->position += n;
        event->code = kTokEntityTextRun;
        event->form = kFormCounted;
        event->data = reinterpret_cast<uintptr_t>(input->units.data());
        event->count = n;
    } else {
        event->code = kTokEnd;
        event->form = kFormBare;
    }
    event->target = requester;
    return 1;
}

__attribute__((visibility("default"))) void kvqRewind(KvqHandle handle) {
    if (Input* input = InputOf(handle)) {
        input->position = 0;
        input->pathSent = false;
    }
}

__attribute__((visibility("default"))) int kvqGetProgress(KvqHandle handle, int scale) {
    Input* input = InputOf(handle);
    if (!input || input->bytes.empty()) return -1;
    return static_cast<int>((static_cast<long long>(input->position) * scale + input->bytes.size() / 2) /
                            static_cast<long long>(input->bytes.size()));
}

__attribute__((visibility("default"))) void kvqCloseInput(KvqHandle handle) {
    delete InputOf(handle);
}

__attribute__((visibility("default"))) int kvqInputDesc(KvqHandle handle, TextReceiver* receiver) {
    Input* input = InputOf(handle);
    return input ? Describe(input->description, receiver) : 0;
}

__attribute__((visibility("default"))) KvqHandle kvqCreateStdOut(const char* argument, const char* path) {
    (void)argument;
    if (!path) return 0;
    auto* output = new (std::nothrow) Output;
    if (!output) return 0;
    output->path = path;
    // Refused at once when the file cannot be saved there (no folder, a read-only file).
    if (!SaveAside(path, "dtd").Ready()) {
        delete output;
        return 0;
    }
    return reinterpret_cast<KvqHandle>(output);
}

__attribute__((visibility("default"))) KvqHandle kvqCreateOutput(uint16_t, const char*, uintptr_t,
                                                                 uintptr_t) {
    return 0; // the parser never asks for further outputs
}

__attribute__((visibility("default"))) int kvqWrite(KvqHandle handle, TokenEvent* event) {
    auto* output = reinterpret_cast<Output*>(handle);
    if (!output || !event) return 0;
    bool ok = true;
    if (!output->done) {
        output->writer.Put(*event);
        if (output->writer.Finished()) ok = WriteOut(*output);
    }
    event->Consume();
    return ok ? 1 : 0;
}

__attribute__((visibility("default"))) void kvqCloseOutput(KvqHandle handle) {
    delete reinterpret_cast<Output*>(handle);
}

__attribute__((visibility("default"))) int kvqOutputDesc(KvqHandle handle, TextReceiver* receiver) {
    auto* output = reinterpret_cast<Output*>(handle);
    return output ? Describe(output->path, receiver) : 0;
}
}
