// Controls of the USER stand-in for tests and tools: a responder that answers modal boxes,
// and the records of what was shown, beeped and asked of help.
#pragma once

#include "wintypes.h"

#include <functional>
#include <string>
#include <vector>

namespace standin {

struct ShownBox {
    HWND owner;
    std::string caption;
    std::string text;
    UINT style;
};

// Answers every message box; without one a box answers its default button (and, when no
// display shows it, is written to stderr).
using BoxResponder = std::function<int(const ShownBox&)>;
void SetBoxResponder(BoxResponder responder);

struct HelpRequest {
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
};

// Everything shown, beeped or asked since the last Clear.
const std::vector<ShownBox>& ShownBoxes();
const std::vector<UINT>& Beeps();
const std::vector<HelpRequest>& HelpRequests();
void ClearUserRecords();

// The resource number of a standard cursor handle (32512...), or 0.
unsigned StandardCursorId(HCURSOR cursor);

} // namespace standin
