// Paths between drive-letter and network form. Rules files store the paths of their logic file
// and publication in UNC form, so that a rules file opened on another workstation still finds
// them; reading turns them into drive paths again. The volume form (server/volume:path) is the
// second network form. Every function works on NUL-terminated cp1252 strings in caller buffers
// of a given size; "\" and "/" count alike as separators.
#pragma once

#include "win32/kernel.h"

#include <cstddef>
#include <functional>

namespace rulesmith {

enum NetPathKind : int {
    kNetPathVolume = 1,        // server/volume:path
    kNetPathUnc = 2,           // \\server\share\path
    kNetPathBadSeparators = 8, // three or more leading separators: not a network path
};

// Network names the system gives back are read into buffers of this size.
constexpr size_t kNetNameSize = 156;

// 1 for a network path (kind 1 or 2), else 0; `kind` (may be null) gets the kind, 8 for three
// leading separators. A UNC path is normalised in place: a colon ending the server or share
// becomes "\", and a path that ends with its share gets "\" appended when `size` has room.
int ClassifyNetPath(char* path, size_t size, int* kind);

// Where the part after the root starts: after "server/volume:" and one separator, after the
// separator ending a UNC share, after "X:" and one separator; else the path itself.
const char* PathRootEnd(const char* path);
// The last component: after the last separator or colon that lies after the root.
const char* PathFileName(const char* path);
// Appends "\" unless the path ends with a separator or colon, nothing follows its root, or
// `size` has no room for it.
char* PathAppendSlash(char* path, size_t size);

// GetDriveType of drive 0-25 (A-Z) at its root, with a drive without root directory as 0.
UINT RootDriveType(int drive);

// Copies `source` into `dest` in the wanted kind (1 or 2): 1 when converted, 0 when the source
// is no network path or the result does not fit.
int ConvertNetPath(const char* source, char* dest, size_t size, int kind);
int UncToVolumePath(const char* source, char* dest, size_t size);
int VolumeToUncPath(const char* source, char* dest, size_t size);

// A path on a network drive becomes its UNC form in `dest`; a path on a local drive is copied.
// A network path, a path without root, or a drive whose network name cannot be had leave
// `dest` as it is (callers copy the source there first).
void LocalToUncPath(const char* source, char* dest, size_t size);

// Asked before a drive letter is connected to a share; true lets it be connected.
using ConnectConsent = std::function<bool(const char* share, char drive)>;

enum UncToLocalResult : int {
    kUncNotConverted = 0,
    kUncConnected = 1, // a free drive letter was connected to the share
    kUncMapped = 2,    // a drive already mapped to the share was used
};

// A UNC (or volume) path becomes a drive path in `dest`. With `search`, the remote drives D: to
// Z: are tried first. Otherwise a free letter (Z: downwards with `fromTop`, else C: upwards) is
// connected to the share, but only when `consent` agrees; without it nothing is connected and
// the result is 0, so the caller keeps the UNC path, which the platform reads as it is.
int UncToLocalPath(const char* source, char* dest, size_t size, bool search, bool fromTop,
                   const ConnectConsent& consent);

} // namespace rulesmith
