// The album host's stand-in: it keeps the album's pictures in its folder, starts a picture editor
// on one of them with the host command line "%u %d %d "path" "title"" and answers the editor's
// window messages as the album does: it reads the picture back when the editor updated it and
// says whether it took it. What it saw is written as journal lines.
#pragma once

#include "win32/win32.h"

#include <string>
#include <vector>

namespace albumhost {

// The messages an editor sends to the host window (wParam: the editor's main frame).
constexpr UINT kViewerReady = 0xFCC;
constexpr UINT kUpdated = 0xFCD;
constexpr UINT kViewerClosed = 0xFCE;

struct Options {
    std::string albumFolder = "C:\\zelta\\album";
    std::string configFolder = "C:\\zelta\\quillon"; // entered for the product when none is
    std::string title;                               // empty: the album file's path
    int updateAllowed = 1;
    int conversions = 0; // the third number: the kinds a raster editor may convert to
    std::string editor;  // the editor's command, to which the host command line is added
    std::string picture; // copied into the album folder
};

struct Session {
    std::vector<std::string> journal;
    HWND window = nullptr;
    std::string albumFile;
    int updates = 0;       // HostMsgUpdated answered
    int unreadUpdates = 0; // ... with a picture that did not read back
};

// A name taken against the current folder (a system path such as C:\\zelta\\album stays as it is).
std::string FullPath(const std::string& name);
// The product's configuration (registry key and main INI file naming the album folder) when the
// registry has none yet, and the colour files an installation has (the ink table INKS.TXT and the
// custom palette QUILLEX.CPL) when they are missing → false when something cannot be written.
bool EnsureConfiguration(const Options& options);
// Copies the picture into the album folder → the album file's path, or "" on failure.
std::string KeepPicture(const Options& options);
// The host command line for a host window and the album file.
std::string HostCommandLine(HWND window, int updateAllowed, const std::string& path, const std::string& title,
                            int conversions = 0);
// The picture as a journal text, or "" when it does not read: a KVX picture's extent ("bounds l t r
// b, n bytes"), a raster image file's size and depth ("image w x h, b bits, n bytes").
std::string ReadPictureBack(const std::string& path);
// Runs a whole session: window, editor, messages until the editor ends → the editor's exit code
// (-1 when it could not start).
int Run(const Options& options, Session& session);

} // namespace albumhost
