// Another process for the temporary-file tests, driven line by line on standard input:
//   init    starts the service, writes TempInit's answer
//   create  makes a temporary file, writes "child" into it, writes "<id> <path>"
//   term    ends the service, writes "ok"
// At the end of its input it exits without ending the service (as a crashed program would).
#include "config.h"
#include "tempfile.h"

#include <cstdio>
#include <string>

namespace {

bool ReadLine(std::string& line) {
    line.clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

} // namespace

int main(int argc, char** argv) {
    ConfigSetProduct(argc > 1 ? argv[1] : "Quillon");
    ConfigSetVersion(argc > 2 ? argv[2] : "6.0");
    std::string line;
    while (ReadLine(line)) {
        if (line == "init") {
            std::printf("%d\n", TempInit());
        } else if (line == "create") {
            TempStreamId id = 0;
            HMMIO h = TempStreamCreate(&id, 0);
            char path[MAX_PATH] = "";
            if (h) {
                mmioWrite(h, "child", 5);
                TempMmioClose(h);
                TempStreamGetPath(id, path, sizeof path);
            }
            std::printf("%u %s\n", id, path);
        } else if (line == "term") {
            TempTerm();
            std::printf("ok\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
