#pragma once
// The render data channel. The simulation writes time-stamped values at the logic rate; the renderer
// reads each value blended to its own render time. Values live in variables on named nodes of one tree
// (paths like "RFW_Cameras" or "Owner//0000002a", '/' and '\' alike, names case-insensitive). A writer
// pushes whole values into one variable; a reader delivers the whole value, one member or one element of
// an array, copied or converted. Either side may come first: a reader of an unwritten variable resolves
// once the first value arrives. Nodes appear when a path first names them and go when nothing is left
// on them. Every pointer argument may be null (the call then fails and changes nothing). Times are
// cTime ticks: in updates the value's time, in reads the render time, elsewhere only the stamp of the
// watcher events. Main thread only; nothing here locks. Nothing may be called before the module's
// PreInit.
#include "Maths/cTime.h"
#include "Types/VodezTypes.h"
#include "platform/types.h"

class cVodezNode;
class cVodezDataGroup;
class cVodezVar;
class cVodezWriter;
class cVodezReader;
class cVodezArray;
class cVodezNodeWatcher;

// Receives the events a watcher dispatches.
class iVodezEventHandler {
public:
    virtual void OnNodeCreate(cVodezNode* watched, cVodezNode* node) = 0;
    virtual void OnNodeDestroy(cVodezNode* watched, cVodezNode* node) = 0;
    virtual void OnVarCreate(cVodezNode* watched, cVodezNode* node, cVodezVar* var) = 0;
    virtual void OnVarDestroy(cVodezNode* watched, cVodezNode* node, cVodezVar* var) = 0;

protected:
    ~iVodezEventHandler() = default;
};

enum eVodezEvent : u32 {
    VODEZ_EVENT_NODE_CREATE = 0,
    VODEZ_EVENT_NODE_DESTROY = 1,
    VODEZ_EVENT_VAR_CREATE = 2,
    VODEZ_EVENT_VAR_DESTROY = 3,
};

struct sVodezEvent {
    cTime mTime;
    cVodezNode* mpNode;  // the node the event is about
    cVodezVar* mpVar;
    u32 mEventType;      // eVodezEvent
    sVodezEvent* mpNext;
};

class cVodezNode {
public:
    // Copies the name up to the first separator and hashes the copy; false when it cannot be copied.
    bool Init(const char* name);
    void DeInit();

    u32 mLocalID;
    s32 mRefCount;  // pinned above 0: never pruned (only the root)
    char* mpLocalName;
    cVodezDataGroup* mpDataGroup;  // present while the node has variables
    cVodezNodeWatcher* mpWatchers;
    cVodezNode* mpChild;  // newest first
    cVodezNode* mpParent;
    cVodezNode* mpNext;
};

class cVodezDataGroup {
public:
    void Init(cVodezNode* node);
    void DeInit();

    cVodezVar* mpVars;  // newest first
    cVodezNode* mpNode;
};

// A variable: two value slots, each with its time, and a third buffer holding the blend for the last
// render time asked for. Without interpolation it keeps a single value (in place when 4 bytes or less).
class cVodezVar {
public:
    static constexpr u32 kFlagInterpolate = 0x4;
    static constexpr u32 kFlagCacheAlign = 0x8;
    static constexpr u32 kFlagHasValue = 0x10;

    // Everything zero; the name is copied up to the first '.'. False when it cannot be copied.
    bool Init(const char* name);
    void DeInit();

    // True when the buffers exist or could be set up.
    bool BuffersAlloc();
    void BuffersDeAlloc();
    // Stores a copy of the value (mSize bytes) for that time.
    void Update(const void* value, const cTime& time);
    // Where a new value of that time goes: the caller writes it into target and, when copy is not null,
    // into copy as well.
    void UpdateGetPtrs(void*& target, void*& copy, const cTime& time);
    // The buffer holding the newest value and, while there is no value yet, the other slot.
    void GetPreviousPtrs(void*& previous, void*& other, const cTime& time);
    // The value at that render time (null without buffers).
    void* GetpData(const cTime& renderTime);
    void SetInterpolateFlag(u32 on);
    void SetCacheAlignFlag(u32 on);
    void FlushInterpolationTime();

    bool IsInterpolated() const { return (mFlags & kFlagInterpolate) != 0; }

    u32 mFlags;
    u32 mIndex;  // the slot the next ordinary update overwrites (the older value)
    u32 mID;
    u32 mSize;   // bytes of one value; 0 until a writer or the type sets it
    cTime mTimes[2];
    void* mpData[2];
    cTime mInterTime;   // render time of the cached blend
    u32 mInterCached;   // the blend buffer holds the blend for mInterTime
    void* mpInterData;  // the blend, or the single value
    u32 mInterDataSmall;
    cVodezDataGroup* mpGroup;
    cVodezWriter* mpWriters;  // newest first
    cVodezReader* mpReaders;  // newest first
    char* mpName;
    cVodezType* mpType;  // holds a reference
    cVodezVar* mpNext;

private:
    bool InCutWindow(const cTime& time) const;
};

class cVodezWriter {
public:
    void Init();
    // Frees the writer's arrays.
    void DeInit();

    cVodezArray* mpArrays;  // newest first
    cVodezVar* mpVar;
    cVodezWriter* mpNext;
};

// A named list of named elements of one type, addressing single elements of a value.
class cVodezArray {
public:
    void Init(u32 count, const char* name, const char* typeName, const char* const* elementNames);
    void DeInit();

    u32 mID;
    u32 mCount;
    cVodezType* mpType;  // element type, holds a reference
    char** mppElementNames;
    u32* mpElementHashes;
    cVodezArray* mpNext;
};

class cVodezReader {
public:
    // The packed word, from the most significant bit: flags (3 bits), component count (12), size (17).
    static constexpr u32 kFlagConverts = 1;
    static constexpr u32 kFlagResolved = 2;
    static constexpr u32 kFlagUnresolvable = 4;  // the member path does not fit the packed word
    static constexpr u32 kMaxHashCount = 0xFFF;
    static constexpr u32 kMaxSize = 0x1FFFF;

    // Parses the member path (variable, then '.'-separated members or element names) and registers
    // the requested type. False when the reader's own tables cannot be had.
    bool Init(const char* memberPath, const char* typeName);
    void DeInit();
    // Finds the offset, size and converter of the addressed part; true once resolved.
    bool Resolve();

    u32 GetFlags() const { return mBits >> 29; }
    u32 GetHashCount() const { return (mBits >> 17) & kMaxHashCount; }
    u32 GetSize() const { return mBits & kMaxSize; }
    void SetFlags(u32 flags) { mBits = (mBits & 0x1FFFFFFFu) | (flags << 29); }
    void SetHashCount(u32 count) { mBits = (mBits & ~(kMaxHashCount << 17)) | ((count & kMaxHashCount) << 17); }
    void SetSize(u32 size) { mBits = (mBits & ~kMaxSize) | (size & kMaxSize); }
    bool IsResolved() const { return (GetFlags() & kFlagResolved) != 0; }

    u32 mBits;
    u32 mOffset;  // bytes into one value
    cVodezType* mpType;  // the type the caller wants, holds a reference
    u32 mVarHash;
    u32* mpHashes;
    const iVodezTypeConverter* mpConverter;
    cVodezVar* mpVar;
    cVodezReader* mpNext;
};

class cVodezNodeWatcher {
public:
    // Queues an event at the head; dropped when no record can be had.
    void EventAdd(u32 eventType, cVodezNode* node, cVodezVar* var, const cTime& time);
    // Hands every queued event stamped at or before time to the handler and frees it; later ones stay.
    void Update(const cTime& time);

    cVodezNode* mpNode;
    iVodezEventHandler* mpEventHandler;
    sVodezEvent* mpEvents;  // newest first
    cVodezNodeWatcher* mpNext;
};

class VODEZ {
public:
    static cVodezNode* NodeFind(cVodezNode* start, const char* path, const cTime& time);
    static void NodeSendEvent(cVodezNode* node, u32 eventType, const cTime& time);
    static void NodeDestroyAttempt(cVodezNode* node, const cTime& time);
    static void NodeWatcherUpdate(cVodezNodeWatcher* watcher, const cTime& time);

    // size 0 takes the type's size; interpolate and cacheAlign non-zero set the variable's flags.
    static cVodezWriter* WriterCreate(cVodezNode* start, const char* path, const char* varName, const char* typeName,
                                      const cTime& time, u32 size, u32 interpolate, u32 cacheAlign);
    static void WriterDestroy(cVodezWriter* writer, const cTime& time);
    static void WriterUpdate(cVodezWriter* writer, const void* value, const cTime& time);
    // The value twice at the same time: readers show it at once, without blending from the last one.
    static void WriterUpdateForTeleport(cVodezWriter* writer, const void* value, const cTime& time);
    static void WriterUpdateGetPtrs(cVodezWriter* writer, void*& target, void*& copy, const cTime& time);
    static void WriterGetPreviousPtrs(cVodezWriter* writer, void*& previous, void*& other, const cTime& time);
    static void WriterFlushInterpolationTime(cVodezWriter* writer);
    static void WriterDefineArray(cVodezWriter* writer, const char* arrayName, u32 count, const char* typeName,
                                  const char* const* elementNames);

    static cVodezReader* ReaderCreate(cVodezNode* start, const char* path, const char* memberPath,
                                      const char* typeName, const cTime& time, u32 unused);
    // A reader of the other reader's whole variable as typeName.
    static cVodezReader* ReaderCreate(cVodezReader* other, const char* typeName, const cTime& time);
    static void ReaderDestroy(cVodezReader* reader, const cTime& time);
    static bool ReaderUpdate(cVodezReader* reader, void* output, const cTime& renderTime);
    // Points into the variable's blend; null when unresolved, without data, or when the reader converts.
    static void* ReaderUpdateGetpIdata(cVodezReader* reader, const cTime& renderTime);
    // index is 0 unless the array and element are found.
    static bool ReaderGetArrayIndex(cVodezReader* reader, const char* arrayName, const char* elementName, u32& index);
    static cVodezNode* ReaderGetNode(cVodezReader* reader);
    static bool IsOnSameNode(cVodezReader* a, cVodezReader* b);
    // a's node is a proper ancestor of b's node.
    static bool IsOnAncestorNode(cVodezReader* a, cVodezReader* b);

    static cVodezVar* VarCreate(const char* name);
    static void VarDestroy(cVodezVar* var, const cTime& time);

    // Found by name hash, else created empty; one more reference either way. Null when it cannot be had.
    static cVodezType* TypeRegister(const char* name);
    static cVodezType* TypeCreate(const char* name, const sVodezMember* members, u32 size,
                                  const iVodezInterpolator* interpolator, const iVodezTypeDumper* dumper);
    static void TypeUnRegister(cVodezType* type);
    static void TypeDestroy(cVodezType* type);
    static void TypeConverterDetach(iVodezTypeConverter* converter);

    static Zeph::Allocator::ITaggedAllocator* mpAllocator;
    static cVodezNode* mpRoot;
    static cVodezType* mpTypes;
    static const cVodezInterpolatorDefault mInterpolator;
    static cTime mCutTime;
    static cTime mCutTimeEnd;
};

// Allocation from the channel's allocator, each block tagged with its owner, "Vodez.cpp" and a line.
// alignment 0 takes the allocator's default.
void* VodezAlloc(u32 size, const char* owner, u32 line, u32 alignment = 0);
void VodezFree(void* block);
// Own copies of names, from the small-block allocator: length characters of text and a terminator.
char* VodezNameCopy(const char* text, u32 length);
void VodezNameFree(char* name);
