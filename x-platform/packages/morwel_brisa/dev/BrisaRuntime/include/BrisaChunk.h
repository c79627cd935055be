#pragma once
// The chunk editor: an editing tool's tree of chunks, each standing for one element of a live effect
// definition (the definition, an element group, a descriptor, a behaviour key, a material, a wave form) or
// of a material file (groper, pass, UV, bind group, binding, state, wave form), and pointing at its record.
// - A chunk never owns its record: the element's owner does. Removing a chunk's element through
//   ChunkRemove ends the record; the other releases leave records alone.
// - Every structural change stops the live instances of the definition concerned (and detaches its bind
//   group), applies the change and starts them again, so what they hold is rebuilt from the records.
// - Members are read and written by name through the type's member-token table, at the native offsets.
// - Top-level chunks (effects, gropers, bind groups) are the tool's: ChunkAddTop makes them.
// Main thread only; nothing is locked.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
struct sBrisaMemberToken;
class cBrisaTokenTable;

// Keys of gBrisaChunkTypeTable; the names are the table's ("BRISA_EFFECT", "DESCRIPTOR", ...).
enum eBrisaChunkType : u32 {
    BRISA_CHUNK_UNKNOWN = 0,
    BRISA_CHUNK_EFFECT = 1,
    BRISA_CHUNK_GEOM = 2,
    BRISA_CHUNK_FORCES = 3,
    BRISA_CHUNK_PARTICLES = 4,
    BRISA_CHUNK_POSTPRO = 5,
    BRISA_CHUNK_LIGHTS = 6,
    BRISA_CHUNK_TRAILS = 7,
    BRISA_CHUNK_DESCRIPTOR = 8,
    BRISA_CHUNK_BEHAVIOUR = 9,
    BRISA_CHUNK_MATERIAL = 10,
    BRISA_CHUNK_WAVEFORM_ALPHA = 11,  // to WAVEFORM_Z 15: the behaviour's wave slots 0 to 4
    BRISA_CHUNK_WAVEFORM_Z = 15,
    BRISA_CHUNK_POSTPRO_BEHAVIOUR = 16,
    BRISA_CHUNK_POSTPRO_DESCRIPTOR = 17,
    BRISA_CHUNK_LIGHT_BEHAVIOUR = 18,
    BRISA_CHUNK_LIGHT_DESCRIPTOR = 19,
    BRISA_CHUNK_GROPER = 20,
    BRISA_CHUNK_GROPER_PASS = 21,
    BRISA_CHUNK_GROPER_UV = 22,
    BRISA_CHUNK_GROPER_BINDGROUP = 23,
    BRISA_CHUNK_GROPER_BINDING = 24,
    BRISA_CHUNK_GROPER_STATE = 25,
    BRISA_CHUNK_GROPER_WAVEFORM_ALPHA = 26,  // to GROPER_WAVEFORM_RGB 29: the pass's wave slots 0 to 3
    BRISA_CHUNK_GROPER_WAVEFORM_RGB = 29,
    BRISA_CHUNK_GROPER_WAVEFORM_UV = 30,
    BRISA_CHUNK_GEOM_DESCRIPTOR = 31,
    BRISA_CHUNK_GEOM_BEHAVIOUR = 32,
    BRISA_CHUNK_TYPE_COUNT = 33,
};

struct cBrisaChunk {
    u32 mType;              // eBrisaChunkType
    void* mpData;           // the record the chunk stands for; may be null
    cBrisaChunk* mpParent;  // null for a top-level chunk
    cBrisaChunk* mpChild;   // first child; the children follow through mpNext in editing order
    cBrisaChunk* mpNext;    // next sibling, or next top-level chunk
};

class cBrisaChunkFactory {
public:
    // Unlinked from its parent's children (or from the top-level list) and freed; records are untouched
    // and nothing is stopped. Null is ignored.
    static void ChunkDestroy(cBrisaChunk* chunk);
};

class cBrisaChunkManager {
public:
    // Start-up (the particle system's): the allocator every chunk comes from, and no chunks.
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    // Releases every top-level chunk and all below it and forgets the allocator; records are left.
    void AppDeInit();

    // A top-level chunk of type "BRISA_EFFECT", "GROPER" or "GROPER_BINDGROUP" for a record the tool
    // holds, appended to the top-level list; null for another type or when the chunk cannot be had.
    cBrisaChunk* ChunkAddTop(const char* typeName, void* record);
    // Creates an element of the named type under parent (name: the effect name of an element group, the
    // plugin name of a post-processing or geometry descriptor) and appends its chunk; null when the type
    // cannot go under parent or nothing could be made.
    cBrisaChunk* ChunkAdd(cBrisaChunk* parent, const char* typeName, const char* name);
    // As ChunkAdd, the chunk directly behind `after` (one of parent's children), or first without it.
    cBrisaChunk* ChunkAddAfter(cBrisaChunk* parent, cBrisaChunk* after, const char* typeName, const char* name);
    // Removes the chunk's element from its owner and releases the chunk with every chunk below it (their
    // records went with the element).
    void ChunkRemove(cBrisaChunk* chunk);
    // Releases first, each sibling after it and all chunks below them, children first; records are left.
    void ChunkGroupDeAlloc(cBrisaChunk* first);

    // The member's value: for a flag, a word of the manager holding 1 or 0 (overwritten by the next
    // read); for a string, the string. Null without table, record or member of that name.
    const void* ChunkGetPropertyValue(const cBrisaChunk* chunk, const char* name);
    // Writes one member (a string as a private copy, a flag from a 32-bit word) and rebuilds what
    // depends on the record; a copy that cannot be had leaves the member as it was.
    void ChunkSetPropertyValue(const cBrisaChunk* chunk, const char* name, const void* value);
    // The first token of the type's member table (the list ends with a token of kind none), or null.
    const sBrisaMemberToken* PropertyGetFirst(const cBrisaChunk* chunk);
    const sBrisaMemberToken* PropertyGetFirst(const char* typeName);
    // Seconds; -1 for an element without end, 0 for a type without duration.
    float ChunkGetDuration(const cBrisaChunk* chunk);

    // Stop and restart the live instances of the definition the chunk belongs to, and detach and
    // re-attach its bind group.
    void EffectStop(const cBrisaChunk* chunk);
    void EffectStart(const cBrisaChunk* chunk);
    // The chunk itself when of that type, else the nearest ancestor of it; failing those, the first of
    // the type among the siblings that follow the ancestors (the top-most first) and the chunk.
    cBrisaChunk* ChunkFindUp(const cBrisaChunk* chunk, u32 type);

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaChunk* mpChunks = nullptr;

    static cBrisaChunkManager mSingleton;

private:
    cBrisaChunk* Add(cBrisaChunk* parent, cBrisaChunk* after, bool atEnd, const char* typeName, const char* name);
    const cBrisaTokenTable* MemberTable(const cBrisaChunk* chunk) const;

    u32 mFlagValue = 0;
};
