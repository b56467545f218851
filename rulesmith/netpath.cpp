// Network path conversion. Internally the paths are std::strings; callers' buffers are filled
// only when the whole result fits, so a failure leaves them as they were.
#include "netpath.h"

#include <cctype>
#include <cstring>
#include <string>

namespace rulesmith {

namespace {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool IsSepOrColon(char c) {
    return IsSep(c) || c == ':';
}

// A start at or past the end gives npos, so callers may pass the position after a separator
// without testing it.
size_t FindSepOrColon(const std::string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (IsSepOrColon(s[i])) return i;
    return std::string::npos;
}

// ClassifyNetPath over a string, which it normalises as the buffer form does.
int Classify(std::string& path, int* kind) {
    // Server and share may each end in a colon, which becomes a backslash: "\\host:share:x" turns
    // into "\\host\share\x". Forward slashes stay as they are.
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        if (path.size() > 2 && IsSep(path[2])) {
            // The one rejection that sets kind; the others leave it untouched.
            if (kind) *kind = kNetPathBadSeparators;
            return 0;
        }
        if (path.size() == 2) return 0;
        size_t server = FindSepOrColon(path, 2);
        if (server == std::string::npos) return 0;
        if (path[server] == ':') path[server] = '\\';
        size_t share = FindSepOrColon(path, server + 1);
        // A share without a closing separator gets one, so the text can grow by one character.
        // RootEnd and the prefix test in UncToLocalPath count on it being there.
        if (share == std::string::npos)
            path += '\\';
        else if (path[share] == ':')
            path[share] = '\\';
        if (kind) *kind = kNetPathUnc;
        return 1;
    }
    if (!path.empty() && IsSep(path[0])) return 0;
    // A volume path has a slash as its first separator and a colon as its second, as in
    // "host/vol:dir". "C:\x" fails on the first test and "a/b/c" on the second.
    size_t first = FindSepOrColon(path, 0);
    if (first == std::string::npos || path[first] == ':') return 0;
    size_t next = FindSepOrColon(path, first + 1);
    if (next == std::string::npos || path[next] != ':') return 0;
    if (kind) *kind = kNetPathVolume;
    return 1;
}

// Offset of the part after the root (see PathRootEnd).
size_t RootEnd(const std::string& original) {
    // Classify may change and lengthen its argument, so it gets a copy.
    std::string path = original;
    int kind = 0;
    if (Classify(path, &kind)) {
        size_t at;
        if (kind == kNetPathVolume) {
            at = path.rfind(':') + 1;
            // One separator after the colon belongs to the root: "host/vol:dir" gives 9 and
            // "host/vol:\dir" gives 10.
            if (at < path.size() && IsSep(path[at])) ++at;
        } else {
            // Classify has made sure that both separators exist, so neither search can fail here.
            size_t server = FindSepOrColon(path, 2);
            at = FindSepOrColon(path, server + 1) + 1;
        }
        // "\\host\share" is 12 long but its normalised form gives 13. The limit keeps the offset
        // on the terminating zero of the caller's text.
        return at < original.size() ? at : original.size();
    }
    // "C:\x" gives 3 and "C:x" gives 2; a path without a root gives 0.
    if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && IsSep(path[2]) ? 3 : 2;
    return 0;
}

// The size includes the terminating zero, so 12 characters need 13 bytes.
bool CopyOut(const std::string& text, char* dest, size_t size) {
    if (!dest || text.size() + 1 > size) return false;
    std::memcpy(dest, text.c_str(), text.size() + 1);
    return true;
}

// Turns "\\host\share\a/b" into "host/share:a\b"; the separator after the share is replaced by the
// colon. Colons in the input are not taken as separators here, so a path using them has to pass
// through Classify first.
std::string UncToVolume(const std::string& unc, bool& ok) {
    ok = false;
    if (unc.size() < 3 || !IsSep(unc[0]) || !IsSep(unc[1])) return {};
    size_t server = unc.find_first_of("\\/", 2);
    if (server == std::string::npos || server + 1 >= unc.size()) return {}; // ends after the server
    size_t share = unc.find_first_of("\\/", server + 1);
    std::string out =
        unc.substr(2, server - 2) + "/" +
        unc.substr(server + 1, share == std::string::npos ? std::string::npos : share - server - 1) + ":";
    if (share != std::string::npos)
        for (char c : unc.substr(share + 1))
            out += c == '/' ? '\\' : c;
    ok = true;
    return out;
}

// The path must already have been classified as kNetPathVolume, because slash and colon are used
// without a test for npos.
std::string VolumeToUnc(const std::string& volume) {
    size_t slash = volume.find_first_of("\\/");
    size_t colon = volume.find(':', slash);
    std::string out =
        "\\\\" + volume.substr(0, slash) + "\\" + volume.substr(slash + 1, colon - slash - 1) + "\\";
    size_t rest = colon + 1;
    // A backslash has been written after the share, so one separator behind the colon is skipped:
    // "host/vol:\dir" gives "\\host\vol\dir" without a doubled backslash.
    if (rest < volume.size() && IsSep(volume[rest])) ++rest;
    for (size_t i = rest; i < volume.size(); ++i)
        out += volume[i] == '/' ? '\\' : volume[i];
    return out;
}

// The wanted network form of a path; false when it is no network path.
bool Converted(const std::string& source, int wanted, std::string& out) {
    std::string path = source;
    int kind = 0;
    if (!Classify(path, &kind)) return false;
    if (kind == wanted) {
        out = path;
        // The separator between the first two parts becomes a slash and the later ones
        // backslashes: "host\vol:a/b" gives "host/vol:a\b".
        if (kind == kNetPathVolume) {
            size_t first = out.find_first_of("\\/");
            out[first] = '/';
            for (size_t i = first + 1; i < out.size(); ++i)
                if (out[i] == '/') out[i] = '\\';
        } else {
            size_t colon = out.rfind(':');
            if (colon != std::string::npos) out[colon] = '\\';
            for (char& c : out)
                if (c == '/') c = '\\';
        }
        return true;
    }
    if (wanted == kNetPathVolume) {
        bool ok;
        out = UncToVolume(path, ok);
        return ok;
    }
    // Classify accepts just two kinds and the wanted one was handled above, so the path is a
    // volume path here, as VolumeToUnc requires.
    if (wanted == kNetPathUnc) {
        out = VolumeToUnc(path);
        return true;
    }
    return false;
}

// A network name as the system gives it, cut after its share with the share's trailing blanks
// removed, in the ANSI character set; empty when the drive has none.
std::string DriveNetworkName(char drive) {
    char local[3] = {drive, ':', 0};
    char name[kNetNameSize] = {};
    DWORD size = sizeof name;
    if (WNetGetConnectionA(local, name, &size) != NO_ERROR) return {};
    OemToCharA(name, name);
    std::string text = name;
    size_t server = text.size() > 2 ? text.find_first_of("\\/", 2) : std::string::npos;
    // If the server or share has no separator after it, npos is carried on and the name is not
    // cut.
    size_t share = server == std::string::npos ? server : text.find_first_of("\\/", server + 1);
    if (share != std::string::npos) text.resize(share);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The length does not change, so positions in the result match those in the argument.
std::string Upper(std::string s) {
    CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

} // namespace

int ClassifyNetPath(char* path, size_t size, int* kind) {
    if (!path) return 0;
    std::string text = path;
    int result = Classify(text, kind);
    // With room for it, the appended separator is written back too. Otherwise only the old length
    // is copied and the old zero stays: "\\host:share" in 13 bytes becomes "\\host\share", and the
    // result still reports success.
    if (result && text.size() + 1 <= size)
        std::memcpy(path, text.c_str(), text.size() + 1);
    else if (result)
        std::memcpy(path, text.c_str(), std::strlen(path)); // colons only, no room to append
    return result;
}

const char* PathRootEnd(const char* path) {
    return path + RootEnd(path);
}

// The search starts behind the root, so a server, share or drive is never returned as a file name.
// A bare root or a path ending in a separator gives an empty string.
const char* PathFileName(const char* path) {
    const char* root = PathRootEnd(path);
    const char* name = root;
    for (const char* p = root; *p; ++p)
        if (IsSepOrColon(*p)) name = p + 1;
    return name;
}

char* PathAppendSlash(char* path, size_t size) {
    size_t n = std::strlen(path);
    // The empty path is tested first because path[n - 1] needs a character. A path that is only a
    // root, such as "\\host\share", is left alone, and n + 2 allows for the backslash and the
    // zero.
    if (n == 0 || IsSepOrColon(path[n - 1]) || *PathRootEnd(path) == 0 || n + 2 > size) return path;
    path[n] = '\\';
    path[n + 1] = 0;
    return path;
}

// Drive 0 is A. A letter without a root gives 0, which UncToLocalPath takes as free to connect.
UINT RootDriveType(int drive) {
    if (drive < 0 || drive >= 26) return 0;
    char root[4] = {static_cast<char>('A' + drive), ':', '\\', 0};
    UINT type = GetDriveTypeA(root);
    return type == DRIVE_NO_ROOT_DIR ? 0 : type;
}

// The result is built in a separate string before anything is written, so source and dest may be
// the same buffer.
int ConvertNetPath(const char* source, char* dest, size_t size, int kind) {
    std::string out;
    if (!source || !Converted(source, kind, out)) return 0;
    return CopyOut(out, dest, size) ? 1 : 0;
}

// Works on the source without classifying it, so "\\host:share" is refused here although
// ConvertNetPath accepts it.
int UncToVolumePath(const char* source, char* dest, size_t size) {
    bool ok = false;
    std::string out = source ? UncToVolume(source, ok) : std::string();
    return ok && CopyOut(out, dest, size) ? 1 : 0;
}

int VolumeToUncPath(const char* source, char* dest, size_t size) {
    std::string path = source ? source : "";
    int kind = 0;
    if (!Classify(path, &kind) || kind != kNetPathVolume) return 0;
    return CopyOut(VolumeToUnc(path), dest, size) ? 1 : 0;
}

void LocalToUncPath(const char* source, char* dest, size_t size) {
    if (!source) return;
    std::string path = source;
    // Network paths and paths without a root leave dest unchanged.
    if (Classify(path, nullptr) || RootEnd(source) == 0) return;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(source[0])));
    if (letter < 'A' || letter > 'Z') return;
    if (RootDriveType(letter - 'A') != DRIVE_REMOTE) {
        CopyOut(source, dest, size);
        return;
    }
    std::string share = DriveNetworkName(letter);
    if (share.empty()) return;
    // The root end drops the drive and its separator and the name has been cut after the share, so
    // one backslash joins them: "F:\a.txt" on "\\host\share" gives "\\host\share\a.txt".
    std::string joined = share + "\\" + PathRootEnd(source);
    std::string unc;
    if (Converted(joined, kNetPathUnc, unc)) CopyOut(unc, dest, size);
}

int UncToLocalPath(const char* source, char* dest, size_t size, bool search, bool fromTop,
                   const ConnectConsent& consent) {
    std::string unc;
    if (!source || !Converted(source, kNetPathUnc, unc)) return kUncNotConverted;
    std::string rest = unc.substr(RootEnd(unc));

    // An existing connection is preferred to a new one. The first matching letter decides, and if
    // its path does not fit, no other letter is tried and nothing is connected.
    if (search) {
        for (char letter = 'D'; letter <= 'Z'; ++letter) {
            if (RootDriveType(letter - 'A') != DRIVE_REMOTE) continue;
            std::string name = DriveNetworkName(letter);
            std::string prefix;
            if (name.empty() || !Converted(name, kNetPathUnc, prefix)) continue;
            // The prefix has gone through Classify and so ends in a backslash, which keeps
            // "\\host\share" from matching a path on "\\host\share2". Case is ignored in the
            // comparison, but the path returned keeps its own.
            if (Upper(unc).compare(0, prefix.size(), Upper(prefix)) != 0) continue;
            std::string out = std::string(1, letter) + ":";
            if (unc.size() == prefix.size() || !IsSep(unc[prefix.size()])) out += '\\';
            out += unc.substr(prefix.size());
            if (out.back() == ':') out += '\\';
            return CopyOut(out, dest, size) ? kUncMapped : kUncNotConverted;
        }
    }

    std::string share = unc.substr(0, RootEnd(unc));
    if (share.size() < 2 || share.back() != '\\') return kUncNotConverted;
    // The connection is asked for by the bare share name, without the closing backslash.
    share.pop_back();
    char letter = 0;
    // The 24 candidates run from C to Z, or from Z down to C when fromTop is set; A and B are
    // never chosen.
    for (int i = 0; i < 24 && !letter; ++i) {
        char candidate = static_cast<char>(fromTop ? 'Z' - i : 'C' + i);
        if (RootDriveType(candidate - 'A') == 0) letter = candidate;
    }
    if (!letter) return kUncNotConverted;
    std::string out = std::string(1, letter) + ":\\" + rest;
    // Tested before the consent and the connection, so that no drive is connected for a path too
    // long to return.
    if (out.size() + 1 > size) return kUncNotConverted;
    if (!consent || !consent(share.c_str(), letter)) return kUncNotConverted;

    // The reverse of the conversion in DriveNetworkName. It is done on a copy, after consent has
    // been given the ANSI name.
    std::string oem = share;
    CharToOemA(oem.c_str(), oem.data());
    char local[3] = {letter, ':', 0};
    NETRESOURCEA resource = {};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpLocalName = local;
    resource.lpRemoteName = oem.data();
    // The user's own credentials, asked for by the system when they do not suffice.
    if (WNetAddConnection2A(&resource, nullptr, nullptr, CONNECT_INTERACTIVE) != NO_ERROR)
        return kUncNotConverted;
    return CopyOut(out, dest, size) ? kUncConnected : kUncNotConverted;
}

} // namespace rulesmith
