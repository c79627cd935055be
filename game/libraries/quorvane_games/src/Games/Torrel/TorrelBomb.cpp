// Bombs and escaping blocks: blocks turned into bombs during a bomb turn, each burning a 10 s fuse in
// four sections, and blocks that creep out of the tower by themselves during a hammer-time turn.
#include <algorithm>
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"
#include "Games/Torrel/Torrel.h"
#include "OrbitCamera.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/rfw/PluginBrisa.h"
#include "random_number_manager/RandomNumber.h"

namespace {

// Distance from a block's centre to either end along its local x axis; the two spark effects sit
// there.
constexpr float kHalfBlockLength = 3.195f;
constexpr s32 kFuseSections = 4;
constexpr s32 kLastSection = 7;

cVector Normalised(const cVector& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? cVector(v.x / length, v.y / length, v.z / length, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Gives null for an index outside m_BombFuse, which covers -1, the value of a block without
// sparks.
PluginBrisa* Sparks(Torrel& game, s32 index) {
    if (index < 0 || static_cast<u32>(index) >= game.m_BombFuse.Size()) {
        return nullptr;
    }
    return &game.m_BombFuse[static_cast<u32>(index)].mBrisa;
}

// Sparks come in pairs: m_BomVFXIdx is the first and the next index the second. Clearing the index
// afterwards makes a repeated call harmless.
void SparksOff(Torrel& game, TorrelBlock& block) {
    if (block.m_BomVFXIdx < 0) {
        return;
    }
    for (s32 k = 0; k < 2; ++k) {
        if (PluginBrisa* sparks = Sparks(game, block.m_BomVFXIdx + k)) {
            sparks->TurnOff();
        }
    }
    block.m_BomVFXIdx = -1;
}

}  // namespace

// Turns the seconds left into a highlight number that rises as the fuse burns. Exactly 10 s gives
// 7 - 4 = 3, 9 s gives 7 - 3 = 4, 6 s gives 5, 3 s gives 6, and below 2.5 s it is 7. The cast
// truncates towards zero, so a time just under zero still gives 7.
s32 Torrel::FuseHighlight(float secondsLeft) {
    return kLastSection - static_cast<s32>(static_cast<float>(kFuseSections) * secondsLeft / 10.0f);
}

void Torrel::DefuseBomb(TorrelBlock* block) {
    if (block == nullptr) {
        return;
    }
    block->m_bBombBlock = false;
    SparksOff(*this, *block);
    // Several bombs can burn at once, but the game remembers only the one chosen last. Defusing an
    // older bomb must leave that record alone.
    if (block == m_pBombBlock || BlockIndex(block) == m_BombBlockIdx) {
        ResetBombData();
    }
}

void Torrel::ResetBombData() {
    m_BombBlockIdx = -1;
    m_pBombBlock = nullptr;
}

s32 Torrel::GetFreeBombFuseVFX() {
    // Steps through even indices up to 14, so at most eight bombs can have sparks. Testing the
    // first of a pair is enough because both are switched together, and index + 1 < Size keeps the
    // second in range.
    for (s32 index = 0; index + 1 < static_cast<s32>(m_BombFuse.Size()) && index < 16; index += 2) {
        PluginBrisa* sparks = Sparks(*this, index);
        if (sparks != nullptr && !sparks->IsOn()) {
            return index;
        }
    }
    return -1;
}

// Turns a random end block near the top into a bomb with a full 10 s fuse. Returns false, changing
// nothing, when bomb mode is off or no level qualifies.
bool Torrel::ChooseBombBlock() {
    if (!m_bBombMode) {
        return false;
    }
    const s32 height = m_TowerHeight;
    // The range reaches one level lower with each bomb and stops short of the top two levels. With
    // height 18, round 0 gives levels 12 to 15 and round 3 gives 9 to 15; level 0 is never
    // offered.
    const s32 lo = std::max(1, height - 6 - m_BombRound);
    const s32 hi = height - 2;
    // A slot of a level that may become a bomb: present and not yet one.
    auto usable = [this](s32 level, s32 slot) {
        const TorrelBlock* block = GetTorrelBlock(GetBlockId(level, slot));
        return block != nullptr && !block->m_bBombBlock;
    };
    // The levels are listed first: drawing until one qualifies would never end on a tower without one.
    s32 levels[kNumLevels];
    s32 count = 0;
    for (s32 level = lo; level < hi && level < kNumLevels; ++level) {
        // The middle block must be present, so removing an end block from this level still leaves
        // something to carry the tower.
        if (GetTorrelBlock(GetBlockId(level, 1)) != nullptr && (usable(level, 0) || usable(level, 2))) {
            levels[count++] = level;
        }
    }
    if (count == 0) {
        return false;
    }
    RandomNumber& random = CriticalRandom();
    const s32 level = levels[random.Rand(0, count)];
    const bool left = usable(level, 0);
    const bool right = usable(level, 2);
    // With both ends usable the draw of 0 or 1 is doubled to slot 0 or 2, skipping the middle;
    // otherwise the one usable end is taken.
    const s32 slot = left && right ? random.Rand(0, 2) * 2 : (left ? 0 : 2);
    const s32 id = GetBlockId(level, slot);
    TorrelBlock* block = GetTorrelBlock(id);
    gAudioInterface.PlaySFX("block_warning");
    m_BombBlockIdx = id;
    m_pBombBlock = block;
    block->m_bBombBlock = true;
    block->m_BombBlockTime = 10.0f;
    const s32 sparks = GetFreeBombFuseVFX();
    // With all pairs in use the bomb still burns, just without sparks. A free index guarantees
    // that both effects of the pair exist, so they are used without a null check.
    if (sparks >= 0) {
        block->m_BomVFXIdx = sparks;
        for (s32 k = 0; k < 2; ++k) {
            Sparks(*this, sparks + k)->TurnOn();
        }
    }
    ++m_BombRound;
    HighlightBlock(block, FuseHighlight(block->m_BombBlockTime));
    return true;
}

// Runs one step of a bomb turn: first the turn's time limit, then the making of new bombs, then
// every burning fuse.
void Torrel::UpdateBomb() {
    if (!m_bBombMode || m_bBombExploding) {
        return;
    }
    if (m_TimeLimit > 0.0f && m_CurrentState != &m_StartGameState && m_TimeLimitTimer.m_State == GameTimer::STATE_STOPPED &&
        m_TimeLimitTimer.TimedOut()) {
        if (TorrelBlock* bomb = GetTorrelBlock(m_BombBlockIdx)) {
            ExplodeBomb(bomb);
        } else {
            // Time is up with no bomb in the tower: the turn is lost all the same, without a blast.
            SetPlayerOut(m_CurrentPlayerID);
            GoToGameOverState();
        }
        if (m_bBombExploding || m_CurrentState == &m_GameOverState) {
            return;
        }
    }
    // Fuses and the timer for new bombs stand still while the turn's clock is not running.
    if (!m_bTimeRemaingClockRunning) {
        return;
    }
    if (m_BombBlockTimer.m_State == GameTimer::STATE_STOPPED && m_ChanceBlocksNumBlocksToExtract > 0) {
        m_BombBlockTimer.CountDownSeconds(m_BombBlockTimeout);
        // The waiting time shrinks by a tenth each round but not below one second: 10 s becomes 9,
        // then 8.1. It shrinks even when no bomb could be placed.
        m_BombBlockTimeout = std::max(m_BombBlockTimeout * 0.9f, 1.0f);
        // A tower with no level to take a bomb from gives none and keeps the count.
        if (ChooseBombBlock()) {
            --m_ChanceBlocksNumBlocksToExtract;
        }
    } else {
        m_BombBlockTimer.Update();
    }
    bool danger = false;
    const float step = Morwel::Clocks::Dispatcher::GetSimRate();
    for (TorrelBlock& block : m_BlocksData) {
        if (!block.m_bBombBlock) {
            continue;
        }
        // The highlight is changed only when the fuse crosses into another section, not on every
        // update.
        const s32 before = FuseHighlight(block.m_BombBlockTime);
        block.m_BombBlockTime -= step;
        const s32 after = FuseHighlight(block.m_BombBlockTime);
        if (after != before && after <= kLastSection) {
            HighlightBlock(&block, after);
            if (after == kLastSection && !gAudioInterface.IsSFXPlaying("block_danger")) {
                gAudioInterface.PlaySFX("block_danger");
            }
        }
        danger = danger || after == kLastSection;
        // The sparks are not attached to the block, so both are moved to its ends on each update
        // to follow it.
        if (block.m_BomVFXIdx >= 0 && block.GetHybrid() != nullptr) {
            const cMatrix& pose = block.GetHybrid()->mPosition;
            const cVector centre = BlockCentre(&block);
            const cVector x = Normalised(cVector(pose.xa.x, pose.xa.y, pose.xa.z, 0.0f));
            if (Sparks(*this, block.m_BomVFXIdx) != nullptr) {
                cMatrix m = pose;
                const cVector at = centre - x * kHalfBlockLength;
                m.wa = cVector(at.x, at.y, at.z, 1.0f);
                m_BombFuse[static_cast<u32>(block.m_BomVFXIdx)].mPosition = m;
            }
            if (Sparks(*this, block.m_BomVFXIdx + 1) != nullptr) {
                cMatrix m = pose;
                // The second effect gets the x axis reversed, so the pair points in opposite
                // directions along the block.
                m.xa = cVector(-pose.xa.x, -pose.xa.y, -pose.xa.z, 0.0f);
                const cVector at = centre + x * kHalfBlockLength;
                m.wa = cVector(at.x, at.y, at.z, 1.0f);
                m_BombFuse[static_cast<u32>(block.m_BomVFXIdx + 1)].mPosition = m;
            }
        }
        if (block.m_BombBlockTime < 0.0f) {
            ExplodeBomb(&block);
            if (m_bBombExploding) {
                // The turn is over after one blast, so the remaining fuses need no update.
                break;
            }
        }
    }
    // One sound serves all bombs, so it stops only when no fuse is in its last section or the turn
    // has ended.
    if (!danger || m_bBombExploding || m_CurrentState == &m_GameOverState) {
        gAudioInterface.StopSFX("block_danger");
    }
}

// Ends the turn with a blast: the current player is out, all sparks go off and every other block
// with a body is pushed away. Does nothing once a blast is under way, so two bombs cannot both end
// the turn.
void Torrel::ExplodeBomb(TorrelBlock* bomb) {
    if (!m_bBombMode || m_bBombExploding || bomb == nullptr) {
        return;
    }
    const cVector at = BlockCentre(bomb);
    PlayVFX(eVFX_Explosion, at);
    gAudioInterface.PlaySFX("bomb_explode");
    gAudioInterface.StopSFX("block_danger");
    SetPlayerOut(m_CurrentPlayerID);
    SparksOff(*this, *bomb);
    RandomNumber& random = CriticalRandom();
    for (TorrelBlock& block : m_BlocksData) {
        if (&block == bomb) {
            continue;
        }
        SparksOff(*this, block);
        PluginPhysics* physics = block.GetPhysics();
        if (physics == nullptr) {
            continue;
        }
        physics->ApplyForce(BlastForce(BlockCentre(&block) - at));
        // Drawn in separate statements to fix the order of the random numbers; C++ does not
        // specify the order in which call arguments are evaluated.
        const float tx = random.FRand(-0.1f, 0.1f);
        const float ty = random.FRand(-0.1f, 0.1f);
        const float tz = random.FRand(-0.1f, 0.1f);
        physics->ApplyTorqueValue(cVector(tx, ty, tz, 0.0f));
    }
    // Set before the change of state, because DetermineToppleCam reads it to choose the bomb
    // camera and UpdateBomb to stop.
    m_bBombExploding = true;
    m_bUseHighGravity = true;
    gOrbitCamera.m_OldTarget = gOrbitCamera.m_Target;
    gOrbitCamera.m_Target = m_TorrelTower.GetpHybrid();
    gOrbitCamera.m_TimeToBlend = 2.0f;
    gOrbitCamera.m_BlendTimer.CountDownSeconds(2.0f);
    m_Krumple.PlayCower();
    GoToGameOverState();
}

// Dividing by the squared distance makes the push fall off as 100 / distance: a block 10 units
// away gets 10, one 20 units away gets 5. A zero distance gives no force instead of a division by
// zero.
cVector Torrel::BlastForce(const cVector& d) {
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    if (squared <= 0.0f) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return cVector(100.0f * d.x / squared, 100.0f * d.y / squared, 100.0f * d.z / squared, 0.0f);
}

void Torrel::UpdateEscapingBlocks() {
    if (!m_bEscapingBlocks || !m_bTimeRemaingClockRunning) {
        return;
    }
    if (m_EscapingBlockTimer.m_State == GameTimer::STATE_STOPPED) {
        m_EscapingBlockTimer.CountDownSeconds(m_EscapingBlockTimeout);
        m_EscapingBlockTimeout = std::max(m_EscapingBlockTimeout * 0.925f, 1.0f);
        RandomNumber& random = CriticalRandom();
        // Bounded, since a tower may have no suitable block left. If all 50 draws miss, no block
        // starts to escape until the timer has run out again.
        for (s32 draw = 0; draw < 50; ++draw) {
            TorrelBlock* block = GetTorrelBlock(random.Rand(0, kNumBlocks));
            if (block == nullptr || block->GetHybrid() == nullptr || block->m_EscapingBlock != 0) {
                continue;
            }
            const s32 level = FindBlockLevel(BlockIndex(block));
            // Rules out blocks with no level, the bottom level and the top one: with height 18,
            // levels 1 to 16 remain.
            if (level < 0 || level >= m_TowerHeight - 1 || level == 0) {
                continue;
            }
            // The sign is the direction of travel along the block's own x axis; 0 means the block
            // is not escaping.
            block->m_EscapingBlock = random.Rand(0, 2) == 0 ? 1 : -1;
            gAudioInterface.PlaySFX("hammertime_start");
            HighlightBlock(block, 3);
            break;
        }
    } else {
        m_EscapingBlockTimer.Update();
    }
    RandomNumber& random = CriticalRandom();
    for (TorrelBlock& block : m_BlocksData) {
        Hybrid* entity = block.GetHybrid();
        if (block.m_EscapingBlock == 0 || entity == nullptr) {
            continue;
        }
        // Each escaping block moves 0.05 units or not at all in an update, so
        // m_EscapingBlockMoveProb sets its average speed. At 0.5 it covers about 0.025 units per
        // update.
        if (random.FRand(0.0f, 1.0f) < m_EscapingBlockMoveProb) {
            const cVector x = entity->mPosition.xa;
            const float step = 0.05f * static_cast<float>(block.m_EscapingBlock);
            entity->mPosition.wa = entity->mPosition.wa + cVector(x.x * step, x.y * step, x.z * step, 0.0f);
        }
    }
    if (m_bScoringActive) {
        if (TorrelPlayer* player = CurrentPlayer()) {
            // Recomputed from m_TotalScore each time, so the bonus never accumulates. A limit of
            // 60 and an m_Time of 15000 add 120 - 30 = 90; the cast drops fractions.
            player->m_Score =
                m_TotalScore + static_cast<s32>(2.0f * m_TimeLimit - static_cast<float>(m_TimeLimitTimer.m_Time) / 500.0f);
            if (m_HudScreen != nullptr) {
                m_HudScreen->SetPlayerScore(m_CurrentPlayerID, player->m_Score);
            }
        }
    }
}
