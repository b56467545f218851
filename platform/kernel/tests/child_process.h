// Starts the kernel tests' helper program (win32_kernel_child) with pipes on its standard input
// and output, so a test can talk to it line by line.
#pragma once

#include "suite_test.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kernel_test {

inline std::string ChildProgram() {
    return suite_test::ProgramFolder() + "/win32_kernel_child";
}

class Child {
  public:
    explicit Child(std::vector<std::string> args) {
        int in[2], out[2];
        // Close-on-exec, so a later child does not keep this one's pipes open.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = ChildProgram();
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = ::fdopen(out[0], "r");
    }
    ~Child() {
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_) std::fclose(fromChild_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

    std::string ReadLine() {
        std::string line;
        int c;
        while (fromChild_ && (c = std::fgetc(fromChild_)) != EOF && c != '\n')
            line += static_cast<char>(c);
        return line;
    }
    void Tell(const std::string& line) {
        std::string text = line + "\n";
        if (::write(toChild_, text.data(), text.size()) < 0) return;
    }
    // The exit status after the child ends (it is told to end by closing its input).
    int Finish() {
        ::close(toChild_);
        toChild_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return status;
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toChild_ = -1;
    FILE* fromChild_ = nullptr;
};

} // namespace kernel_test
