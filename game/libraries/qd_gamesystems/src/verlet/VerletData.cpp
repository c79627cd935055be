/*
 * Decodes big-endian verlet banks into native structures and manages both the loaded banks and the
 * per-entity instances that use them. The asset handler passes file blocks to the manager, which
 * decodes each into a file object and finds it again by name hash for lookups or by block address
 * for unloading. Instances hold pointers into a bank's arrays, so a bank must outlive them, and
 * unloading drops its instances first. Both kinds of object sit in linked lists owned by the
 * manager.
 */
#include "verlet/VerletData.h"

#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/verlet/PluginVerlet.h"

VerletDataManager gVerletDataManager;
cVerletHandler gVerletHandler;

// [SECTION] Decoding

namespace {

// Builds values byte by byte with the highest first, so neither the host's byte order nor the
// block's alignment matters. It makes no bounds checks; the decoder must prove an offset lies
// inside the block before reading there.
class BankReader {
public:
    explicit BankReader(const u8* bytes) : mBytes(bytes) {}
    u32 U8(u32 at) const { return mBytes[at]; }
    u32 U16(u32 at) const { return (u32{mBytes[at]} << 8) | mBytes[at + 1]; }
    u32 U32(u32 at) const { return (U16(at) << 16) | U16(at + 2); }
    f32 F32(u32 at) const {
        const u32 bits = U32(at);
        f32 value;
        // Copying the bits turns the integer into a float without reading one type through a
        // pointer to another.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    cVector Vec3(u32 at) const { return cVector(F32(at), F32(at + 4), F32(at + 8), 0.0f); }

private:
    const u8* mBytes;
};

// The result is always false, so a caller can log and fail in a single return statement.
bool Refuse(const char* why) {
    PlatformTrace("VerletDataManager::LoadVerletData - WARNING %s; the bank is refused\n", why);
    return false;
}

// The array of `count` records of `recordSize` bytes at `offset` lies inside the block.
bool ArrayFits(u32 offset, u32 count, u32 recordSize, u32 size) {
    // Summed in 64 bits because the offset comes from the file. Offset 0xFFFFFFF0 plus 32 bytes
    // would wrap to 16 in 32 bits and seem to fit. An empty array passes with any offset, as it is
    // never read.
    return count == 0 || u64{offset} + u64{count} * recordSize <= size;
}

}  // namespace

bool VerletDecodeBank(const void* block, u32 size, VerletDataBank& out) {
    // The output is emptied at once and filled only after the last check, so a refused block
    // leaves an empty bank and never a half-decoded one.
    out = VerletDataBank();
    if (block == nullptr) {
        return Refuse("no block");
    }
    // This must precede the reads below, which go up to the last header field at bytes 88 to 91.
    if (size < VerletDataBank::kHeaderSize) {
        return Refuse("block shorter than the 92-byte header");
    }
    const BankReader in(static_cast<const u8*>(block));
    if (in.U32(0) != VerletDataBank::kMagic) {
        return Refuse("wrong magic");
    }
    if (in.U16(4) != VerletDataBank::kVersion) {
        return Refuse("wrong version");
    }
    // The counts are single bytes, so no array has more than 255 records. The offsets are measured
    // from the start of the block, and all four arrays are checked before any record is read.
    const u32 particleCount = in.U8(72), edgeCount = in.U8(73), angleCount = in.U8(74), collisionCount = in.U8(75);
    const u32 particles = in.U32(76), edges = in.U32(80), angles = in.U32(84), collisions = in.U32(88);
    if (!ArrayFits(particles, particleCount, VerletDataBank::kParticleSize, size)) {
        return Refuse("particle records past the end of the block");
    }
    if (!ArrayFits(edges, edgeCount, VerletDataBank::kEdgeSize, size)) {
        return Refuse("edge records past the end of the block");
    }
    if (!ArrayFits(angles, angleCount, VerletDataBank::kAngleSize, size)) {
        return Refuse("angle records past the end of the block");
    }
    if (!ArrayFits(collisions, collisionCount, VerletDataBank::kCollisionSize, size)) {
        return Refuse("collision records past the end of the block");
    }

    VerletDataBank bank;
    bank.m_Magic = in.U32(0);
    bank.m_Version = static_cast<u16>(in.U16(4));
    bank.m_Flags = static_cast<u16>(in.U16(6));
    bank.m_Gravity = in.Vec3(8);
    bank.m_VerletDrag = in.F32(20);
    bank.m_WindDirection = in.Vec3(24);
    bank.m_WindDirectionVariance = in.Vec3(36);
    bank.m_WindStrength = in.F32(48);
    bank.m_WindNoiseScale = in.F32(52);
    bank.m_WindNormalBias = in.F32(56);
    bank.m_TurbulenceLacunarity = in.F32(60);
    bank.m_TurbulenceGain = in.F32(64);
    bank.m_TurbulenceOctaves = static_cast<u8>(in.U8(68));
    bank.m_MaxConstraintEdgeIterations = static_cast<u8>(in.U8(69));
    bank.m_MaxConstraintAngleIterations = static_cast<u8>(in.U8(70));
    bank.m_MaxConstraintCollisionIterations = static_cast<u8>(in.U8(71));
    bank.m_ParticleCount = static_cast<u8>(particleCount);
    bank.m_EdgeCount = static_cast<u8>(edgeCount);
    bank.m_AngleCount = static_cast<u8>(angleCount);
    bank.m_CollisionCount = static_cast<u8>(collisionCount);

    bank.mParticles.resize(particleCount);
    for (u32 i = 0; i < particleCount; ++i) {
        const u32 at = particles + i * VerletDataBank::kParticleSize;
        VerletParticleData& p = bank.mParticles[i];
        p.m_Flags = static_cast<u16>(in.U16(at));
        p.m_ActiveCollisions = in.U32(at + 4);
        p.m_CCTBoneId = in.U32(at + 8);
        p.m_JointStickyness = in.F32(at + 12);
        p.m_WindMultiplier = in.F32(at + 16);
    }
    bank.mEdges.resize(edgeCount);
    for (u32 i = 0; i < edgeCount; ++i) {
        const u32 at = edges + i * VerletDataBank::kEdgeSize;
        VerletEdgeData& e = bank.mEdges[i];
        // A head of 0x00010203 gives flags 1 and particle ids 2 and 3.
        const u32 head = in.U32(at);  // flags, then the two particle ids a byte each
        e.m_Flags = static_cast<u16>(head >> 16);
        e.m_ParticleId[0] = static_cast<u8>((head >> 8) & 0xFFu);
        e.m_ParticleId[1] = static_cast<u8>(head & 0xFFu);
        e.m_ActiveCollisions = in.U32(at + 4);
        e.m_MinRestLength = in.F32(at + 8);
        e.m_MaxRestLength = in.F32(at + 12);
        // Refusing bad ids here lets users of the bank index the particle array with them
        // directly. An edge in a bank without particles is therefore always refused.
        if (e.m_ParticleId[0] >= particleCount || e.m_ParticleId[1] >= particleCount) {
            return Refuse("edge particle id past the particle count");
        }
    }
    bank.mAngles.resize(angleCount);
    for (u32 i = 0; i < angleCount; ++i) {
        const u32 at = angles + i * VerletDataBank::kAngleSize;
        VerletAngleData& a = bank.mAngles[i];
        // Unpacked like an edge's head, except that the third particle id needs a byte of its own
        // from the next word.
        const u32 head = in.U32(at);  // flags, then particles a and b; c follows
        a.m_Flags = static_cast<u16>(head >> 16);
        a.m_ParticleId[0] = static_cast<u8>((head >> 8) & 0xFFu);
        a.m_ParticleId[1] = static_cast<u8>(head & 0xFFu);
        a.m_ParticleId[2] = static_cast<u8>(in.U8(at + 4));
        a.m_CosAngle = in.F32(at + 8);
        a.m_SinAngle = in.F32(at + 12);
        if (a.m_ParticleId[0] >= particleCount || a.m_ParticleId[1] >= particleCount ||
            a.m_ParticleId[2] >= particleCount) {
            return Refuse("angle particle id past the particle count");
        }
    }
    bank.mCollisions.resize(collisionCount);
    for (u32 i = 0; i < collisionCount; ++i) {
        const u32 at = collisions + i * VerletDataBank::kCollisionSize;
        VerletCollisionData& c = bank.mCollisions[i];
        c.m_Flags = static_cast<u16>(in.U16(at));
        c.m_CCTBoneId = in.U32(at + 4);
        c.m_Resistance = in.F32(at + 8);
        c.m_Offset = in.Vec3(at + 12);
        c.m_Rotate = in.Vec3(at + 24);
        c.m_Data = in.Vec3(at + 36);
    }
    out = std::move(bank);
    // The pointers are taken after the move, from the arrays that the output now owns. An empty
    // array gives null.
    out.m_pParticles = particleCount != 0 ? out.mParticles.data() : nullptr;
    out.m_pEdges = edgeCount != 0 ? out.mEdges.data() : nullptr;
    out.m_pAngles = angleCount != 0 ? out.mAngles.data() : nullptr;
    out.m_pCollisions = collisionCount != 0 ? out.mCollisions.data() : nullptr;
    return true;
}

// [SECTION] Files

bool VerletDataFile::Init(const void* block, u32 size, const cRillFileIdentifier* identifier) {
    if (identifier == nullptr) {
        return Refuse("no file identifier");
    }
    // The decoded bank is a copy held inside this object, so its data does not depend on the
    // block's bytes after this call. The hash and pointers are set only once decoding has
    // succeeded.
    if (!VerletDecodeBank(block, size, mBank)) {
        return false;
    }
    m_NameHash = identifier->mNameHash;
    m_pData = &mBank;
    // Kept as the key by which UnloadVerletData recognises this file.
    m_pBlock = block;
    return true;
}

void VerletDataFile::Deinit() {
    m_NameHash = 0;
    m_pData = nullptr;
    m_pBlock = nullptr;
    mBank = VerletDataBank();
}

// [SECTION] Instances

bool VerletInstance::Init(Hybrid* hybrid, const VerletDataBank* bank) {
    // Links one entity to one bank and creates a working record for each particle and each
    // collision. The bank is neither copied nor owned. If either allocation fails, Deinit undoes
    // what was done so far and the caller only has to delete the object.
    if (hybrid == nullptr || bank == nullptr) {
        return false;
    }
    m_pData = bank;
    m_Hybrid.Register(hybrid);
    if (bank->m_ParticleCount != 0) {
        // The non-throwing form returns null on failure, which the check below relies on.
        m_pParticles = new (std::nothrow) VerletParticleInstance[bank->m_ParticleCount];
        if (m_pParticles == nullptr) {
            Deinit();
            return false;
        }
        for (u32 i = 0; i < bank->m_ParticleCount; ++i) {
            // Record i stays paired with bank record i by address, so the bank's arrays must not
            // be freed or resized while the instance exists.
            m_pParticles[i].m_pData = &bank->m_pParticles[i];
            m_pParticles[i].m_BonePositionWS.BuildIdentity();
        }
    }
    if (bank->m_CollisionCount != 0) {
        m_pCollisions = new (std::nothrow) VerletCollisionInstance[bank->m_CollisionCount];
        if (m_pCollisions == nullptr) {
            Deinit();
            return false;
        }
        for (u32 i = 0; i < bank->m_CollisionCount; ++i) {
            m_pCollisions[i].m_pData = &bank->m_pCollisions[i];
            m_pCollisions[i].m_BonePositionWS.BuildIdentity();
        }
    }
    m_pDynamicCollision = nullptr;
    return true;
}

void VerletInstance::Deinit() {
    m_pData = nullptr;
    m_Hybrid.UnRegister();
    // Deleting null does nothing, so this also serves an Init that stopped after the first array
    // or before it.
    delete[] m_pParticles;
    m_pParticles = nullptr;
    delete[] m_pCollisions;
    m_pCollisions = nullptr;
}

// [SECTION] Manager

int VerletDataManager::Init() {
    VerletAssetHandlers_Init();
    return MODULE_DONE;
}

int VerletDataManager::DeInit() {
    VerletAssetHandlers_DeInit();
    // No unload reaches the manager once its handler has gone: the banks it still holds go now, with
    // every instance, and their owners' plugins let go of them.
    while (VerletDataFile* file = m_VerletDataFiles.mpHead) {
        DropFile(file);
    }
    // Catches instances whose bank belonged to none of the dropped files. The head is read afresh
    // on each turn because one drop can free several instances through the owner's plugin.
    while (VerletInstance* instance = m_VerletInstances.mpHead) {
        DropInstance(instance);
    }
    return MODULE_DONE;
}

bool VerletDataManager::LoadVerletData(const void* block, u32 size, const cRillFileIdentifier* identifier) {
    auto* file = new (std::nothrow) VerletDataFile;
    if (file == nullptr) {
        return false;
    }
    // A block that fails to decode never enters the list, so lookups see complete banks only.
    if (!file->Init(block, size, identifier)) {
        delete file;
        return false;
    }
    m_VerletDataFiles.Append(file);
    return true;
}

const VerletDataBank* VerletDataManager::GetVerletData(u32 nameHash) const {
    // Searched from the newest end: if two loaded banks share a name hash, the later one wins, and
    // unloading it brings the earlier one back into use.
    for (const VerletDataFile* file = m_VerletDataFiles.mpTail; file != nullptr; file = file->mpPrev) {
        if (file->m_NameHash == nameHash) {
            return file->GetVerletData();
        }
    }
    return nullptr;
}

bool VerletDataManager::UnloadVerletData(const void* block) {
    VerletDataFile* file = m_VerletDataFiles.mpHead;
    // Matched by block address rather than by name, so banks with equal name hashes can be
    // unloaded separately.
    while (file != nullptr && file->m_pBlock != block) {
        file = file->mpNext;
    }
    if (block == nullptr || file == nullptr) {
        return false;
    }
    DropFile(file);
    return true;
}

void VerletDataManager::DropFile(VerletDataFile* file) {
    // Taken out of the list first, so a lookup made while the plugins reset can no longer return
    // the bank that is about to go.
    m_VerletDataFiles.Unlink(file);
    const VerletDataBank* bank = file->GetVerletData();
    // Instances point into the bank, so they go before it does.
    while (VerletInstance* instance = FindMatchingInstance(bank)) {
        DropInstance(instance);
    }
    file->Deinit();
    delete file;
}

void VerletDataManager::DropInstance(VerletInstance* instance) {
    // Unlinked first: the plugin's reset frees the owner's other instances through the list.
    m_VerletInstances.Unlink(instance);
    // An instance without an owner, or whose owner has no verlet plugin, is simply freed.
    if (Hybrid* owner = instance->m_Hybrid.GetpHybrid()) {
        if (auto* plugin = static_cast<PluginVerlet*>(gHybridManager.GetpPlugin(owner, ePLUGIN_VERLET))) {
            plugin->ResetPlugin();
        }
    }
    // Being off the list, this instance was passed over by FreeVerletInstances, so it is still
    // valid here and is freed exactly once.
    instance->Deinit();
    delete instance;
}

VerletInstance* VerletDataManager::AllocVerletInstance(Hybrid* hybrid, const VerletDataBank* bank) {
    if (hybrid == nullptr || bank == nullptr) {
        return nullptr;
    }
    auto* instance = new (std::nothrow) VerletInstance;
    if (instance == nullptr) {
        return nullptr;
    }
    // A failed Init has already released its own arrays and reference, so deleting the object
    // completes the clean-up.
    if (!instance->Init(hybrid, bank)) {
        delete instance;
        return nullptr;
    }
    // The list owns the instance from here on; the caller gets a pointer that lasts until the
    // instance is freed for its entity or dropped with its bank.
    m_VerletInstances.Append(instance);
    return instance;
}

void VerletDataManager::FreeVerletInstances(Hybrid* hybrid) {
    if (hybrid == nullptr) {
        return;
    }
    for (VerletInstance* instance = m_VerletInstances.mpHead; instance != nullptr;) {
        // The next link is read before the current instance may be deleted. The walk goes through
        // the whole list because one entity can own several instances.
        VerletInstance* next = instance->mpNext;
        if (instance->m_Hybrid.GetpHybrid() == hybrid) {
            m_VerletInstances.Unlink(instance);
            instance->Deinit();
            delete instance;
        }
        instance = next;
    }
}

VerletInstance* VerletDataManager::FindMatchingInstance(const VerletDataBank* bank) const {
    for (VerletInstance* instance = m_VerletInstances.mpHead; instance != nullptr; instance = instance->mpNext) {
        if (instance->m_pData == bank) {
            return instance;
        }
    }
    return nullptr;
}

void VerletDataManager::Clear() {
    // Instances go before the files whose banks they point into. Unlike DeInit, this does not
    // reset the owners' plugins.
    while (VerletInstance* instance = m_VerletInstances.mpHead) {
        m_VerletInstances.Unlink(instance);
        delete instance;
    }
    ForgetFiles();
}

// Frees the banks without looking for instances that use them, so callers must empty the instance
// list beforehand.
void VerletDataManager::ForgetFiles() {
    while (VerletDataFile* file = m_VerletDataFiles.mpHead) {
        m_VerletDataFiles.Unlink(file);
        delete file;
    }
}

void VerletDataManager::ResetForTests() {
    // The instances' entities went with the heap: their references are emptied, not unlinked.
    while (VerletInstance* instance = m_VerletInstances.mpHead) {
        m_VerletInstances.Unlink(instance);
        HybridRefForgetForTests(instance->m_Hybrid);
        delete instance;
    }
    ForgetFiles();
    ForgetCallsForTests();
}

// [SECTION] Handler

bool cVerletHandler::Init(void* block, u32 size, const cRillFileIdentifier* identifier) {
    return gVerletDataManager.LoadVerletData(block, size, identifier);
}

bool cVerletHandler::DeInit(void* block, u32, const cRillFileIdentifier*) {
    // The block's address alone identifies the bank, so it must be the same pointer that was given
    // to Init.
    return gVerletDataManager.UnloadVerletData(block);
}

// Links the "VLT" asset type to the handler, through which loads and unloads reach the manager
// until VerletAssetHandlers_DeInit removes it.
void VerletAssetHandlers_Init() { gRillAssetManager.AssetHandlerAdd(&gVerletHandler, "VLT"); }

void VerletAssetHandlers_DeInit() { gRillAssetManager.AssetHandlerRemove(&gVerletHandler); }
