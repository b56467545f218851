// Network connections: a drive letter connected to a share is a link from the drive's folder
// to the share's folder under the data root ("drives/g" -> "../unc/server/share"). The link is
// the whole record of the connection, so every process sees it and it lasts until cancelled.
#include "win32/kernel.h"
#include "win32/standin.h"
#include "files_internal.h"

#include <cctype>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace standin;

namespace {

// Relative to the drives folder, so links survive a move of the whole data root. ConnectedShare
// also uses the prefix to recognise a connection.
constexpr const char* kShareLinkPrefix = "../unc/";

// "X:" (a drive name as the router takes it) -> 0-25; -1 for anything else.
int LocalDrive(LPCSTR name) {
    // The tests stop at the first mismatch, so a short string is not read past its end. "G:"
    // passes and "G:\" does not. The cast is needed because isalpha is undefined for negative
    // values.
    if (!name || !std::isalpha(static_cast<unsigned char>(name[0])) || name[1] != ':' || name[2] != 0)
        return -1;
    return std::tolower(static_cast<unsigned char>(name[0])) - 'a';
}

// The letter is lower case, so "G:" and "g:" share one link: index 6 gives "drives/g".
std::string DriveFolder(int index) {
    return DataRoot() + "/drives/" + static_cast<char>('a' + index);
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The host folder of a share named "\\server\share" (a trailing separator allowed), found
// case-insensitively; empty when the name has another form or the share is not there.
std::string ShareFolder(LPCSTR remote) {
    if (!remote || !IsSeparator(remote[0]) || !IsSeparator(remote[1])) return {};
    std::string text = remote + 2;
    // One trailing separator is dropped; a second one makes the name fail below.
    if (!text.empty() && IsSeparator(text.back())) text.pop_back();
    size_t server = text.find_first_of("\\/");
    // For "\\srv\data" the text is "srv\data" and server is 3. A missing server, no separator at
    // all or an empty share name is refused.
    if (server == 0 || server == std::string::npos || server + 1 == text.size()) return {};
    // A further separator means a folder inside the share, which cannot be connected.
    if (text.find_first_of("\\/", server + 1) != std::string::npos) return {};
    std::string host = HostPath(std::string("\\\\") + text);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return host;
}

// Gives the code both ways, as the return value and as the last error.
DWORD Answer(DWORD error) {
    SetLastError(error);
    return error;
}

} // namespace

namespace standin {

std::string ConnectedShare(char letter) {
    int index = std::tolower(static_cast<unsigned char>(letter)) - 'a';
    if (index < 0 || index >= 26) return {};
    char target[4096];
    // readlink fails on anything but a link, so an ordinary folder at the drive's place is not a
    // connection. It writes no terminating zero, so the length has to come from n.
    ssize_t n = ::readlink(DriveFolder(index).c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    std::string link(target, static_cast<size_t>(n));
    std::string prefix = kShareLinkPrefix;
    // A link that leads elsewhere is a drive, but not a connected share.
    if (link.compare(0, prefix.size(), prefix) != 0) return {};
    // "../unc/srv/data" becomes "\\srv\data".
    std::string share = "\\\\" + link.substr(prefix.size());
    for (char& c : share)
        if (c == '/') c = '\\';
    // Converted before callers measure it, so the length they report counts bytes in the caller's
    // code page and not in UTF-8.
    return Utf8ToCp1252(share);
}

} // namespace standin

DWORD WNetGetConnectionA(LPCSTR lpLocalName, LPSTR lpRemoteName, LPDWORD lpnLength) {
    int index = LocalDrive(lpLocalName);
    if (index < 0) return Answer(ERROR_BAD_DEVICE);
    std::string share = ConnectedShare(static_cast<char>('a' + index));
    if (share.empty()) return Answer(ERROR_NOT_CONNECTED);
    if (!lpnLength) return Answer(ERROR_INVALID_PARAMETER);
    // Includes the terminating zero: "\\srv\data" has 10 characters and needs 11.
    DWORD needed = static_cast<DWORD>(share.size() + 1);
    // A null buffer is a way to ask for the size; it gets the same answer as a buffer that is too
    // small.
    if (!lpRemoteName || *lpnLength < needed) {
        *lpnLength = needed;
        return Answer(ERROR_MORE_DATA);
    }
    // copy adds no terminating zero, so it is written separately.
    share.copy(lpRemoteName, share.size());
    lpRemoteName[share.size()] = 0;
    return Answer(NO_ERROR);
}

DWORD WNetAddConnectionA(LPCSTR lpRemoteName, LPCSTR, LPCSTR lpLocalName) {
    if (InjectedFileFailure()) return ERROR_GEN_FAILURE;
    std::string folder = ShareFolder(lpRemoteName);
    if (folder.empty()) return Answer(ERROR_BAD_NET_NAME);
    // Without a drive name the share is only checked for existence; nothing is recorded, so there
    // is nothing to cancel.
    if (!lpLocalName || !*lpLocalName) return Answer(NO_ERROR);
    int index = LocalDrive(lpLocalName);
    if (index < 0) return Answer(ERROR_BAD_DEVICE);
    // Any kind above DRIVE_NO_ROOT_DIR means the letter is already in use, be it by a folder or by
    // another connection.
    if (DriveKindOf(static_cast<char>('a' + index)) > DRIVE_NO_ROOT_DIR)
        return Answer(ERROR_ALREADY_ASSIGNED);
    std::string unc = DataRoot() + "/unc/";
    // Relies on HostPath placing shares below "unc" in the data root. The part after it is taken
    // from the host path, so the link carries the real spelling of the folders.
    std::string target = kShareLinkPrefix + folder.substr(unc.size());
    ::mkdir((DataRoot() + "/drives").c_str(), 0777);
    // symlink does not replace an existing entry, so if two processes connect the same letter at
    // once, one of them gets EEXIST and reports the drive as assigned.
    if (::symlink(target.c_str(), DriveFolder(index).c_str()) != 0)
        return Answer(errno == EEXIST ? ERROR_ALREADY_ASSIGNED : ERROR_BAD_DEVICE);
    return Answer(NO_ERROR);
}

DWORD WNetAddConnection2A(LPNETRESOURCEA lpNetResource, LPCSTR lpPassword, LPCSTR lpUserName, DWORD) {
    (void)lpUserName;
    if (!lpNetResource) return Answer(ERROR_INVALID_PARAMETER);
    // Only disk shares can be connected, since the record is a link to a folder.
    if (lpNetResource->dwType != RESOURCETYPE_ANY && lpNetResource->dwType != RESOURCETYPE_DISK)
        return Answer(ERROR_BAD_DEVICE);
    return WNetAddConnectionA(lpNetResource->lpRemoteName, lpPassword, lpNetResource->lpLocalName);
}

DWORD WNetCancelConnectionA(LPCSTR lpName, BOOL) {
    int index = LocalDrive(lpName);
    // Checked before the unlink, so that a link that is not a connection is left alone. A share
    // name in place of a drive ends here too, as LocalDrive gives -1 for it.
    if (index < 0 || ConnectedShare(static_cast<char>('a' + index)).empty())
        return Answer(ERROR_NOT_CONNECTED);
    // Removes the link itself; the share's folder and its files stay.
    if (::unlink(DriveFolder(index).c_str()) != 0) return Answer(ERROR_NOT_CONNECTED);
    return Answer(NO_ERROR);
}

DWORD WNetCancelConnection2A(LPCSTR lpName, DWORD, BOOL fForce) {
    return WNetCancelConnectionA(lpName, fForce);
}
