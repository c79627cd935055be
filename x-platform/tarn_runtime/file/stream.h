#pragma once
// Chunk streams: a queue of sources (files, or blocks in memory) played one after another through a
// ring buffer, split into chunks and routed by identifier to taps, each read by one consumer.
//
// - Source data is a run of chunks: a 32-bit identifier and a 32-bit size (this 8-byte header
//   included), both little-endian. A chunk with the request's end identifier, or a size of 16 MB or
//   more, ends the source; the next source starts on the next 32-byte boundary. A chunk smaller than
//   its header or larger than the ring can hold is corrupt: the source ends there, with a diagnostic.
// - Filters are tried in order: a chunk goes to the tap of the first whose (id & mask) == value; the
//   last filter matches everything. Tap -1 or -2 discards the chunk.
// - A consumer takes the chunks of its tap in order (STREAM_get) and gives each back when done with
//   it (STREAM_release); the stream stalls while no read fits the buffer and resumes on a release.
// - Reads are queued file operations issued from the completion of the previous one, so the stream
//   has no thread of its own: parsing runs on the file's device thread, or for memory sources and
//   resumed reads on the caller's thread. Every call may come from any thread.
// - Handles are small numbers naming a stream and one of its taps (never addresses); 0 is none.
//   Calls that concern the whole stream accept any tap of it. Bad handles make calls do nothing.
// - When the bytes on taps fall below the greedy level, the read in flight and the following reads
//   get the urgent priority (file priorities: lower runs first).
#include "Common/Endian.h"
#include "platform/types.h"

struct STREAMCHUNKHDR {
    Zeph::Endian::LittleU32 id;
    Zeph::Endian::LittleU32 size;  // bytes of the chunk, this header included
};
static_assert(sizeof(STREAMCHUNKHDR) == 8);

// Identifiers the stream writes into its own buffer.
constexpr u32 STREAM_ID_WRAP = 0xFFFFFFFFu;  // the data continues at the ring base
constexpr u32 STREAM_ID_FREE = 0xFFFFFFFEu;  // released or discarded bytes

// Stream states.
constexpr int STREAM_STATE_IDLE = 0;
constexpr int STREAM_STATE_READING = 1;
constexpr int STREAM_STATE_STALLED = 2;

// Filter taps that discard.
constexpr int STREAM_TAP_DISCARD = -1;
constexpr int STREAM_TAP_DISCARD2 = -2;

constexpr int STREAM_MIN_RING = 6144;
constexpr int STREAM_MAX_STREAMS = 32;  // streams alive at once

extern "C" {

// Bytes of the block a stream needs besides its ring buffer.
int STREAM_overhead(int requests, int filters, int taps);
// Builds a stream in `memory` and returns the handle of tap 1; 0 when fewer than 6144 bytes would be
// left for the ring, unless 2 <= requests <= 256, 1 <= filters <= 16 and 1 <= taps <= filters, or
// when every stream slot is taken. Reads go in pieces of a quarter of the ring's power of two, at
// least 2048 bytes.
int STREAM_create(int requests, int filters, int taps, void* memory, int bytes);
// Kills the stream, waits until no file operation is in flight (the main thread runs the sync tasks
// meanwhile), and closes its file. The handle is dead afterwards.
void STREAM_destroy(int handle);
// The handle of tap 1 to the tap count; 0 otherwise.
int STREAM_taphandle(int handle, int tap);
// Filter index 1 to the filter count, only while the stream is idle; the last keeps mask and value 0.
void STREAM_setfilter(int handle, int index, int mask, int value, int tap);
// Defaults 150 and 50.
void STREAM_setpriority(int handle, int normal, int urgent);
void STREAM_setgreedylevel(int handle, int bytes);
void STREAM_setgreedystate(int handle, int greedy);
// Append a source; the request id, or 0 when no request record is free. A memory block of 0 bytes
// runs up to and including its first chunk with the end identifier.
int STREAM_queuefile(int handle, const char* name, int offset, int endId);
int STREAM_queuemem(int handle, void* data, int bytes, int endId);
// The tap's next chunk, or null. It stays in the buffer until released.
STREAMCHUNKHDR* STREAM_get(int handle);
void STREAM_release(int handle, STREAMCHUNKHDR* chunk);
// A queued request is dropped; a started one stops after the read in flight and its chunks still on
// taps are discarded.
void STREAM_cancelrequest(int handle, int id);
// Cancels every request, discards every chunk on the taps and leaves the stream idle. Chunks taken
// and not yet released must not be used afterwards.
void STREAM_kill(int handle);
// Bytes of chunks pending on the tap.
int STREAM_gettable(int handle);
int STREAM_state(int handle);
// 1 when the stream is idle and the tap has nothing pending.
int STREAM_isendofstream(int handle);
int STREAM_buffersize(int handle);

}  // extern "C"
