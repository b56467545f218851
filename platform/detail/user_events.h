// What the presenter and the cross-process link need of USER's queue: file descriptors to wait
// on while the queue is empty, and a hook that runs when the screen has changed and the queue
// is about to wait (so a display is refreshed once per burst of painting).
#pragma once

#include <functional>

namespace standin {

// `ready` runs inside the queue's wait when `fd` is readable, or without waiting when `pending`
// says that events were already read from it (a client library's own buffer). Returns an id for
// removal.
int AddEventSource(int fd, std::function<void()> ready, std::function<bool()> pending = nullptr);
void RemoveEventSource(int id);

struct DisplayHooks {
    std::function<void()> flush;         // the screen changed: show it
    std::function<void()> cursorChanged; // SetCursor / ShowCursor / SetCursorPos
    bool interactive = false;            // a person can answer modal loops
    // A program is about to read the clipboard: what another display client holds is brought in.
    std::function<void()> clipboardReading;
};
void SetDisplayHooks(DisplayHooks hooks);
const DisplayHooks& GetDisplayHooks();

} // namespace standin
