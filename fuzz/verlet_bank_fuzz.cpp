// Verlet banks of any shape through the "VLT" handler: Init, an instance on an entity, a few cloth steps
// with the plugin's replacement of non-finite positions, then DeInit, which must take the instance with
// the bank. The bank ends a console-memory block whose rest is poisoned, so any read outside it is
// caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Rill/RillAssetManager.h"
#include "hybrid_system/Hybrid.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"
#include "plugins/verlet/PluginVerlet.h"
#include "random_number_manager/RandomNumberManager.h"
#include "verlet/VerletData.h"

namespace {

constexpr std::uint32_t kBlock = 1u << 16;

class FuzzCloth : public Hybrid {};

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RandomNumberManager random;
    static u8* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kBlock, 32));
    static FuzzCloth cloth;
    if (size > kBlock) {
        return 0;
    }
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    const u32 fileSize = static_cast<u32>(size);
    u8* file = block + kBlock - fileSize;
    Platform::PoisonMemory(block, kBlock - fileSize);
    Platform::UnpoisonMemory(file, fileSize);
    std::memcpy(file, data, fileSize);

    cRillFileIdentifier id;
    id.mNameHash = 0x1234;
    if (gVerletHandler.Init(file, fileSize, &id)) {
        const VerletDataBank* bank = gVerletDataManager.GetVerletData(0x1234);
        if (bank == nullptr) {
            std::abort();  // accepted but not listed
        }
        if (VerletInstance* instance = gVerletDataManager.AllocVerletInstance(&cloth, bank)) {
            cMatrix world;
            world.BuildIdentity();
            for (u32 i = 0; i < bank->m_ParticleCount; ++i) {
                instance->m_pParticles[i].m_BonePositionWS.wa = cVector(static_cast<f32>(i % 3), 0.0f, 0.0f, 1.0f);
            }
            for (int step = 0; step < 4; ++step) {
                PluginVerlet::SimulateInstance(*instance, world, 0.04f);
            }
        }
        if (!gVerletHandler.DeInit(file, 0, &id) || gVerletDataManager.m_VerletInstances.mpHead != nullptr ||
            gVerletDataManager.m_VerletDataFiles.mpHead != nullptr) {
            std::abort();  // an instance or a file outlived its bank
        }
    } else if (gVerletDataManager.m_VerletDataFiles.mpHead != nullptr) {
        std::abort();  // refused but listed
    }
    Platform::UnpoisonMemory(block, kBlock);
    return 0;
}
