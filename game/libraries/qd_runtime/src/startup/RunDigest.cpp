/*
 * Folds what one pass of the loop left behind into the digest that RunLoop hands back in on the
 * next pass. FoldPass reduces each piece of state to 32-bit values, and FoldIntoDigest mixes them
 * in byte by byte. The order of the folds is part of the result, so adding, dropping or moving one
 * changes the digest of every run. The state is only read, apart from the digest itself.
 */
#include "startup/ProgramParts.h"

#include <bit>

#include "Games/GameReport.h"
#include "NGC/Scene.h"
#include "QuorvaneGames.h"
#include "StreamManager.h"
#include "framework/mainloop/MainLoop.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridWaterSurface.h"
#include "input/InputManager.h"
#include "physics/KVPhysicsManager.h"
#include "platform/ai.h"
#include "platform/gx_device.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "random_number_manager/RandomNumberManager.h"

namespace Quorvane {

namespace {

// Takes the low byte first by shifting, so the result does not depend on the host's byte order:
// 0x01020304 goes in as 04, 03, 02, 01. The multiplication wraps at 64 bits, which unsigned
// arithmetic defines.
u64 FoldIntoDigest(u64 digest, u32 value) {
    for (int byte = 0; byte < 4; ++byte) {
        digest ^= (value >> (8 * byte)) & 0xFFu;
        digest *= 0x100000001B3ull;
    }
    return digest;
}

}  // namespace

u64 FoldPass(u64 digest) {
    const auto fold = [&digest](u32 value) { digest = FoldIntoDigest(digest, value); };
    for (const u32 count : {KVS::MainLoop::Logic::FrameNumber(), Scene::GetID(), Scene::scenes_finished.load(),
                            Platform::GxDrawDoneCount()}) {
        fold(count);
    }
    fold(static_cast<u32>(gQuorvaneGames.m_GameState));
    fold(gQuorvaneGames.m_MovieState);
    // Every sample played so far.
    const u64 audio = Platform::AudioOutputStats().digest;
    // The fold takes 32 bits at a time, so the audio digest goes in as its low half and then its
    // high half.
    fold(static_cast<u32>(audio));
    fold(static_cast<u32>(audio >> 32));
    if (const GameFlowStateController* flow = GameFlowStateController::GetInstance()) {
        fold(static_cast<u32>(flow->GetState()));
        fold(flow->m_LoadLevelState.m_Step);
        fold(static_cast<u32>(flow->GetStateStack().m_Positon));
    } else {
        // One marker value, so that a missing controller still leaves its trace in the digest.
        fold(0xFFFFFFFFu);
    }
    fold(static_cast<u32>(gStreamManager.GetStreamCount()));
    for (s32 i = 0; i < gStreamManager.GetStreamCount(); ++i) {
        const StreamManager::StreamInfo& stream = gStreamManager.GetStream(i);
        fold(static_cast<u32>(stream.type));
        fold(static_cast<u32>(stream.slot));
        fold(stream.nameHash);
        fold(static_cast<u32>(stream.pendingLoads));
    }
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        u32 alive = 0;
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            fold(entity->mTypeID);
            fold(entity->mEntityNameHash);
            for (const cVector* row : {&entity->mPosition.GetAxisX(), &entity->mPosition.GetAxisY(),
                                       &entity->mPosition.GetAxisZ(), &entity->mPosition.GetAxisW()}) {
                for (const f32 value : {row->x, row->y, row->z, row->w}) {
                    // The exact bits go in, not a rounded value: 0.0 and -0.0 fold differently, as
                    // do two floats one last place apart.
                    fold(std::bit_cast<u32>(value));
                }
            }
            ++alive;
        }
        // The count closes each list, so an entity that moves from the end of one list to the
        // start of the next changes the digest.
        fold(alive);
    }
    if (const KVPhysicsManager* physics = KVPhysicsManager::GetInstance()) {
        fold(physics->GetStepCount());
        fold(physics->StateHash());
    }
    fold(cHybridWaterSurface::ReportChecksum());
    // The running game's own state, when it installed a hash of it.
    if (u32 gameHash = 0; Games::GetStateHash(gameHash)) {
        fold(gameHash);
    }
    if (const RandomNumberManager* random = RandomNumberManager::GetInstance()) {
        fold(static_cast<u32>(random->m_CriticalRand.GetSeed()));
        fold(static_cast<u32>(random->m_NonCriticalRand.GetSeed()));
    }
    for (const sQuorvaneGameInput& pad : InputManager::mQuorvaneStruct) {
        for (const f32 axis : {pad.LeftStickX, pad.LeftStickY, pad.RightStickX, pad.RightStickY, pad.TriggerLeft1,
                               pad.TriggerRight1, pad.TriggerLeft2, pad.TriggerRight2}) {
            fold(std::bit_cast<u32>(axis));
        }
        for (const sQuorvaneGameButton& button : pad.aButtons) {
            fold(button.mBits);
        }
    }
    return digest;
}

}  // namespace Quorvane
