// The DDE management library's client side: instances, string handles, conversations and
// transactions. Servers are in-process stand-ins that a test or tool registers (standin_dde.h);
// no other program takes part, so a conversation with a service nobody registered is refused.
#pragma once

#include "wintypes.h"

DECLARE_HANDLE(HCONV);
DECLARE_HANDLE(HSZ);
DECLARE_HANDLE(HDDEDATA);

typedef HDDEDATA(CALLBACK* PFNCALLBACK)(UINT wType, UINT wFmt, HCONV hConv, HSZ hsz1, HSZ hsz2,
                                        HDDEDATA hData, ULONG_PTR dwData1, ULONG_PTR dwData2);

typedef struct tagCONVCONTEXT {
    UINT cb;
    UINT wFlags;
    UINT wCountryID;
    int iCodePage;
    DWORD dwLangID;
    DWORD dwSecurity;
    void* qos;
} CONVCONTEXT, *PCONVCONTEXT;

#define APPCMD_CLIENTONLY 0x00000010L
#define CP_WINANSI 1004

#define XTYP_EXECUTE 0x4050
#define XTYP_POKE 0x4090
#define XTYP_REQUEST 0x20B0

#define DMLERR_NO_ERROR 0
#define DMLERR_ADVACKTIMEOUT 0x4000
#define DMLERR_BUSY 0x4001
#define DMLERR_DATAACKTIMEOUT 0x4002
#define DMLERR_DLL_NOT_INITIALIZED 0x4003
#define DMLERR_DLL_USAGE 0x4004
#define DMLERR_EXECACKTIMEOUT 0x4005
#define DMLERR_INVALIDPARAMETER 0x4006
#define DMLERR_LOW_MEMORY 0x4007
#define DMLERR_MEMORY_ERROR 0x4008
#define DMLERR_NOTPROCESSED 0x4009
#define DMLERR_NO_CONV_ESTABLISHED 0x400A
#define DMLERR_POKEACKTIMEOUT 0x400B
#define DMLERR_POSTMSG_FAILED 0x400C
#define DMLERR_REENTRANCY 0x400D
#define DMLERR_SERVER_DIED 0x400E
#define DMLERR_SYS_ERROR 0x400F
#define DMLERR_UNADVACKTIMEOUT 0x4010
#define DMLERR_UNFOUND_QUEUE_ID 0x4011

UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD ulRes);
#define DdeInitialize DdeInitializeA
BOOL DdeUninitialize(DWORD idInst);
HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage);
#define DdeCreateStringHandle DdeCreateStringHandleA
BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz);
// Connects to a registered server of the service and topic; null (DMLERR_NO_CONV_ESTABLISHED)
// when there is none.
HCONV DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT pCC);
BOOL DdeDisconnect(HCONV hConv);
// XTYP_EXECUTE hands the data (text up to its first NUL) to the server, whose answer is the
// result: nonzero when it processed the command, else null with the answer as the last error.
HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt, UINT wType,
                              DWORD dwTimeout, LPDWORD pdwResult);
UINT DdeGetLastError(DWORD idInst);
