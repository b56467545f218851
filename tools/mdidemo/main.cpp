// The MDI demo program: `mdidemo [file.note|file.shapes]`. Under X it shows in the presenter's
// window; without a display it has nothing to show and ends.
#include "mdidemo.h"

#include "win32/standin_present.h"

#include <cstdio>
#include <string>

namespace {
CDemoApp g_app;
}

int main(int argc, char** argv) {
    if (!standin::StartPresenter()) {
        std::fprintf(stderr, "mdidemo: no display\n");
        return 1;
    }
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += std::string(i > 1 ? " " : "") + "\"" + argv[i] + "\"";
    int code = AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
    standin::StopPresenter();
    return code;
}
