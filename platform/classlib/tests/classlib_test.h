// Helpers of the class library's tests.
#pragma once

#include "classlib/exceptions.h"
#include "win32/standin_user.h"

#include <functional>
#include <string>
#include <vector>

// The cause of the exception of type E that `body` throws (deleted here); -1 when it throws none.
template <class E> int CauseOf(const std::function<void()>& body) {
    try {
        body();
    } catch (E* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// While it lives: every message box's text is kept and the box answered with `answer`; no
// dialog responder is left behind.
struct RecordedBoxes {
    std::vector<std::string> texts;
    int answer = IDOK;
    RecordedBoxes() {
        standin::SetBoxResponder([this](const standin::ShownBox& b) {
            texts.push_back(b.text);
            return answer;
        });
    }
    ~RecordedBoxes() {
        standin::SetBoxResponder(nullptr);
        standin::SetDialogResponder(nullptr);
    }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;
};
