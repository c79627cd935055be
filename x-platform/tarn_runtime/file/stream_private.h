#pragma once
// The records of a chunk stream, laid out in the caller's block. Only the stream and its tests use
// them.
#include "file/stream.h"
#include "thread/TarnMutex.h"

struct STREAMHEADERtag;

struct REQUESTSTRUCTtag {
    static constexpr int kNameSize = 255;  // up to 254 characters

    s32 id;
    s32 state;  // kRequest* below
    REQUESTSTRUCTtag* prev;
    REQUESTSTRUCTtag* next;  // also the free-list link
    s32 kind;                // 0 file, 1 memory
    char name[kNameSize];
    const u8* memory;        // advanced as data is taken
    s32 start;               // file offset, or the memory block's byte count
    u32 endId;
    u8* bufferPosition;      // where the request's data begins
};

struct STREAMFILTERtag {
    s32 mask;
    s32 value;
    s32 tap;
};

struct TAPSTRUCTtag {
    STREAMHEADERtag* header;
    s32 number;   // 1-based
    s32 pending;  // bytes of chunks waiting on the tap
    u8* first;    // the first of them, or null
};

struct STREAMHEADERtag {
    static constexpr u32 kMagic = 0x4D525453;
    static constexpr int kFileNameSize = 256;

    u32 magic;
    TarnSystem::Mutex mutex;
    REQUESTSTRUCTtag* requests;
    s32 requestCount;
    STREAMFILTERtag* filters;
    s32 filterCount;
    TAPSTRUCTtag* taps;
    s32 tapCount;
    u8* bufferStart;
    u8* ringBase;  // the buffer start, or after a wrap up to 31 bytes on so that W stays 32-aligned
    u8* bufferEnd;
    s32 state;
    s32 normalPriority;
    s32 urgentPriority;
    s32 greedyLevel;
    s32 greedy;
    s32 buffered;  // bytes of parsed chunks on taps, not yet released
    u8* R;         // the oldest position still in use
    u8* P;         // the start of the first chunk not yet parsed
    u8* W;         // the end of the data read
    REQUESTSTRUCTtag* head;
    REQUESTSTRUCTtag* current;
    REQUESTSTRUCTtag* tail;
    REQUESTSTRUCTtag* freeRequests;
    char fileName[kFileNameSize];
    s32 file;       // handle of the open file, 0 when none
    s64 sourcePosition;
    s32 operation;  // id of the file operation in flight
    s32 asked;      // bytes asked of the read in flight
    s32 readSize;
    s32 operationKind;  // which completion the operation in flight has
    u32 maxChunk;       // the largest chunk the ring can always complete
    s32 handle;         // the stream's handle (tap bits 0)
    // A completion that arrives on the thread already running the stream's steps (a file operation
    // finished before its callback was set) waits here for that thread's loop.
    bool inRun;
    s32 deferredNext;
    s32 deferredValue;
};

namespace TarnStream {

enum RequestState : s32 {
    kRequestFree = 0,
    kRequestQueued = 1,
    kRequestReading = 2,
    kRequestDone = 3,
    kRequestCancelled = 4,
};

// The header behind a handle (any tap), or null.
STREAMHEADERtag* HeaderOf(int handle);
// The state of a request, 0 for an unknown id.
int RequestState(int handle, int id);

}  // namespace TarnStream
