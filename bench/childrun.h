// A program run in a process of its own, as a peer of a benchmark: its output goes to /dev/null,
// and the system's account of the child says what it cost.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildRun {
    double seconds = -1;  // CPU time (user and system); -1 when it did not run or did not end
    double megabytes = 0; // peak resident memory
    int status = -1;      // its exit status
};

// Runs `args` (a path, or a name found on $PATH, and its arguments) in `env` (the process's own
// when empty).
inline ChildRun RunChild(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return run;
    run.status = WEXITSTATUS(status);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    run.seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}
