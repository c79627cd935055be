#pragma once
// The whole-file loader: reads a file into a buffer it allocates to the file's size (from the file
// system's allocator), or into a buffer the caller gives, without blocking the caller. Each load
// chains file operations through their completion callbacks: open, size, reads of at most the
// largest-read option each, close. The caller polls or sets a callback, then releases the request.
//
// - Requests come from a table made by ASYNCFILE_init; without a table every load answers 0.
// - Ids are unknown (-1 results) once released.
// - Callbacks run on a device thread, or on the caller's thread when set after the load finished.
#include "platform/types.h"

constexpr int ASYNCFILE_FLAG_HIGH = 0x100;   // take the buffer from high addresses
constexpr int ASYNCFILE_FLAG_ALIGN = 0x400;  // align the buffer to the file-alignment option
constexpr int ASYNCFILE_MAX_REQUESTS = 256;

typedef void (*ASYNCFILECALLBACK)(int id);

extern "C" {

// Makes the request table (at most 256 records) from the file system's allocator; 0 when it cannot.
int ASYNCFILE_init(int requests);
// Drops the table; loads still running must have been released.
void ASYNCFILE_restore(void);

// Loads into a new buffer of the file's size. Returns the request id, 0 when none was started.
int ASYNCFILE_load(const char* name, int flags);
// Loads at most `bytes` bytes into the caller's buffer.
int ASYNCFILE_loadat(const char* name, void* buffer, int bytes);
// Sets the callback once; if the load has finished it runs at once on the calling thread.
void ASYNCFILE_setcallback(int id, ASYNCFILECALLBACK callback);
// -1 unknown id, 0 loading, 1 finished (with or without success).
int ASYNCFILE_getstatus(int id);
// Waits for the load, hands over the data and its size (null and 0 when nothing was loaded into a
// new buffer) and frees the request. An allocated buffer then belongs to the caller, who frees it
// through the file system's allocator. -1 for an unknown id, else 1.
int ASYNCFILE_release(int id, void** buffer, int* bytes);

}  // extern "C"
