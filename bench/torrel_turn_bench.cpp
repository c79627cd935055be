// Twenty turns on the block-tower game's tuned tower: each turn a middle block is pushed out of its
// level, dropped on top and left to settle (75 steps of 1/25 s). Ours runs the game's per-step tower
// work beside the physics (the alarm over the top two levels, the sway sound, the falling count, the
// move test against the turn's snapshot and the top-level test); theirs steps the same world, with the
// same bodies' upkeep (their extra gravity among it), and no game layer. Both start each run from the same
// tower (same seed), so each run must end with the same physics state hash on both sides. Prints the
// ratio of times (ours over theirs) and our simulated seconds per wall second.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Common/PlatformTrace.h"
#include "Games/Torrel/Torrel.h"
#include "Memory/PlatformResource.h"
#include "Stream/Stream.h"
#include "bench_times.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "hybrid_system/HybridTypeList.h"
#include "physics/KVPhysicsManager.h"
#include "platform/console_memory.h"
#include "plugins/physics/PluginPhysics.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

constexpr u32 kEntityMemory = 2u << 20;
constexpr int kTurns = 20;
constexpr int kPushSteps = 25;
constexpr int kSettleSteps = 50;
// 20 * (25 + 50) = 1500 steps a run, or 60 simulated seconds at 1/25 s a step; main divides that
// by the measured time to print the rate.
constexpr int kStepsPerRun = kTurns * (kPushSteps + kSettleSteps);
constexpr float kStep = 1.0f / 25.0f;

// A hybrid whose single plugin is physics. sOffsets gives the byte offset of mPhysics inside the
// object, so the member and its table entry must change together, and kHybridPluginTableEnd must
// stay last.
class TowerPiece : public Hybrid {
public:
    PluginPhysics mPhysics;
    static inline u32 mBaseID = 0;
    static HybridPluginOffset sOffsets[2];
    static HybridInfo sInfo;
};
HybridPluginOffset TowerPiece::sOffsets[2] = {HybridPluginEntry(offsetof(TowerPiece, mPhysics), ePLUGIN_PHYSICS),
                                              kHybridPluginTableEnd};
HybridInfo TowerPiece::sInfo{"TorrelBenchPiece", HybridConstruct<TowerPiece>, sOffsets, &mBaseID, sizeof(TowerPiece),
                             sizeof(HybridSeed), nullptr, nullptr};

// Walks the seed's records, stepping by each header's mSize, until it meets the physics plugin's
// record or the end marker. Returns null if the seed has no physics record. The result points into
// the seed itself, so writes through it change the seed.
PluginSeedPhysics* PhysicsSeedOf(HybridSeed* seed) {
    auto* record = reinterpret_cast<u8*>(seed);
    for (auto* header = reinterpret_cast<HybridSeedHeader*>(record); header->mType != eHYBRIDSEED_END;
         header = reinterpret_cast<HybridSeedHeader*>(record += header->mSize)) {
        if (header->mType == eHYBRIDSEED_PLUGIN && header->mID == ePLUGIN_PHYSICS) {
            return static_cast<PluginSeedPhysics*>(static_cast<HybridPluginSeed*>(header));
        }
    }
    return nullptr;
}

void MakePiece(const char* name, const cVector& size, bool isStatic, const cVector& at) {
    // One static buffer serves every call, so each piece's seed overwrites the one before.
    alignas(16) static u8 seedBuffer[kHybridSeedBufferSize];
    auto* seed = reinterpret_cast<HybridSeed*>(seedBuffer);
    CreateHybridSeed(TowerPiece::sInfo.mNameHash, seed);
    // Entity names live in console memory, as a loaded file's do.
    auto* copy = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(std::strlen(name)) + 1, 4));
    std::memcpy(copy, name, std::strlen(name) + 1);
    seed->mpEntityName = copy;
    PluginSeedPhysics* physics = PhysicsSeedOf(seed);
    physics->mPrimitiveType = BOX;
    physics->mPhysicType = 0;
    physics->mSize[0] = size.x;
    physics->mSize[1] = size.y;
    physics->mSize[2] = size.z;
    physics->mMass = 1.0f;
    physics->mStatic = isStatic ? 1u : 0u;
    physics->mOriginAtBase = 0u;
    cMatrix m;
    m.BuildIdentity();
    m.wa = at;
    seed->SetPosition(m);
    gHybridManager.HybridCreate(seed);
}

KVPhysicsManager* BuildWorld() {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    stream.SetStreamBufferNum(1);
    stream.SetStreamBuffer(0, kEntityMemory, SAS::BUFFERTYPE_MAIN, nullptr);
    stream.Init();
    SAS::StreamBuffer* buffer = stream.GetStreamBuffer(SAS::StreamBufferId(0));
    // No file is loaded into the buffer here, so the whole 2 MiB is given over to the BSS range,
    // with its allocation cursor at the start.
    buffer->mBufferBSS = buffer->mBuffer;
    buffer->mLengthBSS = kEntityMemory;
    buffer->mBufferBSS_AllocCurr = buffer->mBuffer;
    PlatformResource::SetCurrentContext(0);
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPreTick, "iMsgRunningPreTick", nullptr);
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
    Morwel::Clocks::Dispatcher::SetSimRate(kStep);
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    KVPhysicsManager* manager = KVPhysicsManager_Open(1500.0f);
    HybridRegisterTypeList();
    TowerPiece::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    MakePiece("BoardCollision", cVector(40.0f, 1.0f, 40.0f, 0.0f), true, cVector(0.0f, -0.5f, 0.0f, 1.0f));
    char name[16];
    for (int k = 1; k <= 54; ++k) {
        std::snprintf(name, sizeof name, "Block%d", k);
        // Blocks start 2.0 apart below the board, from y = -52 for Block1 to y = -158 for Block54;
        // being 1.1 high, they do not touch one another.
        MakePiece(name, cVector(6.39f, 1.1f, 2.13f, 0.0f), false, cVector(0.0f, -50.0f - 2.0f * static_cast<float>(k), 0.0f, 1.0f));
    }
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    // No zone is loaded here, so the flag that makes physics wait for one is cleared on each
    // listed entity that has the plugin; entities without it are passed over.
    for (Hybrid* entity = gHybridManager.mpHybridList[0]; entity != nullptr; entity = entity->mpNext) {
        if (auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS))) {
            physics->m_ForceWaitForZoneLoad = false;
        }
    }
    return manager;
}

// One run: a fresh tower from the same seed, then the turns. `withGame` adds the game's per-step work.
u32 Run(Torrel& game, KVPhysicsManager& manager, RandomNumberManager& random, bool withGame) {
    random.SetCriticalSeed(21);
    game.SetupBoard();
    game.ResetTower(true);
    game.m_bMoveBlockRule = true;
    u32 sink = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        // Picks levels 2 to 15: turns 0, 1, 2 and 3 give 2, 7, 12 and 3. As 5 and 14 share no
        // factor, the first 14 turns visit each of those levels once, and the last six start the
        // cycle again. The middle block's id is read afresh each turn because earlier turns have
        // moved blocks.
        const int level = 2 + (turn * 5) % 14;
        const s32 id = game.m_BlockTower[level][1];
        TorrelBlock* block = game.GetTorrelBlock(id);
        const bool alongX = (level & 1) == 0;
        for (int step = 0; step < kPushSteps + kSettleSteps; ++step) {
            if (block != nullptr && block->GetPhysics() != nullptr) {
                PluginPhysics* physics = block->GetPhysics();
                if (step < kPushSteps) {
                    physics->ChangeVelocityTo(alongX ? cVector(2.0f, 0.0f, 0.0f, 0.0f) : cVector(0.0f, 0.0f, 2.0f, 0.0f), 0.04f);
                } else if (step == kPushSteps) {
                    // Step 25 comes once a turn: the block keeps its orientation and only its
                    // position row is replaced, centred on the y axis and 1.0 above kLevelHeight
                    // times the tower's height. The entity and the teleport get the same matrix so
                    // that they agree.
                    cMatrix top = block->GetHybrid()->mPosition;
                    top.wa = cVector(0.0f, Torrel::kLevelHeight * static_cast<float>(game.m_TowerHeight) + 1.0f, 0.0f, 1.0f);
                    block->GetHybrid()->mPosition = top;
                    game.Teleport(block->m_HybridRef, top);
                }
            }
            // Upkeep that both sides pay for; it must stay outside the withGame branch or the two
            // worlds would part.
            for (TorrelBlock& each : game.m_BlocksData) {
                if (PluginPhysics* physics = each.GetPhysics()) {
                    physics->UpdatePhysics();
                }
            }
            if (withGame) {
                // These calls must not alter the bodies' motion, or the hashes of the two sides
                // would differ. Their results go into sink so that the compiler cannot drop them
                // as unused.
                game.UpdateBlockPhysicsState();
                sink += static_cast<u32>(game.CountFallingBlocks(nullptr));
                sink += game.HasBlockMovedSignificantly(id) ? 1u : 0u;
                sink += game.CheckOtherBlocks() != nullptr ? 1u : 0u;
            }
            manager.StepWorld(0.0f);
            // 40 ms is one step of 1/25 s, so the game clock keeps pace with the physics.
            Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(Morwel::Clocks::m_GameClock[0].Milliseconds() + 40);
        }
        game.CacheTower();
    }
    Bench::KeepAlive(&sink);
    return manager.StateHash();
}

void Quiet(void*, const char*) {}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    KVPhysicsManager* manager = BuildWorld();
    if (manager == nullptr) {
        std::printf("torrel_turn_bench: no physics world\n");
        return 1;
    }
    RandomNumberManager random;
    random.Initialise();
    // The game object is built by placement new in static storage, so main must run its destructor
    // by hand before returning.
    alignas(Torrel) static unsigned char storage[sizeof(Torrel)];
    Torrel* game = ::new (storage) Torrel();
    game->RegisterAll();
    u32 ours = 0;
    u32 theirs = 0;
    const Bench::Side withGame{"tower with the game's watch", [&] { ours = Run(*game, *manager, random, true); }, [] {},
                               [&](std::uint64_t) {
                                   // An empty string means the check passed. A zero in theirs is
                                   // taken to mean that the plain side has not run yet, when there
                                   // is nothing to compare with.
                                   return ours == theirs || theirs == 0 ? std::string()
                                                                        : "the game layer changed the physics (hash " +
                                                                              std::to_string(ours) + " against " +
                                                                              std::to_string(theirs) + ")";
                               }};
    const Bench::Side plain{"the same world alone", [&] { theirs = Run(*game, *manager, random, false); }};
    const Bench::Result result =
        Bench::Compare("twenty turns on the tuned tower", withGame, plain, Bench::Ratio::kOurTime, options);
    // Guards the division: 60 simulated seconds over, say, 0.5 s measured prints 120. The targets
    // are only printed; the exit code follows result.ok.
    if (result.ourSeconds > 0.0) {
        std::printf("torrel_turn_bench: %.1f simulated seconds per wall second with the game's watch (target > 100), "
                    "time ratio %.3f (target <= 1.2)\n",
                    kStepsPerRun * kStep / result.ourSeconds, result.median);
    }
    game->~Torrel();
    return result.ok ? 0 : 1;
}
