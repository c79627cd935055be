/*
 * Keeps a tree of chunks over the records of effects and material files, so that these can be
 * added, removed, edited and timed by type name and member name. A chunk only points at its
 * record; freeing a chunk leaves the record alone. Adding and removing stop the effect and detach
 * the bind group found from the parent, change the record and the tree, then start and attach
 * again. Some records sit in arrays that move when they change, so sibling chunks are pointed at
 * the new places. AppInit must come first, because nothing is made without its allocator.
 */
#include "BrisaChunk.h"

#include <cstring>

#include "BrisaFX.h"
#include "BrisaGeom.h"
#include "BrisaPlugins.h"
#include "BrisaPostPro.h"
#include "BrisaRecords.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTaggedAlloc.h"
#include "BrisaTokenTables.h"
#include "Common/KeyTables.h"
#include "Gropers/Gropers.h"
#include "ParticleSystem.h"

cBrisaChunkManager cBrisaChunkManager::mSingleton;

namespace {

// The four groups have one slot each in an effect's definition and are made and ended by their
// managers, not by a parent record, so Add and ChunkRemove treat them apart.
bool IsGroup(u32 type) {
    return type == BRISA_CHUNK_GEOM || type == BRISA_CHUNK_PARTICLES || type == BRISA_CHUNK_POSTPRO || type == BRISA_CHUNK_LIGHTS;
}
// Relies on the wave form types being consecutive: the distance from the alpha type is the slot
// number given to WaveFormAdd and WaveFormRemove.
bool IsWave(u32 type) { return type >= BRISA_CHUNK_WAVEFORM_ALPHA && type <= BRISA_CHUNK_WAVEFORM_Z; }
// Takes in the UV wave form, which hangs on a UV record and not on a pass; Create and Remove deal
// with it in their switch before they come to this range.
bool IsGroperWave(u32 type) { return type >= BRISA_CHUNK_GROPER_WAVEFORM_ALPHA && type <= BRISA_CHUNK_GROPER_WAVEFORM_UV; }

// The parent types an element of `type` may be made under; none for types nothing creates.
bool ParentFits(u32 type, u32 parent) {
    switch (type) {
        case BRISA_CHUNK_GEOM:
        case BRISA_CHUNK_PARTICLES:
        case BRISA_CHUNK_POSTPRO:
        case BRISA_CHUNK_LIGHTS: return parent == BRISA_CHUNK_EFFECT;
        // Descriptors nest: one may stand under the particle group or under another descriptor,
        // and Create and Remove pick the owner by the parent's type.
        case BRISA_CHUNK_DESCRIPTOR: return parent == BRISA_CHUNK_PARTICLES || parent == BRISA_CHUNK_DESCRIPTOR;
        case BRISA_CHUNK_BEHAVIOUR: return parent == BRISA_CHUNK_DESCRIPTOR;
        // Particle and geometry descriptors both carry materials, of the same record type.
        case BRISA_CHUNK_MATERIAL: return parent == BRISA_CHUNK_DESCRIPTOR || parent == BRISA_CHUNK_GEOM_DESCRIPTOR;
        case BRISA_CHUNK_POSTPRO_BEHAVIOUR: return parent == BRISA_CHUNK_POSTPRO_DESCRIPTOR;
        case BRISA_CHUNK_POSTPRO_DESCRIPTOR: return parent == BRISA_CHUNK_POSTPRO;
        case BRISA_CHUNK_LIGHT_BEHAVIOUR: return parent == BRISA_CHUNK_LIGHT_DESCRIPTOR;
        case BRISA_CHUNK_LIGHT_DESCRIPTOR: return parent == BRISA_CHUNK_LIGHTS;
        case BRISA_CHUNK_GROPER_PASS: return parent == BRISA_CHUNK_GROPER;
        case BRISA_CHUNK_GROPER_UV: return parent == BRISA_CHUNK_GROPER_PASS;
        case BRISA_CHUNK_GROPER_BINDING: return parent == BRISA_CHUNK_GROPER_BINDGROUP;
        case BRISA_CHUNK_GROPER_STATE: return parent == BRISA_CHUNK_GROPER_BINDING;
        case BRISA_CHUNK_GROPER_WAVEFORM_UV: return parent == BRISA_CHUNK_GROPER_UV;
        case BRISA_CHUNK_GEOM_DESCRIPTOR: return parent == BRISA_CHUNK_GEOM;
        case BRISA_CHUNK_GEOM_BEHAVIOUR: return parent == BRISA_CHUNK_GEOM_DESCRIPTOR;
        // The top-level types (effect, groper, bind group) have no case, so they cannot be added
        // under a parent; ChunkAddTop makes their chunks.
        default: break;
    }
    if (IsWave(type)) {
        return parent == BRISA_CHUNK_BEHAVIOUR;
    }
    // Stops at RGB, since the UV wave form has its own case above with a different parent.
    return type >= BRISA_CHUNK_GROPER_WAVEFORM_ALPHA && type <= BRISA_CHUNK_GROPER_WAVEFORM_RGB && parent == BRISA_CHUNK_GROPER_PASS;
}

// Makes the element on the parent's record (the group managers for element groups); null when it
// cannot be had.
void* Create(u32 type, const cBrisaChunk& parent, const char* name) {
    // The casts below rest on the parent's type alone. Add has already checked ParentFits and that
    // the parent has a record, and any other caller must do the same.
    void* p = parent.mpData;
    switch (type) {
        // Groups come from their managers and are not yet tied to the definition here; Add writes
        // the definition's slot afterwards.
        case BRISA_CHUNK_GEOM: return cBrisaGeomEffectManager::mSingleton.EffectCreate(name);
        case BRISA_CHUNK_PARTICLES: return cBrisaParticleEffectManager::mSingleton.EffectCreate(name);
        case BRISA_CHUNK_POSTPRO: return cBrisaPostProEffectManager::mSingleton.EffectCreate(name);
        case BRISA_CHUNK_LIGHTS:
            return cBrisaLightEffectManager::mSingleton.EffectCreate(name, static_cast<cBrisaEffectDefinition*>(p));
        case BRISA_CHUNK_DESCRIPTOR:
            return parent.mType == BRISA_CHUNK_PARTICLES ? static_cast<cBrisaParticleEffect*>(p)->DescriptorAdd()
                                                         : static_cast<cParticleDescriptor*>(p)->DescriptorAdd();
        case BRISA_CHUNK_BEHAVIOUR: return static_cast<cParticleDescriptor*>(p)->BehaviourAdd();
        case BRISA_CHUNK_MATERIAL:
            return parent.mType == BRISA_CHUNK_DESCRIPTOR ? static_cast<cParticleDescriptor*>(p)->MaterialAdd()
                                                          : static_cast<cBrisaGeomDescriptor*>(p)->MaterialAdd();
        case BRISA_CHUNK_POSTPRO_BEHAVIOUR: return static_cast<cBrisaPostProDescriptor*>(p)->BehaviourAdd();
        case BRISA_CHUNK_POSTPRO_DESCRIPTOR: return static_cast<cBrisaPostProEffect*>(p)->DescriptorAdd(name);
        case BRISA_CHUNK_LIGHT_BEHAVIOUR: return static_cast<cBrisaLightDescriptor*>(p)->BehaviourAdd();
        case BRISA_CHUNK_LIGHT_DESCRIPTOR: return static_cast<cBrisaLightEffect*>(p)->DescriptorAdd();
        case BRISA_CHUNK_GROPER_PASS: return static_cast<cGroper*>(p)->PassAdd();
        case BRISA_CHUNK_GROPER_UV: return static_cast<cGroperPass*>(p)->UVAdd();
        case BRISA_CHUNK_GROPER_BINDING: return static_cast<cGroperBindGroup*>(p)->BindAdd();
        case BRISA_CHUNK_GROPER_STATE: return static_cast<cGroperBinding*>(p)->StateAdd();
        case BRISA_CHUNK_GROPER_WAVEFORM_UV: return static_cast<cGroperUV*>(p)->WaveFormAdd();
        case BRISA_CHUNK_GEOM_DESCRIPTOR: return static_cast<cBrisaGeomEffect*>(p)->DescriptorAdd(name);
        case BRISA_CHUNK_GEOM_BEHAVIOUR: return static_cast<cBrisaGeomDescriptor*>(p)->BehaviourAdd();
        default: break;
    }
    if (IsWave(type)) {
        // The slot is the distance from the first type of the range, so the alpha type gives 0 and
        // the type after it gives 1.
        return static_cast<cParticleBehaviour*>(p)->WaveFormAdd(type - BRISA_CHUNK_WAVEFORM_ALPHA);
    }
    // Only wave forms of a pass get this far, because ParentFits refuses what has neither a case
    // above nor a place in the wave ranges.
    return static_cast<cGroperPass*>(p)->WaveFormAdd(type - BRISA_CHUNK_GROPER_WAVEFORM_ALPHA);
}

// Takes the element out of the parent's record and ends it (a wave form by its slot).
void Remove(u32 type, const cBrisaChunk& parent, void* record) {
    // As in Create, the parent's type decides the casts, so ChunkRemove checks ParentFits and both
    // records before calling.
    void* p = parent.mpData;
    switch (type) {
        case BRISA_CHUNK_DESCRIPTOR:
            if (parent.mType == BRISA_CHUNK_PARTICLES) {
                static_cast<cBrisaParticleEffect*>(p)->DescriptorRemove(static_cast<cParticleDescriptor*>(record));
            } else {
                static_cast<cParticleDescriptor*>(p)->DescriptorRemove(static_cast<cParticleDescriptor*>(record));
            }
            return;
        case BRISA_CHUNK_BEHAVIOUR: static_cast<cParticleDescriptor*>(p)->BehaviourRemove(static_cast<cParticleBehaviour*>(record)); return;
        case BRISA_CHUNK_MATERIAL:
            if (parent.mType == BRISA_CHUNK_DESCRIPTOR) {
                static_cast<cParticleDescriptor*>(p)->MaterialRemove(static_cast<cParticleMaterial*>(record));
            } else {
                static_cast<cBrisaGeomDescriptor*>(p)->MaterialRemove(static_cast<cParticleMaterial*>(record));
            }
            return;
        case BRISA_CHUNK_POSTPRO_BEHAVIOUR:
            static_cast<cBrisaPostProDescriptor*>(p)->BehaviourRemove(static_cast<cBrisaPostProBehaviour*>(record));
            return;
        case BRISA_CHUNK_POSTPRO_DESCRIPTOR:
            static_cast<cBrisaPostProEffect*>(p)->DescriptorRemove(static_cast<cBrisaPostProDescriptor*>(record));
            return;
        case BRISA_CHUNK_LIGHT_BEHAVIOUR:
            static_cast<cBrisaLightDescriptor*>(p)->BehaviourRemove(static_cast<cBrisaLightBehaviour*>(record));
            return;
        case BRISA_CHUNK_LIGHT_DESCRIPTOR:
            static_cast<cBrisaLightEffect*>(p)->DescriptorRemove(static_cast<cBrisaLightDescriptor*>(record));
            return;
        case BRISA_CHUNK_GROPER_PASS: static_cast<cGroper*>(p)->PassRemove(static_cast<cGroperPass*>(record)); return;
        case BRISA_CHUNK_GROPER_UV: static_cast<cGroperPass*>(p)->UVRemove(static_cast<cGroperUV*>(record)); return;
        case BRISA_CHUNK_GROPER_BINDING: static_cast<cGroperBindGroup*>(p)->BindRemove(static_cast<cGroperBinding*>(record)); return;
        case BRISA_CHUNK_GROPER_STATE: static_cast<cGroperBinding*>(p)->StateRemove(static_cast<cGroperState*>(record)); return;
        // A UV record is asked without a slot number, unlike behaviours and passes, whose wave
        // forms are told apart by slot.
        case BRISA_CHUNK_GROPER_WAVEFORM_UV: static_cast<cGroperUV*>(p)->WaveFormRemove(); return;
        case BRISA_CHUNK_GEOM_DESCRIPTOR:
            static_cast<cBrisaGeomEffect*>(p)->DescriptorRemove(static_cast<cBrisaGeomDescriptor*>(record));
            return;
        case BRISA_CHUNK_GEOM_BEHAVIOUR:
            static_cast<cBrisaGeomDescriptor*>(p)->BehaviourRemove(static_cast<cBrisaGeomBehaviour*>(record));
            return;
        default: break;
    }
    if (IsWave(type)) {
        static_cast<cParticleBehaviour*>(p)->WaveFormRemove(type - BRISA_CHUNK_WAVEFORM_ALPHA);
    } else if (IsGroperWave(type)) {
        static_cast<cGroperPass*>(p)->WaveFormRemove(type - BRISA_CHUNK_GROPER_WAVEFORM_ALPHA);
    }
}

// An element group's end through its manager, taken out of the manager's list first (through a
// definition holding only it), so no list keeps a freed group when the definition has no live instance.
void GroupRemove(u32 type, void* record) {
    cBrisaEffectDefinition only{};
    switch (type) {
        case BRISA_CHUNK_GEOM:
            only.mpGeom = static_cast<cBrisaGeomEffect*>(record);
            cBrisaGeomEffectManager::mSingleton.DefinitionRemove(&only);
            cBrisaGeomEffectManager::mSingleton.EffectDestroy(only.mpGeom);
            break;
        case BRISA_CHUNK_PARTICLES:
            only.mpParticles = static_cast<cBrisaParticleEffect*>(record);
            cBrisaParticleEffectManager::mSingleton.DefinitionRemove(&only);
            cBrisaParticleEffectManager::mSingleton.EffectDestroy(only.mpParticles);
            break;
        case BRISA_CHUNK_POSTPRO:
            only.mpPostPro = static_cast<cBrisaPostProEffect*>(record);
            cBrisaPostProEffectManager::mSingleton.DefinitionRemove(&only);
            cBrisaPostProEffectManager::mSingleton.EffectDestroy(only.mpPostPro);
            break;
        // Lights: the caller comes here only for types that IsGroup accepts, and the other three
        // are handled above.
        default:
            only.mpLights = static_cast<cBrisaLightEffect*>(record);
            cBrisaLightEffectManager::mSingleton.DefinitionRemove(&only);
            cBrisaLightEffectManager::mSingleton.EffectDestroy(only.mpLights);
            break;
    }
}

// Records of material files that sit in arrays, which grow and shrink by copying: the array a chunk of
// that type points into under a parent record.
struct sRecordArray {
    // Start of the array, used for address arithmetic; null while the parent has no such records.
    u8* mpBase = nullptr;
    u32 mCount = 0;
    // Bytes per record. Zero marks a type whose records are not kept in an array, which Repoint
    // and ChunkRemove test before dividing by it.
    u32 mSize = 0;
};

// Gives a snapshot of base and count, not a live view: callers take one before the change, and
// Repoint takes another after it to compare.
sRecordArray ArrayOf(u32 type, const void* parent) {
    if (parent == nullptr) {
        return {};
    }
    switch (type) {
        case BRISA_CHUNK_GROPER_PASS: {
            const auto* g = static_cast<const cGroper*>(parent);
            return {reinterpret_cast<u8*>(g->mpPasses), g->mPassCount, sizeof(cGroperPass)};
        }
        case BRISA_CHUNK_GROPER_UV: {
            const auto* pass = static_cast<const cGroperPass*>(parent);
            return {reinterpret_cast<u8*>(pass->mpUVs), pass->mUVCount, sizeof(cGroperUV)};
        }
        case BRISA_CHUNK_GROPER_BINDING: {
            const auto* group = static_cast<const cGroperBindGroup*>(parent);
            return {reinterpret_cast<u8*>(group->mpBindings), group->mBindingCount, sizeof(cGroperBinding)};
        }
        case BRISA_CHUNK_GROPER_STATE: {
            const auto* binding = static_cast<const cGroperBinding*>(parent);
            return {reinterpret_cast<u8*>(binding->mpStates), binding->mStateCount, sizeof(cGroperState)};
        }
        // Other types get the empty array, which turns Repoint into a no-op for them.
        default: return {};
    }
}

// After an array under `parent` was copied into a new one, the sibling chunks of that type point at the
// same elements in it (removed: the index taken out, or -1 for an element added at the end).
void Repoint(const cBrisaChunk& parent, u32 type, const sRecordArray& before, s64 removed, const cBrisaChunk* skip) {
    const sRecordArray after = ArrayOf(type, parent.mpData);
    // Same base and same count mean that the change did not happen, as when an add failed, so the
    // pointers still hold.
    if (before.mSize == 0 || (after.mpBase == before.mpBase && after.mCount == before.mCount)) {
        return;
    }
    for (cBrisaChunk* c = parent.mpChild; c != nullptr; c = c->mpNext) {
        // The skipped chunk is the one being added or removed: the first already points into the
        // new array, the second is about to be freed.
        if (c == skip || c->mType != type || c->mpData == nullptr) {
            continue;
        }
        // The old array may be gone by now, so the old pointers serve as addresses only and are
        // not read through.
        const u8* at = static_cast<const u8*>(c->mpData);
        if (before.mpBase == nullptr || at < before.mpBase || at >= before.mpBase + u64{before.mCount} * before.mSize) {
            continue;
        }
        // Removing index 1 of three records: the chunk at index 0 stays at 0, the one at index 2
        // moves to 1. For an add, removed is -1 and the index is kept.
        s64 index = (at - before.mpBase) / before.mSize;
        if (removed >= 0 && index > removed) {
            --index;
        }
        // A chunk with no element left in the new array gets null, which the other methods take as
        // having no record.
        c->mpData = index < after.mCount && after.mpBase != nullptr ? after.mpBase + index * after.mSize : nullptr;
    }
}

// Null when the parent has no children yet; Add then sets the first child instead of a sibling
// link.
cBrisaChunk* LastChild(cBrisaChunk* parent) {
    cBrisaChunk* c = parent->mpChild;
    while (c != nullptr && c->mpNext != nullptr) {
        c = c->mpNext;
    }
    return c;
}

}  // namespace

// [SECTION] Chunks

void cBrisaChunkFactory::ChunkDestroy(cBrisaChunk* chunk) {
    if (chunk == nullptr) {
        return;
    }
    // Children are not freed here, so callers release them first: a child left behind would keep a
    // pointer to a freed parent.
    cBrisaChunkManager& manager = cBrisaChunkManager::mSingleton;
    // A top-level chunk leaves the top-level list too: the list never keeps a freed chunk.
    cBrisaChunk** link = chunk->mpParent != nullptr ? &chunk->mpParent->mpChild : &manager.mpChunks;
    // Walks the links rather than the chunks, so that taking out the first one and taking out a
    // later one are the same write.
    for (; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == chunk) {
            *link = chunk->mpNext;
            break;
        }
    }
    *chunk = cBrisaChunk{};
    // Without an allocator, as after AppDeInit, the chunk is unlinked and cleared but not freed.
    if (manager.mpAllocator != nullptr) {
        manager.mpAllocator->Free(chunk, 0);
    }
}

void cBrisaChunkManager::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    // Forgets the list without freeing it, so a second start-up must follow an AppDeInit.
    mpChunks = nullptr;
    mFlagValue = 0;
}

void cBrisaChunkManager::AppDeInit() {
    // ChunkDestroy takes the top chunk off this list, which is what moves the loop on. The
    // children go before it because freeing each of them writes to its parent. Records are left to
    // their owners.
    while (mpChunks != nullptr) {
        cBrisaChunk* top = mpChunks;
        ChunkGroupDeAlloc(top->mpChild);
        cBrisaChunkFactory::ChunkDestroy(top);
    }
    // The allocator may go with the runtime: nothing is made until the next start-up.
    mpAllocator = nullptr;
}

// Frees a run of siblings and what is below them, deepest first, without touching the records. A
// parent must outlive its children, as ChunkDestroy unlinks each child through it.
void cBrisaChunkManager::ChunkGroupDeAlloc(cBrisaChunk* first) {
    for (cBrisaChunk* c = first; c != nullptr;) {
        // Read before the destroy, which clears the chunk and its link.
        cBrisaChunk* next = c->mpNext;
        ChunkGroupDeAlloc(c->mpChild);
        cBrisaChunkFactory::ChunkDestroy(c);
        c = next;
    }
}

// Looks at the chunk itself, then its ancestors from the nearest up, and on the way back at the
// siblings that follow on each level, from the top level down. Siblings before a chunk are not
// looked at. The result can therefore be a later sibling, not only an ancestor.
cBrisaChunk* cBrisaChunkManager::ChunkFindUp(const cBrisaChunk* chunk, u32 type) {
    if (chunk == nullptr) {
        return nullptr;
    }
    // The siblings share the parent, so the search above them is made once.
    if (chunk->mType == type) {
        return const_cast<cBrisaChunk*>(chunk);
    }
    // An ancestor of the type wins over a sibling of it.
    if (cBrisaChunk* above = ChunkFindUp(chunk->mpParent, type)) {
        return above;
    }
    for (cBrisaChunk* c = chunk->mpNext; c != nullptr; c = c->mpNext) {
        if (c->mType == type) {
            return c;
        }
    }
    return nullptr;
}

// Does nothing for null, which lets Add call it before checking the parent and lets ChunkRemove
// use it for top-level chunks. Each call needs an EffectStart with the same chunk afterwards.
void cBrisaChunkManager::EffectStop(const cBrisaChunk* chunk) {
    const cBrisaChunk* e = ChunkFindUp(chunk, BRISA_CHUNK_EFFECT);
    if (e != nullptr && e->mpData != nullptr) {
        cBrisaEffectManager::mSingleton.EffectDefinitionStop(static_cast<cBrisaEffectDefinition*>(e->mpData));
    }
    // Searched apart from the effect, since a chunk of a material file has its bind group above it
    // and not an effect.
    const cBrisaChunk* g = ChunkFindUp(chunk, BRISA_CHUNK_GROPER_BINDGROUP);
    if (g != nullptr && g->mpData != nullptr) {
        GROPERS::BindGroupDetach(static_cast<cGroperBindGroup*>(g->mpData));
    }
}

// Makes the same two searches again instead of remembering what was stopped, so the chunk passed
// must still be alive and linked. That is why ChunkRemove passes the parent and not the chunk it
// frees.
void cBrisaChunkManager::EffectStart(const cBrisaChunk* chunk) {
    const cBrisaChunk* e = ChunkFindUp(chunk, BRISA_CHUNK_EFFECT);
    if (e != nullptr && e->mpData != nullptr) {
        cBrisaEffectManager::mSingleton.EffectDefinitionStart(static_cast<cBrisaEffectDefinition*>(e->mpData));
    }
    const cBrisaChunk* g = ChunkFindUp(chunk, BRISA_CHUNK_GROPER_BINDGROUP);
    if (g != nullptr && g->mpData != nullptr) {
        GROPERS::BindGroupAttach(static_cast<cGroperBindGroup*>(g->mpData));
    }
}

// [SECTION] Adding and removing

cBrisaChunk* cBrisaChunkManager::ChunkAddTop(const char* typeName, void* record) {
    const u32 type = gBrisaChunkTypeTable.GetKey(typeName);
    // Only these three types stand without a parent. The caller brings their record; the chunk
    // just points at it.
    if ((type != BRISA_CHUNK_EFFECT && type != BRISA_CHUNK_GROPER && type != BRISA_CHUNK_GROPER_BINDGROUP) || mpAllocator == nullptr) {
        return nullptr;
    }
    auto* chunk = static_cast<cBrisaChunk*>(BrisaTaggedAlloc(mpAllocator, sizeof(cBrisaChunk), "BrisaChunk", __LINE__, "Brisa::Chunk::"));
    if (chunk == nullptr) {
        return nullptr;
    }
    *chunk = cBrisaChunk{type, record, nullptr, nullptr, nullptr};
    // Appended at the end, so the list keeps the order of adding. Starting from the address of the
    // head covers the empty list without a special case.
    cBrisaChunk** link = &mpChunks;
    while (*link != nullptr) {
        link = &(*link)->mpNext;
    }
    *link = chunk;
    return chunk;
}

// Puts the new chunk behind the parent's last child.
cBrisaChunk* cBrisaChunkManager::ChunkAdd(cBrisaChunk* parent, const char* typeName, const char* name) {
    return Add(parent, nullptr, true, typeName, name);
}

// With a null `after` the new chunk becomes the first child, not the last.
cBrisaChunk* cBrisaChunkManager::ChunkAddAfter(cBrisaChunk* parent, cBrisaChunk* after, const char* typeName, const char* name) {
    return Add(parent, after, false, typeName, name);
}

// Shared by both adds: stop, check, make the chunk, make its record, repair the siblings, link,
// start. Null comes back only when nothing was made; a chunk whose record could not be had is
// still linked and returned, with a null record.
cBrisaChunk* cBrisaChunkManager::Add(cBrisaChunk* parent, cBrisaChunk* after, bool atEnd, const char* typeName, const char* name) {
    // Stopped before the records change, so each return below has to start it again, the refusals
    // too.
    EffectStop(parent);
    const u32 type = gBrisaChunkTypeTable.GetKey(typeName);
    // Refused without making anything: no parent, a type that cannot go under it, a parent without
    // record to make it on, `after` under another parent (it would join two child lists).
    if (parent == nullptr || !ParentFits(type, parent->mType) || parent->mpData == nullptr || mpAllocator == nullptr ||
        (after != nullptr && after->mpParent != parent)) {
        EffectStart(parent);
        return nullptr;
    }
    // The chunk first: an element made without one would belong to no chunk.
    auto* chunk = static_cast<cBrisaChunk*>(BrisaTaggedAlloc(mpAllocator, sizeof(cBrisaChunk), "BrisaChunk", __LINE__, "Brisa::Chunk::"));
    if (chunk == nullptr) {
        EffectStart(parent);
        return nullptr;
    }
    *chunk = cBrisaChunk{type, nullptr, parent, nullptr, nullptr};
    // Taken before Create, because adding a record may move the array and the old base would be
    // lost.
    const sRecordArray before = ArrayOf(type, parent->mpData);
    // Materials and wave forms are replaced by a second add, where descriptors or passes gain
    // another element.
    const bool slot = type == BRISA_CHUNK_MATERIAL || IsWave(type) || IsGroperWave(type);
    if (slot) {
        // A slot holds one record: the chunk that stood for the one being replaced no longer does.
        for (cBrisaChunk* c = parent->mpChild; c != nullptr; c = c->mpNext) {
            // The older chunk stays in the tree with a null record. Removing it later then skips
            // Remove, which would otherwise take the replacement out of the slot.
            if (c->mType == type) {
                c->mpData = nullptr;
            }
        }
    }
    // May be null; the property and duration calls then answer null or 0 for this chunk.
    chunk->mpData = Create(type, *parent, name);
    // The new chunk is not linked yet, so this mends the older siblings, whose pointers still
    // refer to the array as it was before the add.
    Repoint(*parent, type, before, -1, chunk);
    if (IsGroup(type)) {
        // ParentFits allows groups only under an effect, so the parent's record is a definition. A
        // second group of the same type takes over the slot, while the older chunk keeps its own
        // group.
        auto* def = static_cast<cBrisaEffectDefinition*>(parent->mpData);
        switch (type) {
            case BRISA_CHUNK_GEOM: def->mpGeom = static_cast<cBrisaGeomEffect*>(chunk->mpData); break;
            case BRISA_CHUNK_PARTICLES: def->mpParticles = static_cast<cBrisaParticleEffect*>(chunk->mpData); break;
            case BRISA_CHUNK_POSTPRO: def->mpPostPro = static_cast<cBrisaPostProEffect*>(chunk->mpData); break;
            default: def->mpLights = static_cast<cBrisaLightEffect*>(chunk->mpData); break;
        }
    }
    if (atEnd) {
        // Found by walking the siblings, as the parent stores only its first child.
        if (cBrisaChunk* last = LastChild(parent)) {
            last->mpNext = chunk;
        } else {
            parent->mpChild = chunk;
        }
    } else if (after != nullptr) {
        // The new chunk takes over the rest of the list before `after` is turned to it; the other
        // way round the rest would be lost.
        chunk->mpNext = after->mpNext;
        after->mpNext = chunk;
    } else {
        // No sibling to follow: the new chunk goes to the front.
        chunk->mpNext = parent->mpChild;
        parent->mpChild = chunk;
    }
    EffectStart(parent);
    return chunk;
}

void cBrisaChunkManager::ChunkRemove(cBrisaChunk* chunk) {
    if (chunk == nullptr) {
        return;
    }
    // Kept for the restart at the end, when the chunk has been cleared and freed.
    cBrisaChunk* p = chunk->mpParent;
    // For a top-level chunk this is null: nothing is stopped, and its record is left alone while
    // the chunks go.
    EffectStop(p);
    const u32 type = chunk->mType;
    if (IsGroup(type)) {
        // The slot is emptied only when it still holds this group: a later add may have replaced it.
        if (p != nullptr && p->mType == BRISA_CHUNK_EFFECT && p->mpData != nullptr && chunk->mpData != nullptr) {
            auto* def = static_cast<cBrisaEffectDefinition*>(p->mpData);
            // The four slots are viewed as plain pointers, so one loop can compare them without
            // first choosing by type.
            void** slots[] = {reinterpret_cast<void**>(&def->mpGeom), reinterpret_cast<void**>(&def->mpParticles),
                              reinterpret_cast<void**>(&def->mpPostPro), reinterpret_cast<void**>(&def->mpLights)};
            for (void** slot : slots) {
                if (*slot == chunk->mpData) {
                    *slot = nullptr;
                }
            }
        }
        // Outside the slot test on purpose: a group whose slot was taken over by a later add is
        // ended here too.
        if (chunk->mpData != nullptr) {
            GroupRemove(type, chunk->mpData);
        }
    } else if (p != nullptr && chunk->mpData != nullptr && p->mpData != nullptr && ParentFits(type, p->mType)) {
        const sRecordArray before = ArrayOf(type, p->mpData);
        // Worked out before Remove, while the record's address still belongs to the old array:
        // with records of 48 bytes, an offset of 96 is index 2. Types not kept in arrays get -1.
        const s64 index = before.mSize != 0 ? (static_cast<const u8*>(chunk->mpData) - before.mpBase) / before.mSize : -1;
        Remove(type, *p, chunk->mpData);
        // Siblings behind the removed index move down by one; this chunk is skipped because it is
        // freed below.
        Repoint(*p, type, before, index, chunk);
    }
    // The chunks below stood for records that went with the element.
    ChunkGroupDeAlloc(chunk->mpChild);
    chunk->mpChild = nullptr;
    // Last use of the chunk: this also unlinks it from the parent, so the restart below sees the
    // tree without it.
    cBrisaChunkFactory::ChunkDestroy(chunk);
    EffectStart(p);
}

// [SECTION] Members

const cBrisaTokenTable* cBrisaChunkManager::MemberTable(const cBrisaChunk* chunk) const {
    const u32 type = chunk->mType;
    // These two have no fixed table: their members are those of the plugin set on the parent
    // descriptor, so without a parent record there is nothing to look names up in.
    if (type == BRISA_CHUNK_POSTPRO_BEHAVIOUR || type == BRISA_CHUNK_GEOM_BEHAVIOUR) {
        const cBrisaChunk* p = chunk->mpParent;
        if (p == nullptr || p->mpData == nullptr) {
            return nullptr;
        }
        if (type == BRISA_CHUNK_POSTPRO_BEHAVIOUR) {
            // The parent's type is checked before the cast; a parent of another kind counts as
            // having no plugin.
            const cBrisaPostProPlugin* plugin =
                p->mType == BRISA_CHUNK_POSTPRO_DESCRIPTOR ? static_cast<const cBrisaPostProDescriptor*>(p->mpData)->mpPlugin : nullptr;
            return plugin != nullptr ? plugin->GetpTokenTable() : nullptr;
        }
        const cBrisaGeomPlugin* plugin =
            p->mType == BRISA_CHUNK_GEOM_DESCRIPTOR ? static_cast<const cBrisaGeomDescriptor*>(p->mpData)->mpPlugin : nullptr;
        return plugin != nullptr ? plugin->GetpTokenTable() : nullptr;
    }
    // From here on the type alone decides and the record is not read, which lets PropertyGetFirst
    // ask with a made-up chunk.
    switch (type) {
        case BRISA_CHUNK_DESCRIPTOR: return &gBrisaParticleParserDesTokenTable;
        case BRISA_CHUNK_BEHAVIOUR: return &gBrisaParticleParserBehTokenTable;
        case BRISA_CHUNK_MATERIAL: return &gBrisaParticleParserMatTokenTable;
        case BRISA_CHUNK_POSTPRO_DESCRIPTOR: return &gBrisaPostProParserDesTokenTable;
        case BRISA_CHUNK_LIGHT_BEHAVIOUR: return &gBrisaLightBehaviourTokenTable;
        case BRISA_CHUNK_LIGHT_DESCRIPTOR: return &gBrisaLightParserDesTokenTable;
        case BRISA_CHUNK_GROPER: return GROPERS::GetpGroperTokenTable();
        case BRISA_CHUNK_GROPER_PASS: return GROPERS::GetpGroperPassTokenTable();
        case BRISA_CHUNK_GROPER_UV: return GROPERS::GetpGroperUVTokenTable();
        case BRISA_CHUNK_GROPER_BINDGROUP: return GROPERS::GetpGroperBindGroupTokenTable();
        case BRISA_CHUNK_GROPER_BINDING: return GROPERS::GetpGroperBindingTokenTable();
        case BRISA_CHUNK_GROPER_STATE: return GROPERS::GetpGroperStateTokenTable();
        case BRISA_CHUNK_GEOM_DESCRIPTOR: return &gBrisaGeomParserDesTokenTable;
        default: break;
    }
    // Effects' and material files' wave forms are the same record, edited through the one table.
    return IsWave(type) || IsGroperWave(type) ? &gBrisaParticleParserWaveTokenTable : nullptr;
}

// What the pointer leads to depends on the member: a flag gives a u32 of 0 or 1, a string gives
// its text, anything else gives the member inside the record. Null stands for an unknown name, a
// missing record or an unset string.
const void* cBrisaChunkManager::ChunkGetPropertyValue(const cBrisaChunk* chunk, const char* name) {
    if (chunk == nullptr) {
        return nullptr;
    }
    const cBrisaTokenTable* table = MemberTable(chunk);
    const sBrisaMemberToken* token = table != nullptr ? table->GetpToken(name) : nullptr;
    if (token == nullptr || chunk->mpData == nullptr) {
        return nullptr;
    }
    const u8* member = token->Member(chunk->mpData);
    if (token->mType == BRISA_MEMBER_FLAG) {
        // Several flags can share one word: with word 0x14 and mask 0x04 the result is 1, with
        // mask 0x08 it is 0. The answer sits in one field of the manager, so the next flag read
        // overwrites it, whichever chunk it is for.
        u32 word = 0;
        std::memcpy(&word, member, sizeof word);
        mFlagValue = (word & token->mMask) != 0 ? 1 : 0;
        return &mFlagValue;
    }
    if (token->mType == BRISA_MEMBER_STRING) {
        // The member holds a pointer, and the text itself is returned rather than the address of
        // the member.
        const char* text = nullptr;
        std::memcpy(&text, member, sizeof text);
        return text;
    }
    // Points into the record, so it holds only until the record is removed or its array is moved
    // by an add or a remove.
    return member;
}

// Writes one member, then brings what depends on it up to date. An unknown name or a null value
// writes nothing, but the steps before and after the write still run.
void cBrisaChunkManager::ChunkSetPropertyValue(const cBrisaChunk* chunk, const char* name, const void* value) {
    if (chunk == nullptr) {
        return;
    }
    const u32 type = chunk->mType;
    void* record = chunk->mpData;
    const cBrisaChunk* p = chunk->mpParent;
    // Undone before the member changes and built again in the switch below, so the old build is
    // released under the old values.
    if (type == BRISA_CHUNK_MATERIAL && record != nullptr) {
        static_cast<cParticleMaterial*>(record)->UnBuild();
    }
    const cBrisaTokenTable* table = MemberTable(chunk);
    const sBrisaMemberToken* token = table != nullptr ? table->GetpToken(name) : nullptr;
    // A pass is edited with its whole groper detached; the same pointer decides on the attach at
    // the end, which keeps the two paired.
    cGroper* groper = type == BRISA_CHUNK_GROPER_PASS && p != nullptr && p->mType == BRISA_CHUNK_GROPER ? static_cast<cGroper*>(p->mpData) : nullptr;
    if (groper != nullptr) {
        GROPERS::GroperDetach(groper);
    }
    if (token != nullptr && record != nullptr && value != nullptr) {
        u8* member = token->Member(record);
        if (token->mType == BRISA_MEMBER_STRING) {
            // Counts the terminating zero, so "abc" takes 4 bytes.
            const u32 size = static_cast<u32>(std::strlen(static_cast<const char*>(value))) + 1;
            // The old text goes only once its copy is had: a failed copy leaves the member as it was.
            if (auto* copy = static_cast<char*>(BrisaSmallAlloc::Alloc(size))) {
                std::memcpy(copy, value, size);
                const char* old = nullptr;
                std::memcpy(&old, member, sizeof old);
                // Text of a loaded file is the block's, never the small allocator's.
                if (old != nullptr && BrisaSmallAlloc::Owns(old)) {
                    BrisaSmallAlloc::DeAlloc(const_cast<char*>(old));
                }
                std::memcpy(member, &copy, sizeof copy);
            }
        } else if (token->mType == BRISA_MEMBER_FLAG) {
            // The value is read as a whole u32, the form in which ChunkGetPropertyValue gives
            // flags. With word 0x14 and mask 0x04, zero leaves 0x10 and any other value leaves
            // 0x14; neighbouring flags are kept.
            u32 on = 0;
            u32 word = 0;
            std::memcpy(&on, value, sizeof on);
            std::memcpy(&word, member, sizeof word);
            word = on != 0 ? (word | token->mMask) : (word & ~token->mMask);
            std::memcpy(member, &word, sizeof word);
        } else {
            // The length comes from the token, so the value must point at no less than that many
            // bytes.
            std::memcpy(member, value, token->GetSize());
        }
    }
    switch (type) {
        case BRISA_CHUNK_DESCRIPTOR:
            // Build runs while the effect is stopped; the search starts at the descriptor itself
            // and goes up to its effect.
            EffectStop(chunk);
            if (record != nullptr) {
                static_cast<cParticleDescriptor*>(record)->Build();
            }
            EffectStart(chunk);
            break;
        // Rebuilt without stopping the effect, unlike a descriptor.
        case BRISA_CHUNK_BEHAVIOUR:
            if (p != nullptr && p->mType == BRISA_CHUNK_DESCRIPTOR && p->mpData != nullptr) {
                static_cast<cParticleDescriptor*>(p->mpData)->mBlendLast = 0.0f;
            }
            if (record != nullptr) {
                static_cast<cParticleBehaviour*>(record)->Build();
            }
            break;
        // Second half of the UnBuild at the top, under the same condition, so a material with a
        // record does not stay unbuilt.
        case BRISA_CHUNK_MATERIAL:
            if (record != nullptr) {
                static_cast<cParticleMaterial*>(record)->Build();
            }
            break;
        case BRISA_CHUNK_GROPER_BINDGROUP:
            if (record != nullptr) {
                auto* group = static_cast<cGroperBindGroup*>(record);
                // Detached for the length of Build and then attached again.
                GROPERS::BindGroupDetach(group);
                group->Build();
                GROPERS::BindGroupAttach(group);
            }
            break;
        // Other types take the new value as it is, with no build step.
        default: break;
    }
    if (groper != nullptr) {
        GROPERS::GroperAttach(groper);
    }
}

const sBrisaMemberToken* cBrisaChunkManager::PropertyGetFirst(const cBrisaChunk* chunk) {
    // A post-processing behaviour without a record lists no members, though its plugin may have a
    // table.
    if (chunk == nullptr || (chunk->mType == BRISA_CHUNK_POSTPRO_BEHAVIOUR && chunk->mpData == nullptr)) {
        return nullptr;
    }
    const cBrisaTokenTable* table = MemberTable(chunk);
    // The first token of the table, from which the caller steps through the rest.
    return table != nullptr ? table->mpTokens : nullptr;
}

const sBrisaMemberToken* cBrisaChunkManager::PropertyGetFirst(const char* typeName) {
    const u32 type = gBrisaChunkTypeTable.GetKey(typeName);
    // The behaviour tables of plugins depend on the plugin: without a chunk there is none.
    if (type < BRISA_CHUNK_DESCRIPTOR || type > BRISA_CHUNK_GEOM_DESCRIPTOR || type == BRISA_CHUNK_POSTPRO_BEHAVIOUR) {
        return nullptr;
    }
    // Stands in for a real chunk: MemberTable needs only the type for the fixed tables, and it
    // reads the missing parent as having no plugin.
    const cBrisaChunk probe{type, nullptr, nullptr, nullptr, nullptr};
    const cBrisaTokenTable* table = MemberTable(&probe);
    return table != nullptr ? table->mpTokens : nullptr;
}

// [SECTION] Durations

float cBrisaChunkManager::ChunkGetDuration(const cBrisaChunk* chunk) {
    // Without a record there is nothing to time, so chunks whose record was replaced or could not
    // be made last 0.
    if (chunk == nullptr || chunk->mpData == nullptr) {
        return 0.0f;
    }
    const void* r = chunk->mpData;
    // A behaviour key lasts as its descriptor, when the parent is one of the right kind.
    auto parentDuration = [chunk](u32 descriptorType) {
        const cBrisaChunk* p = chunk->mpParent;
        if (p == nullptr || p->mType != descriptorType || p->mpData == nullptr) {
            return 0.0f;
        }
        switch (descriptorType) {
            case BRISA_CHUNK_POSTPRO_DESCRIPTOR: return static_cast<const cBrisaPostProDescriptor*>(p->mpData)->mDuration;
            case BRISA_CHUNK_LIGHT_DESCRIPTOR: return static_cast<const cBrisaLightDescriptor*>(p->mpData)->mDuration;
            // Geometry descriptors: the lambda is called with just the three descriptor types, and
            // the other two have their cases.
            default: return static_cast<const cBrisaGeomDescriptor*>(p->mpData)->mDuration;
        }
    };
    switch (chunk->mType) {
        case BRISA_CHUNK_EFFECT: return cBrisaFX::DefinitionGetEmitterDuration(static_cast<const cBrisaEffectDefinition*>(r));
        case BRISA_CHUNK_GEOM: return static_cast<const cBrisaGeomEffect*>(r)->GetDurationMax();
        case BRISA_CHUNK_PARTICLES: return BrisaParticleEffect::GetDurationMax(static_cast<const cBrisaParticleEffect*>(r));
        case BRISA_CHUNK_POSTPRO: return BrisaPostPro::GetDurationMax(static_cast<const cBrisaPostProEffect*>(r));
        case BRISA_CHUNK_LIGHTS: return static_cast<const cBrisaLightEffect*>(r)->GetDurationMax();
        case BRISA_CHUNK_DESCRIPTOR: return static_cast<const cParticleDescriptor*>(r)->GetDurationMax();
        // A particle behaviour answers for itself, where the post-processing, light and geometry
        // behaviours below take the duration of their descriptor.
        case BRISA_CHUNK_BEHAVIOUR: return static_cast<const cParticleBehaviour*>(r)->GetDurationMax();
        case BRISA_CHUNK_POSTPRO_BEHAVIOUR: return parentDuration(BRISA_CHUNK_POSTPRO_DESCRIPTOR);
        case BRISA_CHUNK_POSTPRO_DESCRIPTOR: return static_cast<const cBrisaPostProDescriptor*>(r)->mDuration;
        case BRISA_CHUNK_LIGHT_BEHAVIOUR: return parentDuration(BRISA_CHUNK_LIGHT_DESCRIPTOR);
        case BRISA_CHUNK_LIGHT_DESCRIPTOR: return static_cast<const cBrisaLightDescriptor*>(r)->mDuration;
        case BRISA_CHUNK_GEOM_DESCRIPTOR: return static_cast<const cBrisaGeomDescriptor*>(r)->mDuration;
        case BRISA_CHUNK_GEOM_BEHAVIOUR: return parentDuration(BRISA_CHUNK_GEOM_DESCRIPTOR);
        // Materials, wave forms and the chunks of material files have no length of their own.
        default: return 0.0f;
    }
}
