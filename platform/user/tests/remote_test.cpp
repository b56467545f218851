// Two processes exchange window messages over the local socket.
#include "suite_test.h"
#include "user_test.h"

#include <climits>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace usertest;

namespace {

// The child is a program of its own, looked up beside the running test program, so both must be
// built into the same folder.
std::string ChildPath() {
    return suite_test::ProgramFolder() + "/win32_user_child";
}

class Remote : public UserTest {};

TEST_F(Remote, ASentMessageCrossesAndNestedSendsAreServed) {
    HWND mine = Top("host");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    // The pipe becomes the new program's stdout, so the handle it prints arrives here. Exit code
    // 127 is reached only when execl fails; nothing has been written then and the fscanf assertion
    // reports it.
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        std::string path = ChildPath();
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // While this process kept its own write end open, a child that died without printing would
    // leave the read below waiting instead of ending.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    unsigned value = 0;
    ASSERT_EQ(std::fscanf(f, "%u", &value), 1) << "the child did not start";
    HWND child = static_cast<HWND>(UlongToHandle(value));
    EXPECT_NE(value & 0xF000, HandleToUlong(mine) & 0xF000) << "another process has another slot";
    EXPECT_TRUE(IsWindow(child));
    EXPECT_TRUE(IsWindow(static_cast<HWND>(UlongToHandle(value & 0xFFFF)))) << "the low word names it too";
    DWORD childPid = 0;
    GetWindowThreadProcessId(child, &childPid);
    EXPECT_EQ(childPid, static_cast<DWORD>(pid));

    std::vector<WPARAM> nested;
    SetHook([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
        if (m != WM_USER + 2) return false;
        nested.push_back(w);
        r = static_cast<LRESULT>(w + 1);
        return true;
    });
    // 21 goes out, and before answering the child sends 22 back to this window. The hook returns
    // 23, the child finds 21 + 2 and replies 21 * 2 = 42; a wrong echo would make it 1042.
    EXPECT_EQ(SendMessageA(child, WM_USER + 1, 21, reinterpret_cast<LPARAM>(mine)), 42);
    EXPECT_EQ(nested, std::vector<WPARAM>{22});
    EXPECT_EQ(SendMessageA(child, WM_USER + 3, 0, 0), 1) << "the child knows the message came from elsewhere";
    EXPECT_FALSE(InSendMessage());

    EXPECT_TRUE(PostMessageA(child, WM_CLOSE, 0, 0));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(f);
    EXPECT_FALSE(IsWindow(child)) << "the window went with its process";
    EXPECT_EQ(SendMessageA(child, WM_USER + 1, 1, 0), 0);
}

} // namespace
