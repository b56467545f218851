// The database host's layout files as a user's editor leaves them: code page 1252 or UTF-8 (with
// or without a byte-order mark), LF or CR LF. The text is made code page 1252 (never longer than
// it was) or refused with a reason, then parses into head, record and tail lines or is refused
// with a message; a parsed layout holds no line end within a line.
#include "fuzz_support.h"

#include "console.h"
#include "filterrun.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::string text(reinterpret_cast<const char*>(data), size), problem;
    if (!dbhost::TextInCodePage(text, problem)) {
        if (problem.empty()) std::abort();
        return 0;
    }
    if (text.size() > size) std::abort(); // a character of the code page is one byte
    dbhost::Layout layout;
    std::string error;
    if (!dbhost::ParseLayout(text, layout, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto* part : {&layout.head, &layout.record, &layout.tail})
        for (const dbhost::LayoutLine& line : *part)
            if (line.text.find('\n') != std::string::npos) std::abort();
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("cp1252", std::string("Unit\xE9s \x80\n@record\n[Left Term] \xB7 [Right Term]\n@end\n"));
    fuzz::Seed("utf8",
               std::string("\xEF\xBB\xBFUnit\xC3\xA9s \xE2\x82\xAC\r\n@record\r\n[Left Term]\r\n@end\r\n"));
    fuzz::Seed("beyond", std::string("@record\n[Left Term] \xE4\xB8\xAD\n@end\n"));
    fuzz::Seed("macros", std::string("{TITLE:a\\}b}\\x41\\\n@record\n{ROWSTART:0}[A\\]B]{ROWEND}\n@end\n"));
}
