/* CTPWIN3 stand-in: an indexed-file library of key (index) files and fixed-length-record data
 * files, addressed through file numbers. The drivers import these entry points by ordinal; the
 * ordinals, argument lists and results are the library's published interface.
 *
 * Keys are compared byte by byte (unsigned), then by record position, so one key may appear
 * with several positions when the index allows duplicates. Positions are 1-based record
 * numbers of a data file, or any nonzero number a caller chooses for a bare index; 0 means
 * "none" in every result. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of every call that returns a 16-bit status. */
enum CtpStatusCode {
    CTP_OK = 0,
    CTP_NOT_STARTED = 1,      /* CtpStart was not called */
    CTP_BAD_FILE_NUMBER = 2,  /* outside the range given to CtpStart */
    CTP_FILE_NUMBER_BUSY = 3, /* a file is already open under the number */
    CTP_FILE_NOT_OPEN = 4,
    CTP_FILE_NOT_FOUND = 5,
    CTP_FILE_EXISTS = 6,   /* create over an existing file */
    CTP_ACCESS_DENIED = 7, /* write refused: read-only file or read-only open */
    CTP_READ_ERROR = 8,
    CTP_WRITE_ERROR = 9,
    CTP_DAMAGED_FILE = 10,      /* header, checksum, size or tree structure is wrong */
    CTP_WRONG_FILE_KIND = 11,   /* an index call on a data file or the reverse */
    CTP_BAD_KEY_LENGTH = 12,    /* key lengths are 1-255 */
    CTP_BAD_RECORD_LENGTH = 13, /* record lengths are 1-32767 */
    CTP_DUPLICATE_KEY = 14,
    CTP_KEY_NOT_FOUND = 15,
    CTP_BAD_POSITION = 16,
    CTP_NO_MEMORY = 17,
    CTP_BAD_ARGUMENT = 18,
    CTP_FILE_FULL = 19 /* no more pages or positions */
};

/* CtpOpenFile modes: bit 3 opens read-only; the other bits are accepted and ignored. */
#define CTP_MODE_READONLY 8

/* CtpFileLength selectors. */
#define CTP_LENGTH_RECORD 0
#define CTP_LENGTH_KEY 1

/* Ordinals of the exports. */
enum CtpOrdinal {
    CTP_ORD_ADD_KEY = 2,
    CTP_ORD_CLOSE_FILE = 16,
    CTP_ORD_CREATE_INDEX = 19,
    CTP_ORD_DELETE_KEY = 36,
    CTP_ORD_REMOVE_FILE = 37,
    CTP_ORD_EQUAL_KEY = 45,
    CTP_ORD_FIRST_KEY = 52,
    CTP_ORD_FILE_LENGTH = 63,
    CTP_ORD_KEY_AT_LEAST = 68,
    CTP_ORD_KEY_COUNT = 73,
    CTP_ORD_START = 77,
    CTP_ORD_LAST_KEY = 83,
    CTP_ORD_NEXT_KEY = 95,
    CTP_ORD_OPEN_FILE = 98,
    CTP_ORD_PREVIOUS_KEY = 109,
    CTP_ORD_READ_RECORD = 119
};

/* Starts the library with file numbers 0 .. files-1; buffers and sectors are accepted and
 * ignored. Starting again keeps every open file (and widens the range when asked). */
int16_t CtpStart(int16_t buffers, int16_t files, int16_t sectors);
/* Opens an index or data file (the kind is read from the file) under a free file number. */
int16_t CtpOpenFile(int16_t file, const char* name, int16_t mode);
/* CTP_LENGTH_KEY on an index: its key length; CTP_LENGTH_RECORD on a data file: its record
 * length; 0 for a wrong kind or a number with no open file. */
int16_t CtpFileLength(int16_t file, int16_t which);
/* Closes the file, writing everything to the disk; `mode` is ignored. */
int16_t CtpCloseFile(int16_t file, int16_t mode);
/* Number of entries of an open index; 0 on any failure. */
int32_t CtpKeyCount(int16_t file);
/* Creates an empty index file and leaves it open under the number. `duplicates` nonzero lets a
 * key appear with several positions; `keyType` and the three options are stored and ignored. */
int16_t CtpCreateIndex(int16_t file, const char* name, int16_t keyLength, int16_t keyType, int16_t duplicates,
                       int16_t option1, int16_t option2, int16_t option3);
/* Closes the file open under the number and removes it from the disk. */
int16_t CtpRemoveFile(int16_t file);
/* Adds the entry (key, position); `reserved` is ignored. */
int16_t CtpAddKey(int16_t file, const void* key, int32_t position, int16_t reserved);
/* Removes the entry (key, position). */
int16_t CtpDeleteKey(int16_t file, const void* key, int32_t position);
/* Searches return the found entry's position and write its key into `keyArea` (key length
 * bytes); with no such entry they return 0 and leave the area alone. Next and previous step
 * from the key in the area; when that is the key this file number last found, they step from
 * that exact entry, so entries sharing a key are walked one by one. */
int32_t CtpFirstKey(int16_t file, void* keyArea);
int32_t CtpNextKey(int16_t file, void* keyArea);
int32_t CtpPreviousKey(int16_t file, void* keyArea);
int32_t CtpLastKey(int16_t file, void* keyArea);
/* Position of the first entry whose key equals `key`; 0 when none. */
int32_t CtpEqualKey(int16_t file, const void* key);
/* First entry whose key is not less than `target`. */
int32_t CtpKeyAtLeast(int16_t file, const void* target, void* keyArea);
/* Reads the data record at the position into `recordArea` (record length bytes); the area is
 * left alone on failure. */
int16_t CtpReadRecord(int16_t file, int32_t position, void* recordArea);

/* Types of the imports, for callers that bind the library by ordinal. */
typedef int16_t (*CtpStartFn)(int16_t, int16_t, int16_t);
typedef int16_t (*CtpOpenFileFn)(int16_t, const char*, int16_t);
typedef int16_t (*CtpFileLengthFn)(int16_t, int16_t);
typedef int16_t (*CtpCloseFileFn)(int16_t, int16_t);
typedef int32_t (*CtpKeyCountFn)(int16_t);
typedef int16_t (*CtpCreateIndexFn)(int16_t, const char*, int16_t, int16_t, int16_t, int16_t, int16_t,
                                    int16_t);
typedef int16_t (*CtpRemoveFileFn)(int16_t);
typedef int16_t (*CtpAddKeyFn)(int16_t, const void*, int32_t, int16_t);
typedef int16_t (*CtpDeleteKeyFn)(int16_t, const void*, int32_t);
typedef int32_t (*CtpStepKeyFn)(int16_t, void*);
typedef int32_t (*CtpEqualKeyFn)(int16_t, const void*);
typedef int32_t (*CtpKeyAtLeastFn)(int16_t, const void*, void*);
typedef int16_t (*CtpReadRecordFn)(int16_t, int32_t, void*);

#ifdef __cplusplus
}
#endif
