// The presenter: shows the virtual screen in one X11 window and turns the X11 mouse, wheel and
// keyboard into input of the window system. Programs call StartPresenter at start; without a
// display (or with $SUITE_HEADLESS set) they run headless. $SUITE_SCREENSHOT names a BMP file
// that receives the screen each time it changes; while the presenter shows the screen, a PNG
// file of the same name with ".png" for its extension receives it too.
// Nothing of the system calls these; they have no Windows counterpart.
#pragma once

#include <string>

namespace standin {

struct PresenterOptions {
    std::string display; // empty: $DISPLAY
    std::string title = "Zelta Suite";
    bool headless = false; // never open a display
};

// True when a display shows the screen from now on; false: the program runs headless.
bool StartPresenter(const PresenterOptions& options = {});
void StopPresenter();
bool PresenterRunning();
// The X11 window (0 when none), for tests that send it events.
unsigned long PresenterWindow();

// The virtual screen as a PNG file (the path goes through the path mapper); false when it
// cannot be written.
bool WriteScreenPng(const std::string& path);
// A rectangle of the virtual screen (a window's, say) as a PNG file; false when it cannot be
// written or lies outside the screen.
bool WriteScreenAreaPng(const std::string& path, int left, int top, int width, int height);

// X11 keysyms as virtual keys, and the cp1252 character a keysym types (0 for none).
unsigned VirtualKeyOfKeysym(unsigned long keysym);
char CharOfKeysym(unsigned long keysym);

} // namespace standin
