// OpenSP's onsgmls as the peer of schemora's DTD import: one run in a process of its own, timed
// by the CPU time the system charges the child.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Runs `onsgmls -s` on the document and gives the CPU time the child used, in seconds.
inline double OnsgmlsCpuSeconds(const std::string& document) {
    std::vector<std::string> args = {"onsgmls", "-s", "-wno-valid", document};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SGML_CATALOG_FILES=/etc/sgml/catalog"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SGML_CATALOG_FILES=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, "onsgmls", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status;
    struct rusage usage;
    if (::wait4(pid, &status, 0, &usage) != pid) return -1;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times onsgmls on a document of this text, written to `document` for the runs.
inline void OnsgmlsRuns(benchmark::State& state, const std::string& document,
                        const std::string& documentText) {
    std::ofstream(document) << documentText;
    for (auto _ : state) {
        double seconds = OnsgmlsCpuSeconds(document);
        if (seconds < 0) {
            state.SkipWithError("onsgmls did not run (is OpenSP installed?)");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::remove(document.c_str());
}
