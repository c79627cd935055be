/*
 * Runs the studio audience: one state decides the crowd's sound or applause and the value written
 * to its animation streams, while two remembered light banks cross-fade beside it. Init has to be
 * called until it returns true, and Update does nothing before that. SetState enters a state and
 * notes its successor, which Update enters once the sound has ended. DeInit goes back to the
 * invalid state, from which Init can start again.
 */
#include "Games/GameShow/GameShowCrowd.h"

#include <cinttypes>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/ELFHASH.h"
#include "Games/GameShow/GameShowUtils.h"
#include "Vodez/Vodez.h"
#include "audio/AudioHelper.h"
#include "platform/console_memory.h"
#include "plugins/rfw/cPluginLight.h"

using namespace GameShowCommon;

namespace {

// The render-data node of an entity is named by its console address, a stable 32-bit identity; an
// entity outside console memory (none on the disc) falls back to its name hash.
u32 EntityIdentity(const Hybrid* entity) {
    if (Platform::IsConsoleMemory(entity)) {
        return Platform::ToConsoleAddress(entity);
    }
    return ELFHASH::BuildHash(entity->mpEntityName);
}

cPluginLight* LightOf(const HybridRef& ref) {
    return GameShowUtils::PluginOf<cPluginLight>(ref.GetpHybrid(), ePLUGIN_LIGHT);
}

}  // namespace

// Null for clapping and quiet, which have no one-off sound; SetState and Update treat those two
// apart for that reason.
const char* GameShowCrowd::GetSoundEffectForState(eState state) {
    switch (state) {
        case eS_PlayingCheer: return "crowd_cheer";
        case eS_PlayingBigOooo: return "crowd_big_oooo";
        case eS_PlayingGasp: return "crowd_gasp";
        case eS_PlayingAhh: return "crowd_ahh";
        case eS_PlayingSmallOooo: return "crowd_small_oooo";
        case eS_PlayingWahHay: return "crowd_wah_hay";
        case eS_PlayingWhoo: return "crowd_whoo";
        default: return nullptr;
    }
}

// Counts the writers that exist, so it is 0 when the crowd entity was not found.
u32 GameShowCrowd::GetNumStreams() const {
    u32 count = 0;
    for (const cVodezWriter* writer : mpCrowdGroperWriterList) {
        count += writer != nullptr ? 1u : 0u;
    }
    return count;
}

void GameShowCrowd::CreateStreams() {
    HybridRef crowd;
    crowd.Register("Crowd2D");
    const Hybrid* entity = crowd.GetpHybrid();
    // Without the entity the writers stay null and later writes skip them; Init still completes,
    // with sounds and lights working.
    if (entity == nullptr || entity->mpEntityName == nullptr) {
        return;
    }
    char path[96];
    // The path is the entity's name, two slashes and its identity as eight upper-case hex digits:
    // identity 0x8012AB ends it with 008012AB.
    std::snprintf(path, sizeof path, "%s//%08" PRIx32, entity->mpEntityName, EntityIdentity(entity));
    for (u32 i = 0; i < kNumStreams; ++i) {
        char variable[32];
        std::snprintf(variable, sizeof variable, "GAMESHOW_AUDIENCE_%u", i + 1);
        mpCrowdGroperWriterList[i] = VODEZ::WriterCreate(nullptr, path, variable, "U32", GameShowUtils::Now(), 4, 0, 0);
    }
}

bool GameShowCrowd::Init() {
    switch (mInitialisationState) {
        case eIS_Invalid:
            for (cVodezWriter*& writer : mpCrowdGroperWriterList) {
                writer = nullptr;
            }
            mGroperCrowdState = eGCS_Invalid;
            mState = mPreviousState = mNextState = eS_Invalid;
            mSoundNameHash = mPreviousSoundNameHash = 0xFFFFFFFFu;
            // The first call only resets the fields and returns false; the second passes through
            // both waiting states in one go and returns true.
            mInitialisationState = eIS_WaitingForLowResCharModelsToBeCreated;
            return false;
        case eIS_WaitingForLowResCharModelsToBeCreated:
            mInitialisationState = eIS_WaitingForCrowdAssetsToLoad;
            [[fallthrough]];
        case eIS_WaitingForCrowdAssetsToLoad:
            // The streams come before the first SetState, so that its still value reaches them.
            CreateStreams();
            mInitialisationState = eIS_Initialised;
            SetState(eS_Quiet, eS_Quiet, false);
            // With no current bank, SetCrowdLightState below sets the lights at once instead of
            // fading.
            mCrowdLightState = eCLS_Invalid;
            for (s32 bank = 0; bank < eCLS_NumCrowdLightStates; ++bank) {
                for (u32 column = 0; column < kNumLightColumns; ++column) {
                    char name[48];
                    std::snprintf(name, sizeof name, "GameShowCrowdLight_%s_%u", CROWD_LIGHT_STATE_NAMES[bank], column + 1);
                    mCrowdLightHybridRef[bank][column].Register(name);
                    // The intensity must be read before SetCrowdLightState darkens the other bank,
                    // as it is the full level that every later fade scales. A missing light counts
                    // as 0.
                    mInitialCrowdLightIntensities[bank][column] = GetLightIntensity(bank, column);
                }
            }
            SetCrowdLightState(eCLS_On);
            break;
        case eIS_Initialised:
            break;
    }
    return IsInitialised();
}

void GameShowCrowd::DeInit() {
    for (auto& bank : mCrowdLightHybridRef) {
        for (HybridRef& light : bank) {
            light.UnRegister();
        }
    }
    for (cVodezWriter*& writer : mpCrowdGroperWriterList) {
        if (writer != nullptr) {
            VODEZ::WriterDestroy(writer, GameShowUtils::Now());
            writer = nullptr;
        }
    }
    mState = eS_Invalid;
    mInitialisationState = eIS_Invalid;
}

void GameShowCrowd::SetState(eState state, eState next, bool replay) {
    // The successor is stored before the state is compared, so asking for the current state again
    // still changes what follows it.
    mNextState = next;
    const char* sound = GetSoundEffectForState(state);
    if (state == mState) {
        if (replay && sound != nullptr) {
            gAudioInterface.PlaySFX(sound);
        }
        return;
    }
    switch (state) {
        case eS_Clapping:
            gAudioInterface.SetAmbience(QuorvaneAudio::AMBIENCE_0, &AMBIENCE_SAMPLE);
            gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_0);
            SetGroperCrowdState(eGCS_Clapping);
            break;
        case eS_Quiet:
        case eS_PlayingBigOooo:
        case eS_PlayingGasp:
        case eS_PlayingAhh:
        case eS_PlayingSmallOooo: SetGroperCrowdState(eGCS_Still); break;
        case eS_PlayingCheer:
        case eS_PlayingWahHay:
        case eS_PlayingWhoo: SetGroperCrowdState(eGCS_Win); break;
        // An unlisted state leaves here, before mState, the sound or the streams change.
        default: return;
    }
    mPreviousState = mState;
    mState = state;
    // Leaving the applause fades it out, since it plays as ambience and the emitter stop below
    // does not cover it.
    if (mPreviousState == eS_Clapping) {
        gAudioInterface.FadeOutAmbience(kAmbienceFadeSeconds);
    }
    mPreviousSoundNameHash = mSoundNameHash;
    mSoundNameHash = audio::helper::MakeHash(sound);
    if (sound != nullptr) {
        gAudioInterface.PlaySFX(sound);
    }
    // The new sound starts before the old one is stopped by its hash. The two cannot be the same
    // sound, because an unchanged state has already returned and each sounding state has its own
    // name.
    if (audio::IEmitter* previous = gAudioInterface.GetEmitterByNameHash(mPreviousSoundNameHash)) {
        previous->Stop();
    }
}

void GameShowCrowd::SetGroperCrowdState(eGroperCrowdState state) {
    mGroperCrowdState = state;
    const u32 value = static_cast<u32>(state);
    for (cVodezWriter* writer : mpCrowdGroperWriterList) {
        if (writer != nullptr) {
            VODEZ::WriterUpdate(writer, &value, GameShowUtils::Now());
        }
    }
}

void GameShowCrowd::Update() {
    if (!IsInitialised()) {
        return;
    }
    audio::IEmitter* playing = gAudioInterface.GetEmitterByNameHash(mSoundNameHash);
    // A missing emitter counts as ended, so a sound that could not play does not hold the crowd in
    // its state.
    const bool ended = playing == nullptr || !playing->IsPlaying();
    // Clapping and quiet last until someone calls SetState, and an invalid successor holds the
    // current state. After SetState(eS_PlayingCheer, eS_Clapping, false), the end of the cheer
    // starts the applause, with quiet noted as next but not entered from here.
    if (ended && mState != eS_Clapping && mState != eS_Quiet && mNextState != eS_Invalid) {
        SetState(mNextState, eS_Quiet, false);
    }
    UpdateCrowdLights();
}

f32 GameShowCrowd::GetLightIntensity(s32 bank, u32 column) const {
    const cPluginLight* light = LightOf(mCrowdLightHybridRef[bank][column]);
    return light != nullptr ? light->mIntensity : 0.0f;
}

void GameShowCrowd::SetLightIntensity(s32 bank, u32 column, f32 intensity) {
    if (cPluginLight* light = LightOf(mCrowdLightHybridRef[bank][column])) {
        light->mIntensity = intensity;
        light->SettingsUpdate();
    }
}

void GameShowCrowd::SetCrowdLightState(eCrowdLightState bank) {
    if (bank == mCrowdLightState) {
        return;
    }
    mPreviousCrowdLightState = mCrowdLightState;
    mCrowdLightState = bank;
    // After the first choice a change only starts the timer, and UpdateCrowdLights moves the
    // lights. The first choice has no bank to fade from and sets every light directly.
    if (mPreviousCrowdLightState != eCLS_Invalid) {
        mCrowdLightTransitionTimer.CountDownSeconds(kLightFadeSeconds);
        return;
    }
    for (s32 b = 0; b < eCLS_NumCrowdLightStates; ++b) {
        for (u32 column = 0; column < kNumLightColumns; ++column) {
            SetLightIntensity(b, column, b == bank ? mInitialCrowdLightIntensities[b][column] : 0.0f);
        }
    }
}

void GameShowCrowd::UpdateCrowdLights() {
    mCrowdLightTransitionTimer.Update();
    // The share of the fade still to run, from 1 down to 0; the timer counts milliseconds. A
    // stopped timer gives 0, which leaves the current bank at full level.
    const f32 r = mCrowdLightTransitionTimer.m_State == GameTimer::STATE_STOPPED
                      ? 0.0f
                      : static_cast<f32>(mCrowdLightTransitionTimer.m_Time) / (kLightFadeSeconds * 1000.0f);
    for (s32 b = 0; b < eCLS_NumCrowdLightStates; ++b) {
        f32 weight = 0.0f;
        // The two weights add up to 1: with a quarter of the fade left, the new bank stands at
        // 0.75 of its remembered intensities and the old one at 0.25. A bank that is neither goes
        // to 0.
        if (b == mCrowdLightState) {
            weight = 1.0f - r;
        } else if (b == mPreviousCrowdLightState) {
            weight = r;
        }
        for (u32 column = 0; column < kNumLightColumns; ++column) {
            SetLightIntensity(b, column, weight * mInitialCrowdLightIntensities[b][column]);
        }
    }
}
