// A small program that the kernel tests start as another process:
//   exit <n>                 ends with exit code n
//   pause                    waits until it is killed
//   report <NAME> <args...>  writes NAME's value, the current folder and each argument, a line each
//   sem-join <name>          joins a named semaphore as the temporary-file service does (create
//                            with count 1, maximum 100000; when it existed, release 1), writes
//                            "<existed> <previous count>", waits for a line on stdin, takes one
//                            count (time-out 0), writes the wait result and closes the handle
//   sem-hold <name>          creates the semaphore with count 5, writes "ready" and waits for
//                            end of input (or to be killed)
#include "win32/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string ReadLine() {
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line += static_cast<char>(c);
    return line;
}

int SemJoin(const char* name) {
    HANDLE h = CreateSemaphoreA(nullptr, 1, 100000, name);
    if (!h) return 2;
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    LONG previous = -1;
    if (existed && !ReleaseSemaphore(h, 1, &previous)) return 3;
    std::printf("%d %ld\n", existed ? 1 : 0, static_cast<long>(previous));
    std::fflush(stdout);
    ReadLine();
    std::printf("%lu\n", static_cast<unsigned long>(WaitForSingleObject(h, 0)));
    std::fflush(stdout);
    CloseHandle(h);
    return 0;
}

int SemHold(const char* name) {
    HANDLE h = CreateSemaphoreA(nullptr, 5, 10, name);
    if (!h) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(h);
    return 0;
}

int Report(int argc, char** argv) {
    char value[256] = "";
    DWORD n = GetEnvironmentVariableA(argv[2], value, sizeof value);
    std::printf("%s=%s\n", argv[2], n ? value : "(unset)");
    char cwd[4096];
    std::printf("cwd=%s\n", ::getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 3; i < argc; ++i)
        std::printf("%s\n", argv[i]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    std::string command = argv[1];
    if (command == "exit" && argc == 3) return std::atoi(argv[2]);
    if (command == "pause") {
        for (;;)
            ::pause();
    }
    if (command == "report" && argc >= 3) return Report(argc, argv);
    if (command == "sem-join" && argc == 3) return SemJoin(argv[2]);
    if (command == "sem-hold" && argc == 3) return SemHold(argv[2]);
    return 101;
}
