// Network connections: drive letters redirected to shares, as the multiple-provider router
// does it. A share "\\server\share" is the folder <data root>/unc/server/share; connecting a
// drive letter to it makes the letter's drive folder a link to that folder, so the connection
// lasts across processes until it is cancelled, and the drive reports DRIVE_REMOTE.
// There are no credentials here: passwords and user names are accepted and not checked.
#pragma once

#include "wintypes.h"

#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif
#ifndef ERROR_BAD_NET_NAME
#define ERROR_BAD_NET_NAME 67L
#endif
#ifndef ERROR_ALREADY_ASSIGNED
#define ERROR_ALREADY_ASSIGNED 85L
#endif
#ifndef ERROR_BAD_DEVICE
#define ERROR_BAD_DEVICE 1200L
#endif
#ifndef ERROR_NOT_CONNECTED
#define ERROR_NOT_CONNECTED 2250L
#endif

#define RESOURCETYPE_ANY 0x00000000
#define RESOURCETYPE_DISK 0x00000001
#define CONNECT_UPDATE_PROFILE 0x00000001
#define CONNECT_INTERACTIVE 0x00000008
#define CONNECT_PROMPT 0x00000010

typedef struct _NETRESOURCEA {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPSTR lpLocalName;
    LPSTR lpRemoteName;
    LPSTR lpComment;
    LPSTR lpProvider;
} NETRESOURCEA, *LPNETRESOURCEA;
typedef NETRESOURCEA NETRESOURCE;
typedef LPNETRESOURCEA LPNETRESOURCE;

// The share ("\\server\share") a drive ("G:") is connected to. ERROR_NOT_CONNECTED for a
// drive that is not redirected, ERROR_BAD_DEVICE for a name that is not a drive, ERROR_MORE_DATA
// (with *lpnLength set to the size needed, NUL included) when the buffer is too small.
DWORD WNetGetConnectionA(LPCSTR lpLocalName, LPSTR lpRemoteName, LPDWORD lpnLength);
// Connects a drive to a share that exists: ERROR_BAD_NET_NAME when it does not (or the name is
// no "\\server\share"), ERROR_ALREADY_ASSIGNED when the letter is a drive already. A null or
// empty local name connects nothing and succeeds when the share exists.
DWORD WNetAddConnectionA(LPCSTR lpRemoteName, LPCSTR lpPassword, LPCSTR lpLocalName);
DWORD WNetAddConnection2A(LPNETRESOURCEA lpNetResource, LPCSTR lpPassword, LPCSTR lpUserName, DWORD dwFlags);
// Disconnects a redirected drive: ERROR_NOT_CONNECTED when it is not one.
DWORD WNetCancelConnectionA(LPCSTR lpName, BOOL fForce);
DWORD WNetCancelConnection2A(LPCSTR lpName, DWORD dwFlags, BOOL fForce);
#define WNetGetConnection WNetGetConnectionA
#define WNetAddConnection WNetAddConnectionA
#define WNetAddConnection2 WNetAddConnection2A
#define WNetCancelConnection WNetCancelConnectionA
#define WNetCancelConnection2 WNetCancelConnection2A
