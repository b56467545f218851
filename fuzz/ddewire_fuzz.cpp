// What DDE programs exchange: a question or answer frame from another program, and the table of
// registered service names. What reads writes back the same bytes.
#include "fuzz_support.h"

#include "ddewire.h"

#include <cstdlib>

// The parser takes a frame without the four bytes the writer puts in front, so a 20-byte input
// that parses must come back as 24 bytes, equal from offset 4 on. The same input is then tried
// separately as a service table, which has no such prefix and must match in full.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    using namespace standin::user;
    DdeFrame frame;
    if (ParseDdeFrame(data, size, frame)) {
        std::string again = WriteDdeFrame(frame);
        if (again.size() != size + 4 ||
            again.compare(4, size, reinterpret_cast<const char*>(data), size) != 0)
            std::abort();
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<DdeService> services;
    if (ParseDdeServices(bytes, services) && WriteDdeServices(services) != bytes) std::abort();
    return 0;
}

void FuzzSeeds() {
    using namespace standin::user;
    DdeFrame execute;
    execute.kind = DdeFrameKind::Execute;
    execute.sequence = 7;
    execute.conversation = 3;
    // The explicit length keeps the trailing NUL: eleven characters of command plus one.
    execute.data = std::string("[Open(\"x\")]\0", 12);
    // Drops the four leading bytes, because the target parses what follows them.
    fuzz::Seed("execute", WriteDdeFrame(execute).substr(4));
    DdeFrame connect;
    connect.kind = DdeFrameKind::Connect;
    connect.service = "IExplore";
    connect.topic = "WWW_OpenURL";
    fuzz::Seed("connect", WriteDdeFrame(connect).substr(4));
    DdeFrame answer;
    answer.status = 1;
    answer.item = "Last";
    answer.data = "text";
    fuzz::Seed("answer", WriteDdeFrame(answer).substr(4));
    fuzz::Seed("services", WriteDdeServices({{100, "Zelta"}, {200, "IExplore"}}));
}
