/*
 * Writes one line of sound statistics into the run report. Each number is read from its owner at
 * the moment of the call, and the text between the facts makes the line readable as a sentence.
 * Nothing is reset, so the counters carry on after a report.
 */
#include "audio/SoundReport.h"

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "hybrids/HybridAmbientClutter.h"
#include "report/ReportFacts.h"

namespace {

// Constant initialisation puts the null in place before any constructor runs, so a source
// installed during static start-up is not overwritten.
constinit SoundReportAmbienceSlotFn gAmbienceSlot = nullptr;

}  // namespace

void SetSoundReportAmbienceSlotSource(SoundReportAmbienceSlotFn source) { gAmbienceSlot = source; }

void SoundReportLine(Quorvane::ReportFacts& report) {
    using namespace audio::helper;
    // These two managers are held by pointer and may be absent, in which case their facts read 0,
    // the same as a manager that has counted nothing.
    const CCTAudioManager* cct = gAudioManager.mpCCTAudioManager;
    const AmbienceManager* ambience = gAudioManager.mpAmbienceManager;
    const AudioCollisionManager& collisions = gAudioManager.mAudioCollisionManager;
    Quorvane::ReportFacts::Line line = report.Start("sound");
    line.Say("sound: requests ").Fact("requests", SoundRequestCount()).Say(" (effects ").Fact("effects", SoundRequestCount(eSoundRequest_Effect));
    line.Say(", streams ").Fact("streams", SoundRequestCount(eSoundRequest_Stream)).Say(", music ");
    line.Fact("music", SoundRequestCount(eSoundRequest_Music)).Say("), emitters live ").Fact("emitters", LiveEmitterCount());
    line.Say("; collision sounds ").Fact("collision_sounds", collisions.NotifyCount());
    line.Say(", clutter landings ").Fact("clutter_landings", cHybridAmbientClutter::msLandings);
    line.Say("; animation sounds ").Fact("animation_sounds", cct != nullptr ? cct->mPlayed : 0u);
    line.Say(" (footsteps ").Fact("footsteps", cct != nullptr ? cct->mFootsteps : 0u);
    line.Say(", dropped ").Fact("animation_sounds_dropped", cct != nullptr ? cct->mDropped : 0u);
    line.Say("), snapshot 0x").Hex("snapshot", CurrentSnapshot(), 8).Say(", music state ");
    // Without a conductor the state is reported as 0.
    line.Fact("music_state", gAudioManager.mpMusicConductor != nullptr ? static_cast<u32>(gAudioManager.mpMusicConductor->mState) : 0u);
    line.Say("; ambience streams at most ").Fact("ambience_streams_most", ambience != nullptr ? ambience->mMostActiveStreams : 0u);
    line.Say(", refused ").Fact("ambience_refused", ambience != nullptr ? ambience->mRefused : 0u);
    line.Say("; effects refused ").Fact("effects_refused", RefusedEffectCount());
    line.Say("; collision records ").Fact("collision_records", collisions.mDatabase.GetCount());
    line.Say(", played ").Fact("collisions_played", collisions.PlayedCount());
    line.Say(", dropped ").Fact("collisions_dropped", collisions.DroppedCount());
    // Slot 0 is a real slot, so "none" is told apart by the sign. The cast to unsigned comes only
    // after that test, and both branches use the same key.
    const s32 slot = gAmbienceSlot != nullptr ? gAmbienceSlot() : -1;
    line.Say("; ambience slot ");
    if (slot >= 0) {
        line.Fact("ambience_slot", static_cast<u32>(slot));
    } else {
        line.Fact("ambience_slot", "none");
    }
}
