/*
 * Gives each chip an entity of its own, cloned from a shared template, and moves it by changing
 * its height. Init sets the state, Register clones the entity, SimUpdate runs the motion and
 * DeInit gives the entity back. Falling and ejecting share m_Velocity, m_TargetYPos and
 * m_LastTime, with m_Ejecting choosing between them. A positive velocity points down, and a target
 * height of zero means that the chip is at rest.
 */
#include "Games/Quadrel/QuadrelChip.h"

#include <new>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "hybrid_system/HybridManager.h"

HybridRef QuadrelChip::ms_RedChecker, QuadrelChip::ms_BlueChecker, QuadrelChip::ms_YellowChecker,
    QuadrelChip::ms_GreenChecker;
HybridRef QuadrelChip::ms_RedBackChecker, QuadrelChip::ms_BlueBackChecker, QuadrelChip::ms_YellowBackChecker,
    QuadrelChip::ms_GreenBackChecker;
HybridRef QuadrelChip::ms_RedBlocker, QuadrelChip::ms_BlueBlocker, QuadrelChip::ms_YellowBlocker,
    QuadrelChip::ms_GreenBlocker;

namespace {

struct Template {
    HybridRef* ref;
    const char* name;
};
// The order matters: TemplateOf picks by group * 4 + colour, the groups being fronts, backs and
// blockers. Group 1 with colour 2 gives entry 6, Yellow_BackChecker.
const Template kTemplates[] = {
    {&QuadrelChip::ms_RedChecker, "Red_Checker"},
    {&QuadrelChip::ms_BlueChecker, "Blue_Checker"},
    {&QuadrelChip::ms_YellowChecker, "Yellow_Checker"},
    {&QuadrelChip::ms_GreenChecker, "Green_Checker"},
    {&QuadrelChip::ms_RedBackChecker, "Red_BackChecker"},
    {&QuadrelChip::ms_BlueBackChecker, "Blue_BackChecker"},
    {&QuadrelChip::ms_YellowBackChecker, "Yellow_BackChecker"},
    {&QuadrelChip::ms_GreenBackChecker, "Green_BackChecker"},
    {&QuadrelChip::ms_RedBlocker, "Red_Blocker"},
    {&QuadrelChip::ms_BlueBlocker, "Blue_Blocker"},
    {&QuadrelChip::ms_YellowBlocker, "Yellow_Blocker"},
    {&QuadrelChip::ms_GreenBlocker, "Green_Blocker"},
};

const HybridRef& TemplateOf(u32 group, EChipColour colour) { return *kTemplates[group * 4 + (colour & 3u)].ref; }

}  // namespace

// Drops and ejections stamp m_LastTime from this clock, so the time passed to SimUpdate must come
// from the same one or the first step is wrong.
cTime QuadrelNow() { return GetActiveGameClock(); }

QuadrelChip::QuadrelChip() { m_Hybrid.mTypeID = cHybridQuorvaneQuadrelChip::mBaseID; }

QuadrelChip::~QuadrelChip() { DeInit(); }

void QuadrelChip::RegisterStatic() {
    for (const Template& t : kTemplates) {
        if (!t.ref->IsBound()) {
            t.ref->Register(t.name);
        }
    }
}

void QuadrelChip::DeInitStatic() {
    for (const Template& t : kTemplates) {
        t.ref->UnRegister();
    }
}

// Clears the created flags without releasing anything, so a chip that still has its entity needs
// DeInit first; otherwise Register would clone over an entity that is still linked.
void QuadrelChip::Init(EChipColour colour, u32 index, EChipType type) {
    m_Colour = colour;
    m_Index = index;
    m_Type = type;
    m_bHybridCreated = false;
    m_bBackHybridCreated = false;
    m_TargetYPos = 0.0f;
    m_Velocity = 0.0f;
    m_Acceleration = kAcceleration;
    m_PlayImpactAudio = 0;
    m_Row = 0;
    m_HoveringCount = 0;
    m_Ejecting = false;
    m_FadedOut = false;
    m_FallVelocity = 0.0f;
    m_FallAccel = 0.0f;
    m_RotateAngle = 0.0f;
    m_OrigYPos = 0.0f;
    m_HoverAccel = 0.0f;
    m_FillOn = false;
}

void QuadrelChip::Register() {
    if (IsChecker()) {
        CreateHybrid(TemplateOf(0, m_Colour));
        CreateBackHybrid(TemplateOf(1, m_Colour));
    } else {
        CreateHybrid(TemplateOf(2, m_Colour));
    }
}

// When the template is unresolved or of another type the flag stays false, so a later Register can
// try again. The type test is also what makes the static_cast below valid.
void QuadrelChip::CreateHybrid(const HybridRef& base) {
    if (m_bHybridCreated) {
        return;
    }
    Hybrid* source = base.GetpHybrid();
    // Only a chip entity can be copied into the chip's own.
    if (source == nullptr || source->mTypeID != cHybridQuorvaneQuadrelChip::mBaseID) {
        return;
    }
    m_FrontBase.Register(base);
    static_cast<const cHybridQuorvaneQuadrelChip*>(source)->Clone(&m_Hybrid);
    gHybridManager.HybridLink(&m_Hybrid, &gHybridManager.mpHybridList[HybridManager::eLIST_ACTIVE]);
    m_Hybrid.SetOff(0);
    m_bHybridCreated = true;
}

// No second entity is made: the back is only a reference whose mesh EnableFillEffect borrows.
void QuadrelChip::CreateBackHybrid(const HybridRef& base) {
    if (m_bBackHybridCreated || !base.IsBound()) {
        return;
    }
    m_BackBase.Register(base);
    m_bBackHybridCreated = true;
}

void QuadrelChip::DeInit() {
    if (m_bHybridCreated) {
        m_FrontBase.UnRegister();
        gHybridManager.HybridDestroy(&m_Hybrid);
        // The entity's storage is the chip's: it stays a blank chip entity for the next game.
        new (&m_Hybrid) cHybridQuorvaneQuadrelChip();
        m_Hybrid.mTypeID = cHybridQuorvaneQuadrelChip::mBaseID;
    }
    // A reference can hold a name without being bound, so both are tested.
    if (m_BackBase.mNameHash != 0 || m_BackBase.IsBound()) {
        m_BackBase.UnRegister();
    }
    m_bHybridCreated = false;
    m_bBackHybridCreated = false;
}

void QuadrelChip::SimUpdate(const cTime& now) {
    if (m_Ejecting) {
        UpdateEjectingChip(now);
    } else {
        UpdateFallingChip(now);
    }
    // Only a count of exactly one wobbles the chip. m_HoverAccel is used as a height step per
    // update, and its sign flips once the height leaves the band around m_OrigYPos.
    if (m_HoveringCount == 1) {
        f32 y = GetHeight() + m_HoverAccel;
        if (y < m_OrigYPos - kHoverBand || y > m_OrigYPos + kHoverBand) {
            m_HoverAccel = -m_HoverAccel;
        }
        SetHeight(y);
        UpdateChipsAboveWobblingChip(m_HoverAccel);
    }
}

// Carries the stack along with the wobble, up to the first empty slot. A chip that still has a
// target is passed over, since its own motion sets its height, but those above it are still
// visited.
void QuadrelChip::UpdateChipsAboveWobblingChip(f32 step) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    for (u32 row = m_Locator.m_Row + 1u; row < QuadrelRack::kRows; ++row) {
        QuadrelChip* above = game->m_Rack.GetChip(m_Locator.m_Column, row, m_Locator.m_Layer);
        if (above == nullptr) {
            break;
        }
        if (above->m_TargetYPos == 0.0f) {
            above->SetHeight(above->GetHeight() + step);
        }
    }
}

// targetY must not be zero, because UpdateFallingChip takes zero as at rest. The height is also
// kept as the centre of a later hover.
void QuadrelChip::DropToPosition(f32 targetY, u32 row) {
    m_Velocity = kDropSpeed;
    m_TargetYPos = targetY;
    m_OrigYPos = targetY;
    m_LastTime = QuadrelNow();
    if (IsBlocker()) {
        gAudioInterface.PlaySFX("blocker_drop");
    } else {
        // Higher rows mean a shorter fall: rows 0 and 1 play the full drop, 2 and 3 the half drop,
        // 4 and up the short one.
        gAudioInterface.PlaySFX(row > 3 ? "short_drop" : row > 1 ? "half_drop" : "full_drop");
    }
    m_PlayImpactAudio = 1;
    m_Row = row;
}

void QuadrelChip::UpdateFallingChip(const cTime& now) {
    if (m_TargetYPos == 0.0f) {
        return;
    }
    const f32 dt = (now - m_LastTime).Seconds();
    f32 y = GetHeight() - m_Velocity * dt;
    f32 v = m_Velocity + m_Acceleration * dt;
    // The velocity test lets a rebounding chip leave: it moves up with a negative velocity and
    // must not be caught again at the target.
    if (y <= m_TargetYPos && v > 0.0f) {
        y = m_TargetYPos;
        bool played = false;
        // The state runs from 1 (first impact due) to 2 (second due) to 0 (silent). A blocker's
        // second impact uses up its state without a sound.
        if (m_PlayImpactAudio == 1) {
            DoImpactEffect();
            m_PlayImpactAudio = 2;
            gAudioInterface.PlaySFX("first_impact");
            played = true;
        } else if (m_PlayImpactAudio == 2) {
            m_PlayImpactAudio = 0;
            if (IsChecker()) {
                gAudioInterface.PlaySFX("second_impact");
                played = true;
            }
        }
        if (played) {
            // Row 3 gives 70. Beyond row 10 the unsigned subtraction would wrap to a huge volume,
            // hence the zero.
            m_ImpactVolume = m_Row <= 10 ? 100u - 10u * m_Row : 0u;
        }
        bool rests;
        if (IsChecker()) {
            // A checker keeps a quarter of its speed and a blocker a sixteenth. Hitting at 40, a
            // checker rebounds at -10 and bounces on, while a blocker gets -2.5 and rests. A
            // checker rests when it hits at less than 24, a blocker at less than 48.
            v = -0.25f * v;
            rests = v > -6.0f && v < 0.0f;
        } else {
            v = -0.0625f * v;
            rests = v > -3.0f && v < 0.0f;
        }
        if (rests) {
            y = m_TargetYPos;
            // Must come after y has taken the target, as zeroing it ends the fall.
            m_TargetYPos = 0.0f;
        }
    }
    SetHeight(y);
    m_LastTime = now;
    m_Velocity = v;
}

// The target only has to be non-zero here to keep the update running; the rise ends by velocity,
// not at that height.
void QuadrelChip::Eject(f32 speed) {
    m_Velocity = -speed;
    m_TargetYPos = GetHeight() + 10.0f;
    m_LastTime = QuadrelNow();
    m_Ejecting = true;
}

void QuadrelChip::UpdateEjectingChip(const cTime& now) {
    if (m_TargetYPos == 0.0f) {
        return;
    }
    // Gravity has used up the upward speed, so the chip is past its peak. Its motion state is
    // cleared before the silo takes it.
    if (m_Velocity > 0.0f) {
        m_TargetYPos = 0.0f;
        m_Ejecting = false;
        if (Quadrel* game = Quadrel::Get()) {
            game->m_ChipManager.ReturnChipToTopOfSilo(this);
        }
        return;
    }
    const f32 dt = (now - m_LastTime).Seconds();
    const f32 y = GetHeight() - m_Velocity * dt;
    const f32 v = m_Velocity + kAcceleration * dt;
    SetHeight(y);
    m_LastTime = now;
    m_Velocity = v;
}

// Ends a fall at once at its final height, with no bounce or impact sound.
void QuadrelChip::StopMoving() {
    if (m_TargetYPos != 0.0f) {
        SetHeight(m_TargetYPos);
        m_TargetYPos = 0.0f;
    }
}

// Replaces only the translation row, so the chip keeps its orientation; the matrix overload
// replaces that as well.
void QuadrelChip::SetPosition(const cVector& position, bool teleport) {
    m_Hybrid.mPosition.wa = position;
    if (teleport && m_bHybridCreated) {
        m_Hybrid.m_Normal.TeleportWithCut();
    }
}

void QuadrelChip::SetPosition(const cMatrix& matrix, bool teleport) {
    m_Hybrid.mPosition = matrix;
    if (teleport && m_bHybridCreated) {
        m_Hybrid.m_Normal.TeleportWithCut();
    }
}

void QuadrelChip::Hide(bool hidden) {
    if (m_bHybridCreated) {
        m_Hybrid.m_Normal.SetHiddenFlag(hidden);
    }
}

// The flag keeps repeated calls from setting the same fade state again.
void QuadrelChip::FadeOut(bool out) {
    if (!m_bHybridCreated) {
        return;
    }
    if (out && !m_FadedOut) {
        m_FadedOut = true;
        m_Hybrid.m_Fade.SetFadeState(1, false);
    } else if (!out && m_FadedOut) {
        m_FadedOut = false;
        m_Hybrid.m_Fade.SetFadeState(0, false);
    }
}

// Unlike FadeOut(false), this clears the flag even when the chip has no entity.
void QuadrelChip::ClearFadeOut() {
    if (m_FadedOut) {
        if (m_bHybridCreated) {
            m_Hybrid.m_Fade.SetFadeState(0, false);
        }
        m_FadedOut = false;
    }
}

// A chip with a back swaps meshes on its one entity; a chip without one, such as a blocker, is
// hidden while the fill is on.
void QuadrelChip::EnableFillEffect(bool on) {
    m_FillOn = on;
    if (!m_bHybridCreated) {
        return;
    }
    if (m_bBackHybridCreated) {
        const HybridRef& look = on ? m_BackBase : m_FrontBase;
        if (auto* source = static_cast<cHybridQuorvaneQuadrelChip*>(look.GetpHybrid())) {
            m_Hybrid.m_Normal.SetMesh(source->m_Normal.mLoadedResource);
        }
    } else {
        m_Hybrid.m_Normal.SetHiddenFlag(on);
    }
}

// Null for a chip without an entity or a slot out of range, which turns the effect calls below
// into no-ops.
PluginBrisa* QuadrelChip::Effect(u32 slot) const {
    if (!m_bHybridCreated || slot >= cHybridQuorvaneQuadrelChip::kEffects) {
        return nullptr;
    }
    return const_cast<PluginBrisa*>(&m_Hybrid.m_BrisaEffect[slot]);
}

void QuadrelChip::EffectOn(u32 slot) {
    if (PluginBrisa* effect = Effect(slot)) {
        effect->TurnOn();
    }
}

void QuadrelChip::EffectOff(u32 slot) {
    if (PluginBrisa* effect = Effect(slot)) {
        effect->TurnOff();
    }
}

bool QuadrelChip::IsEffectOn(u32 slot) const {
    const PluginBrisa* effect = Effect(slot);
    return effect != nullptr && effect->IsOn();
}

void QuadrelChip::EnableTrailEffect(bool on) {
    if (on) {
        EffectOn(eEffect_Trail);
    } else if (IsEffectOn(eEffect_Trail)) {
        EffectOff(eEffect_Trail);
    }
}

// The slot is chosen anew from the game mode on each call, so an effect must be switched off in
// the mode that switched it on.
void QuadrelChip::EnableFallEffect(bool on) {
    const Quadrel* game = Quadrel::Get();
    const u32 slot = game != nullptr && game->GetGameMode() == 5 ? eEffect_FallSuperSquares : eEffect_Fall;
    if (on) {
        EffectOn(slot);
    } else {
        EffectOff(slot);
    }
}

void QuadrelChip::StartTimer(s32 ms) {
    m_TimerDuration = ms;
    m_Timer = QuadrelNow();
}

// The comparison is strict: a 1000 ms timer is not up at 1000 ms elapsed, but is at 1001.
bool QuadrelChip::IsTimerUp() const { return QuadrelElapsedMs(QuadrelNow(), m_Timer) > m_TimerDuration; }
