// Physics asset blocks of any shape (seeds: collision_make_corpus) through both of their clients: the
// collision-mesh client and a physics plugin's mesh client load the one block, set up their bodies in
// the physics world, take a step and let go again. The block ends a console-memory block whose rest is
// poisoned, so no read may leave it; every object made from it must be gone when both clients are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/Hybrid.h"
#include "platform/console_memory.h"
#include "platform/os_report.h"
#include "platform/sanitizer.h"
#include "plugins/physics/PhysicsAssetBlocks.h"
#include "plugins/physics/PluginCollisionMesh.h"
#include "plugins/physics/PluginPhysics.h"

namespace {

constexpr std::uint32_t kBlock = 1u << 18;

class FuzzProp : public Hybrid {};

void Quiet(void*, const char*) {}
void QuietReport(const char*) {}

KVPhysicsManager* OpenWorld() {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    Platform::SetReportSink(QuietReport);
    KVS::ResetMessageSystem();
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPreTick, "iMsgRunningPreTick", nullptr);
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
    Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
    return KVPhysicsManager_Open(1500.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static KVPhysicsManager* manager = OpenWorld();
    static u8* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kBlock, 32));
    static FuzzProp owner;
    if (manager == nullptr) {
        std::abort();
    }
    if (size > kBlock) {
        return 0;
    }
    const u32 fileSize = static_cast<u32>(size);
    u8* file = block + kBlock - fileSize;
    Platform::PoisonMemory(block, kBlock - fileSize);
    Platform::UnpoisonMemory(file, fileSize);
    std::memcpy(file, data, fileSize);

    PluginPhysics physics;
    physics.mpHybrid = &owner;
    owner.mPosition.BuildIdentity();
    physics.m_Attributes.m_Type = MESH;
    cPluginColMeshAssetClient scenery;
    scenery.OnLoad(file, fileSize, nullptr);
    physics.mColMeshClient.OnLoad(file, fileSize, nullptr);
    const cPhysicsAssetBlocks::Entry* entry = cPhysicsAssetBlocks::Find(file);
    if (entry != nullptr && entry->mClients != 2) {
        std::abort();  // both clients share the one parse
    }
    if (physics.m_pEntity != nullptr) {
        physics.UpdatePhysics();
        cVector min, max;
        physics.GetObjectWorldAABB(min, max);
    }
    manager->StepWorld(0.0f);
    physics.mColMeshClient.OnUnLoad(file, fileSize, nullptr);
    scenery.OnUnLoad(file, fileSize, nullptr);
    if (cPhysicsAssetBlocks::Count() != 0 || physics.m_pEntity != nullptr) {
        std::abort();  // an object or a body outlived its block
    }
    physics.DeInit();
    return 0;
}
