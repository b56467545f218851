// Helpers of the class library's tests.
#pragma once

#include "classlib/exceptions.h"

#include <functional>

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
