// The tower's watch while the game runs: the alarm over the top two levels, the sway sound, the count of
// blocks knocked out of the tower with the collapse sounds, and the two tests of the turn rules.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/Torrel/Torrel.h"
#include "audio/AudioHelper.h"
#include "game_timer/GameTimer.h"
#include "hybrid_system/HybridManager.h"
#include "physics/KVPhysicsManager.h"
#include "report/ReportFacts.h"

namespace {

float Length(const cVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float DistanceSquared(const cVector& a, const cVector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The y extent of a block's volume.
float BoxHeight(TorrelBlock* block) {
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics == nullptr) {
        // No body gives 0, which leaves the maximum taken by CountFallingBlocks unchanged.
        return 0.0f;
    }
    const cVector extent = physics->GetObjectLocalAABB();
    return extent.y;
}

float CentreHeight(TorrelBlock* block) {
    // The block must exist and have an entity. The entity's position is the fallback, replaced by
    // the body's own position when there is one.
    cVector centre = block->GetHybrid()->mPosition.wa;
    if (PluginPhysics* physics = block->GetPhysics()) {
        physics->GetObjectPosition(centre);
    }
    return centre.y;
}

cVector Velocity(PluginPhysics* physics) {
    // A missing body reads as standing still: it cannot raise the alarm, and the game over count
    // takes it as stopped.
    cVector v(0.0f, 0.0f, 0.0f, 0.0f);
    if (physics != nullptr) {
        physics->GetLinearVelocity(v);
    }
    return v;
}

}  // namespace

void Torrel::cBlockHitHandler::HandlePhysicsHit(cCollisionInfo&) {
    if (m_pPhysics == nullptr) {
        return;
    }
    gAudioInterface.PlaySFX("block_on_top");
    // One sound per drop: the handler takes itself off at the first hit, and the null pointer
    // tells BlockPlacementState::DropBlock that it may register it again.
    m_pPhysics->UnregisterPhysicsHitHandler(this);
    m_pPhysics = nullptr;
}

s32 Torrel::SwayVolume(float speed) {
    // Maps 0.2 to 0 and 1.5 to 100; a speed of 1.0 gives 100 * 0.8 / 1.3 = 61.5, so 61. The limits
    // are tested on the float, so a very high speed is clamped before the conversion to an
    // integer.
    const float volume = std::floor(100.0f * (speed - 0.2f) / 1.3f);
    return volume >= 100.0f ? 100 : volume <= 0.0f ? 0 : static_cast<s32>(volume);
}

s32 Torrel::SlideVolume(float speed) {
    // The same shape over a wider range: 2 gives 0 and 40 gives 100, while 20 gives 47.
    const float volume = std::floor(100.0f * (speed - 2.0f) / 38.0f);
    return volume >= 100.0f ? 100 : volume <= 0.0f ? 0 : static_cast<s32>(volume);
}

void Torrel::SetSnapshotAndAmbience(const char* snapshot, s32 fadeMs, s32 ambienceEvent) {
    // A null name keeps the current mix and changes just the ambience, as the step to Collapsed
    // does.
    if (snapshot != nullptr) {
        audio::helper::SetSnapshot(audio::helper::MakeHash(snapshot), fadeMs);
    }
    m_AmbienceEvent = ambienceEvent;
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_2);
}

void Torrel::ResetAmbience() {
    gAudioInterface.StopSFX("alarm_1");
    gAudioInterface.StopSFX("alarm_2");
    // The default mix is restored just when the alarm had switched to the danger mix, so another
    // snapshot in force is not replaced.
    if (m_PlayingRumble) {
        SetSnapshotAndAmbience("Default", 1000, 0);
        m_PlayingRumble = false;
    }
}

void Torrel::ResetDampening() {
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    KVPWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
    if (world == nullptr) {
        return;
    }
    const float step = manager->GetTimeStep();
    // The threshold grows with the inverse square of the time step: at 1/60 second it is 0.01 *
    // 3600 = 36. A zero step would divide by zero, so the plain 0.01 is used then.
    world->Simulation()->m_MinEnergy = step > 0.0f ? 0.01f / (step * step) : 0.01f;
    world->Simulation()->m_CoolDown = 65535;
}

void Torrel::UpdateBlockPhysicsState() {
    // The alarm runs before the game over branch because its last step, from AboutToCollapse to
    // Collapsed, itself depends on m_bGameOver.
    UpdateAlarmPhysicsState();
    if (m_bGameOver) {
        UpdateGameOverPhysicsState();
        return;
    }
    TorrelBlock* middle = GetTorrelBlock(GetBlockId(m_TowerHeight - 1, 1));
    PluginPhysics* physics = middle != nullptr && middle->GetHybrid() != nullptr ? middle->GetPhysics() : nullptr;
    if (physics == nullptr) {
        return;
    }
    const cVector v = Velocity(physics);
    // Sway is sideways motion, so the vertical speed is left out and the larger horizontal
    // component counts.
    const float s = std::max(std::fabs(v.x), std::fabs(v.z));
    audio::IEmitter* sway = gAudioInterface.GetEmitterByName("tower_sway");
    if (s > 0.2f) {
        // The update that starts the sound leaves its volume alone; later updates find the emitter
        // and set it from the speed. At 0.2 or below neither is touched.
        if (sway == nullptr) {
            gAudioInterface.PlaySFX("tower_sway");
        } else {
            sway->SetVolume(static_cast<u32>(SwayVolume(s)));
        }
    }
}

void Torrel::UpdateAlarmPhysicsState() {
    float speed = 0.0f;
    // The fastest block of the level being built and the one beneath it stands for the whole
    // tower. BlockDetachedState takes a grabbed block out of its cell, so its flight does not
    // raise the alarm.
    for (s32 level = m_TowerHeight - 1; level <= m_TowerHeight; ++level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            TorrelBlock* block = GetTorrelBlock(GetBlockId(level, slot));
            if (block != nullptr && block->GetHybrid() != nullptr) {
                speed = std::max(speed, Length(Velocity(block->GetPhysics())));
            }
        }
    }
    // With no motion and no middle block there is nothing to judge, so state and clock stay as
    // they are.
    if (speed <= 0.0f && GetTorrelBlock(GetBlockId(m_TowerHeight - 1, 1)) == nullptr) {
        return;
    }
    const u32 now = GameTimer::Now();
    // This one clock serves both directions. It restarts while the speed lies in a state's middle
    // band, so a climb needs 500 ms and a descent 4000 ms since it last restarted. A steady 0.9
    // reaches Unstable after about 500 ms and MoreUnstable about 500 ms later, then stays there,
    // because AboutToCollapse needs more than 1.0.
    u32& start = m_StartTimeInTowerStateMS;
    switch (m_TowerState) {
        case eTowerState_Stable:
            if (speed <= 0.5f) {
                start = now;
                // Catches a danger mix that is still on while the tower is already calm.
                if (m_PlayingRumble) {
                    SetSnapshotAndAmbience("Default", 1000, 0);
                    m_PlayingRumble = false;
                }
            } else if (now >= start + 500) {
                gAudioInterface.PlaySFX("unsteady_level1");
                start = now;
                m_TowerState = eTowerState_Unstable;
            }
            break;
        case eTowerState_Unstable:
            if (speed > 0.8f) {
                if (now >= start + 500) {
                    // Disabling the alarm suppresses the mix and ambience, but the unsteady sound
                    // and the change of state still happen.
                    if (!m_bDisableAlarm) {
                        SetSnapshotAndAmbience("TorrelDangerMode", 200, 2);
                        m_PlayingRumble = true;
                    }
                    gAudioInterface.PlaySFX("unsteady_level2");
                    start = now;
                    m_TowerState = eTowerState_MoreUnstable;
                }
            } else if (speed > 0.5f) {
                start = now;
            } else if (now >= start + 4000) {
                gAudioInterface.StopSFX("unsteady_level1");
                if (m_PlayingRumble) {
                    SetSnapshotAndAmbience("Default", 1000, 0);
                    m_PlayingRumble = false;
                }
                m_TowerState = eTowerState_Stable;
            }
            break;
        case eTowerState_MoreUnstable:
            if (speed > 1.0f) {
                if (now >= start + 500) {
                    start = now;
                    m_TowerState = eTowerState_AboutToCollapse;
                }
            } else if (speed > 0.8f) {
                start = now;
            } else if (now >= start + 4000) {
                // Stepping down swaps the sounds but leaves the danger mix on; it ends when the
                // tower gets back to Stable.
                gAudioInterface.StopSFX("unsteady_level2");
                gAudioInterface.PlaySFX("unsteady_level1");
                m_TowerState = eTowerState_Unstable;
            }
            break;
        case eTowerState_AboutToCollapse:
            // Motion alone does not lead to Collapsed; the game must be over as well.
            if (m_bGameOver) {
                SetSnapshotAndAmbience(nullptr, 0, 0);
                m_TowerState = eTowerState_Collapsed;
            } else if (speed > 1.0f) {
                start = now;
            } else if (now >= start + 4000) {
                start = now;
                m_TowerState = eTowerState_MoreUnstable;
            }
            break;
        // Nothing here leaves Collapsed, so a new game has to set the state itself.
        case eTowerState_Collapsed:
        case eTowerState_NumStates:
            break;
    }
}

s32 Torrel::CountFallingBlocks(Hybrid** list) {
    float base = 0.0f;
    for (s32 slot = 0; slot < kSlots; ++slot) {
        // The lowest level gives the starting height and is not counted itself, since its blocks
        // have nowhere to fall.
        base = std::max(base, BoxHeight(GetTorrelBlock(GetBlockId(0, slot))));
    }
    s32 count = 0;
    for (s32 level = 1; level < kNumLevels; ++level) {
        float levelHeight = 0.0f;
        for (s32 slot = 0; slot < kSlots; ++slot) {
            TorrelBlock* block = GetTorrelBlock(GetBlockId(level, slot));
            if (block == nullptr || block->GetHybrid() == nullptr) {
                continue;
            }
            // The height is taken before the tests below, so fallen blocks and the controlled
            // block still hold up the expected height of the levels above. A level with no blocks
            // adds nothing.
            levelHeight = std::max(levelHeight, BoxHeight(block));
            // A block has fallen once its centre is more than 0.5 below the level's expected
            // floor. With blocks 1.5 high, level 2 starts at 3.0, so a centre at 3.75 stands and
            // one at 2.4 has fallen.
            if (block == m_pBlockUnderControl || CentreHeight(block) >= base - 0.5f) {
                continue;
            }
            // Without a list this is a pure count with no side effects, which is what TowerReport
            // relies on. With one, the caller must supply room for kNumBlocks entries.
            if (list != nullptr) {
                // An unregistered handler marks a newly fallen block, so the mass change and the
                // catapult entry are made at that point.
                if (!block->m_HitHandler.IsRegistered()) {
                    block->EnableHitHandler(false);
                    RemoveMassBiasing(block, level);
                    if (m_bCatapult && m_FallingBlockListHead >= 0 && m_FallingBlockListHead < kNumBlocks) {
                        // The second value grows with the depth of the level: at height 18, a
                        // block of level 18 stores 1 and one of level 3 stores 16.
                        m_FallingBlockList[m_FallingBlockListHead] = {static_cast<s16>(GetBlockId(level, slot)),
                                                                      static_cast<s16>(m_TowerHeight + 1 - level)};
                        ++m_FallingBlockListHead;
                    }
                }
                list[count] = block->GetHybrid();
            }
            ++count;
        }
        base += levelHeight;
    }
    return count;
}

void Torrel::UpdateGameOverPhysicsState() {
    Hybrid* list[kNumBlocks] = {};
    const s32 n = CountFallingBlocks(list);
    m_bAllBlocksFallen = false;
    // The chain plays at most one stage per update: a jump straight to 20 blocks gives the small
    // fall now and the large one on the next update.
    if (!m_PlayedTowerFalling[0] && n > 9) {
        gAudioInterface.PlaySFX("tower_fall_small");
        m_PlayedTowerFalling[0] = true;
    } else if (!m_PlayedTowerFalling[1] && n > 18) {
        gAudioInterface.PlaySFX("tower_fall_large");
        gAudioInterface.PlaySFX("falldown");
        m_PlayedTowerFalling[1] = true;
    }
    s32 stopped = 0;
    s32 settled = 0;
    for (s32 k = 0; k < n; ++k) {
        auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(list[k], ePLUGIN_PHYSICS));
        const cVector v = Velocity(physics);
        cVector centre = list[k]->mPosition.wa;
        if (physics != nullptr) {
            physics->GetObjectPosition(centre);
        }
        // Resting and rising blocks both count as stopped. The settled test is wider and also
        // accepts a slow fall down to -1.0 or a centre below zero height, so blocks dropping past
        // the table do not hold up the end.
        const bool isStopped = v.y >= 0.0f;
        stopped += isStopped ? 1 : 0;
        settled += isStopped || v.y >= -1.0f || centre.y < 0.0f ? 1 : 0;
    }
    // m_FallenBlockCount is the highest stopped count so far, so a sound needs a new maximum.
    if (stopped > m_FallenBlockCount) {
        const char* sound = "block_on_floor";
        if (stopped > 2 && n > 6) {
            // Reached with at least 7 fallen blocks: 7 and 8 are small, 9 to 17 medium, 18 and
            // more large.
            sound = n < 9 ? "tower_impact_small" : n >= 18 ? "tower_impact_large" : "tower_impact_medium";
            // This puts the maximum out of reach, so the big impact is the last of these sounds
            // until the count is reset.
            m_FallenBlockCount = 999;
            for (const char* name : {"unsteady_level1", "unsteady_level2", "falldown", "alarm_1", "alarm_2"}) {
                gAudioInterface.StopSFX(name);
            }
            SetSnapshotAndAmbience("Default", 500, 0);
        } else {
            m_FallenBlockCount = stopped;
        }
        gAudioInterface.PlaySFX(sound);
    }
    const bool toppleShot = m_CameraState == eToppleCam || m_CameraState == eKRPToppleCam || m_CameraState == eBombCam;
    // Compared before the stored count is overwritten. The step must go from 1 or 2 to at least 3,
    // so a jump from 0 to 3 does not change the camera.
    const bool grew = (m_FallingBlockCount == 1 || m_FallingBlockCount == 2) && n >= 3;
    m_FallingBlockCount = n;
    if (grew && !toppleShot && m_pFallingBlock != nullptr) {
        DetermineToppleCam();
    }
    // With no fallen blocks both counts are 0, and the flag is set at once.
    if (settled == n) {
        m_bAllBlocksFallen = true;
    }
}

bool Torrel::HasBlockMovedSignificantly(s32 id) {
    if (!m_bMoveBlockRule || m_bEscapingBlocks || !IsValidBlock(GetTorrelBlock(id))) {
        return false;
    }
    const s32 level = FindBlockLevel(id);
    if (level < 0) {
        return false;
    }
    // Uses the cache entry before m_CacheIndex, wrapping from index 0 to the last one.
    const TowerCache& reference = m_TowerCache[m_CacheIndex - 1 < 0 ? kNumCaches - 1 : m_CacheIndex - 1];
    const Hybrid* own = m_BlocksData[id].GetHybrid();
    if (own == nullptr) {
        return false;
    }
    // Just the block's own level and its direct neighbours are compared, cut off at the top of the
    // tower and of the array.
    const s32 last = std::min(std::min(level + 1, m_TowerHeight), kNumLevels - 1);
    for (s32 near = std::max(level - 1, 0); near <= last; ++near) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            const s32 other = GetBlockId(near, slot);
            if (other == kEmpty || other == id || m_BlocksData[other].GetHybrid() == nullptr) {
                continue;
            }
            const float before = DistanceSquared(reference.m_CacheBlockPosition[id].wa, reference.m_CacheBlockPosition[other].wa);
            const float now = DistanceSquared(own->mPosition.wa, m_BlocksData[other].GetHybrid()->mPosition.wa);
            // Distances between pairs are compared, so a tower that moves as a whole does not
            // count. The limit applies to squared distances: a pair 2.0 apart must reach about
            // 2.24, but a pair 4.0 apart just about 4.13.
            if (std::fabs(before - now) > 1.0f) {
                return true;
            }
        }
    }
    return false;
}

TorrelBlock* Torrel::CheckOtherBlocks() {
    TorrelBlock* middle = GetTorrelBlock(GetBlockId(m_TowerHeight - 1, 1));
    if (middle == nullptr || middle->GetHybrid() == nullptr) {
        // With no middle block below there is no reference for level, and the result is the same
        // as for an undisturbed top.
        return nullptr;
    }
    const cVector reference = middle->GetHybrid()->mPosition.ya;
    for (s32 slot = 0; slot < kSlots; ++slot) {
        TorrelBlock* block = GetTorrelBlock(GetBlockId(m_TowerHeight, slot));
        if (block == nullptr || block->GetHybrid() == nullptr || block == m_pBlockUnderControl) {
            continue;
        }
        cVector up = block->GetHybrid()->mPosition.ya;
        if (up.y < 0.0f) {
            // A block lying upside down is just as flat, so its axis is turned upwards before the
            // comparison.
            up = cVector(-up.x, -up.y, -up.z, 0.0f);
        }
        const float dot = up.x * reference.x + up.y * reference.y + up.z * reference.z;
        PlatformTrace("Angle for block in slot %d = %.3f\n", static_cast<int>(slot), static_cast<double>(dot));
        // A dot of 0.99 is a tilt of about 8 degrees. The first tilted or turning block in slot
        // order is returned, so a second one is found when the caller checks again.
        if (dot < 0.99f) {
            return block;
        }
        cVector omega(0.0f, 0.0f, 0.0f, 0.0f);
        if (PluginPhysics* physics = block->GetPhysics()) {
            physics->GetAngularVelocity(omega);
        }
        PlatformTrace("Angular Velocity around Z for slot %d = %.3f\n", static_cast<int>(slot), static_cast<double>(omega.z));
        if (std::fabs(omega.z) > 0.03f) {
            return block;
        }
    }
    return nullptr;
}

s32 Torrel::CountStillBlocks() {
    s32 still = 0;
    for (TorrelBlock& block : m_BlocksData) {
        PluginPhysics* physics = block.GetPhysics();
        if (physics == nullptr) {
            continue;
        }
        const cVector v = Velocity(physics);
        // A sleeping body counts as still without looking at its speed; blocks with no body are
        // left out altogether.
        still += !physics->IsActive() || Length(v) < 0.01f ? 1 : 0;
    }
    return still;
}

void Torrel::TowerReport(Quorvane::ReportFacts& report) {
    static constexpr const char* kAlarms[] = {"Stable", "Unstable", "MoreUnstable", "AboutToCollapse", "Collapsed"};
    // The range test protects the array index; the names must stay in the order of the tower state
    // enum.
    const char* alarm = m_TowerState >= eTowerState_Stable && m_TowerState < eTowerState_NumStates ? kAlarms[m_TowerState] : "?";
    report.Start("tower")
        .Say("tower: height ")
        .Fact("height", static_cast<int>(m_TowerHeight))
        .Say(", alarm ")
        .Fact("alarm", alarm)
        .Say(", fallen ")
        .Fact("fallen", static_cast<int>(CountFallingBlocks(nullptr)))
        .Say(", still ")
        .Fact("still", static_cast<int>(CountStillBlocks()));
}
