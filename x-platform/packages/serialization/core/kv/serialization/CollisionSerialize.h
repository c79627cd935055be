#pragma once
// Collision meshes and physics props from their two stored forms. Version 0: a little-endian binary
// stream whose object descriptor sizes the object, created through a Creator before the rest is read.
// Version 1: a big-endian memory image whose block 1 is decoded field by field and rebuilt the same way.
// Every count read after creation is held to the capacities the creation gave, every offset to its
// block, and a loaded mesh must pass its own structural check; a refusal is one diagnostic line and a
// failed archive, with nothing written outside the created object.
#include "Zeph/Serialization/BinaryStreamIArchive.h"
#include "Zeph/Serialization/ImagingIArchive.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/ClusteredMesh.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/SharedResource.h"

namespace kv::serialization {

using Zeph::Serialization::basic_binary_stream_iarchive;
using Zeph::Serialization::imaging_iarchive;

enum ArchiveType : s32 { FILE_PROP = 0, FILE_MESH = 1, FILE_EMPTY = 2, FILE_FORCEENUMSIZEINT = -1 };

// The newest stored layout each reader knows.
inline constexpr u32 kHLSerializableVersion = 1;
inline constexpr u32 kClusteredMeshDescriptorVersion = 2;
inline constexpr u32 kClusteredMeshVersion = 3;
inline constexpr u32 kProceduralVersion = 1;
inline constexpr u32 kAggregateVersion = 1;
inline constexpr u32 kKDTreeWithSubTreesVersion = 1;
inline constexpr u32 kKDTreeVersion = 2;
inline constexpr u32 kKDSubTreeVersion = 1;
inline constexpr u32 kBranchNodeVersion = 1;
inline constexpr u32 kNodeRefVersion = 1;
inline constexpr u32 kSimpleMappedArrayDescriptorVersion = 1;
inline constexpr u32 kSimpleMappedArrayVersion = 1;
inline constexpr u32 kMappedArrayVersion = 1;
inline constexpr u32 kVolumeVersion = 1;

// Creation limits: an arena request past them is refused before anything is sized.
inline constexpr u32 kMaxPropVolumes = 65536;
inline constexpr u32 kMaxMeshClusters = 65536;
inline constexpr u32 kMaxMeshUnits = 1u << 22;
inline constexpr u32 kMaxMeshBranchNodes = 1u << 22;
inline constexpr u32 kMaxMeshClusterData = 1u << 26;

// The binary form's adapter: creates the object from its descriptor, registers it, reads it. Exactly
// one target is set by the owner.
template <typename T>
struct HLSerializable {
    explicit HLSerializable(IResourceAllocator& allocator) : m_allocator(allocator) {}
    T* GetObjectPtr() const {
        if (m_objectPtr != nullptr) {
            return *m_objectPtr;
        }
        if (m_allocatedResourcePtr != nullptr) {
            return m_allocatedResourcePtr->Get();
        }
        return m_sharedResourcePtr != nullptr ? m_sharedResourcePtr->Get() : nullptr;
    }

    T** m_objectPtr = nullptr;
    SharedResource<T>* m_sharedResourcePtr = nullptr;
    AllocatedResource<T>* m_allocatedResourcePtr = nullptr;
    IResourceAllocator& m_allocator;
};

// The image form's adapter: the object is the next block.
template <typename T>
struct LLSerializable {
    T** m_objectPtr = nullptr;
};

void Serialize(basic_binary_stream_iarchive& archive, HLSerializable<collision::ClusteredMesh>& adapter);
void Serialize(basic_binary_stream_iarchive& archive, HLSerializable<collision::SimpleMappedArray>& adapter);

// The block-1 object rebuilt through a Creator on the allocator (the image is only read); the target
// receives the allocation.
void Serialize(imaging_iarchive& archive, LLSerializable<collision::ClusteredMesh>& adapter, IResourceAllocator& allocator,
               AllocatedResource<collision::ClusteredMesh>& made);
void Serialize(imaging_iarchive& archive, LLSerializable<collision::SimpleMappedArray>& adapter,
               IResourceAllocator& allocator, AllocatedResource<collision::SimpleMappedArray>& made);

// What a collision payload loaded to: nothing (FILE_EMPTY and unknown kinds), a mesh or a prop.
struct CollisionPayload {
    s32 type = FILE_EMPTY;
    AllocatedResource<collision::ClusteredMesh> mesh;
    AllocatedResource<collision::SimpleMappedArray> prop;
    collision::Aggregate* Object() const {
        return mesh.Get() != nullptr ? static_cast<collision::Aggregate*>(mesh.Get()) : prop.Get();
    }
};

// The two load steps over a payload (the bytes after the asset's 8-byte head); props are accepted only
// where the asset kind takes them. False, with one diagnostic line, for a refused payload; whatever was
// created is then freed.
bool LoadVersion0(const u8* payload, u32 size, IResourceAllocator& allocator, bool acceptProps, CollisionPayload& out);
bool LoadVersion1(const u8* payload, u32 size, IResourceAllocator& allocator, bool acceptProps, CollisionPayload& out);
// The whole asset: a 4-byte tag, the big-endian version word (0 or 1), then the payload.
bool LoadCollisionAsset(const u8* asset, u32 size, IResourceAllocator& allocator, bool acceptProps, CollisionPayload& out);
void FreeCollisionPayload(CollisionPayload& payload);

}  // namespace kv::serialization
