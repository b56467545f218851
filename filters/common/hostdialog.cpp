#include "placing.h"

#include "win32/user.h"

void PlaceInOwnersCorner(HWND dialog, HWND owner) {
    RECT box, client, frame;
    GetWindowRect(dialog, &box);
    if (!owner || !GetClientRect(owner, &client) || !GetWindowRect(owner, &frame)) return;
    POINT corner = {client.right, client.bottom};
    ClientToScreen(owner, &corner);
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    int x = corner.x - width;
    int y = corner.y - height;
    if (x < frame.left) x = frame.left;
    if (y < frame.top) y = frame.top;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (x + width > screenWidth) x = screenWidth - width;
    if (y + height > screenHeight) y = screenHeight - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
