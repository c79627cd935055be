/*
 * Turns requests for speech into sounds with subtitles. A request is resolved to one row of the
 * line table as soon as it arrives and waits in a list of row indices. Update first lets go of a
 * finished sound, then thins out and ages the list, and only then may start a new line. The
 * emitter pointer is the gate: while it is set, nothing new starts. The table supplies the
 * priority, tone and duration that these steps decide by.
 */
#include "Games/Vimbo/VimboSpeech.h"

#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "audio/AudioHelper.h"

VimboSpeechManager g_VimboSpeechManager;

namespace {

constexpr VimboSpeechEventDetails Line(VimboSpeechEventType type, VimboSpeechPriority priority, VimboSpeechTone tone,
                                       s32 ms, const char* name) {
    return VimboSpeechEventDetails{type, priority, tone, ms, name};
}

// The subtitle of each line; every text is still empty.
struct SubtitleLookup {
    const char* name;
    GUIStringId subtitle;
};
constexpr SubtitleLookup s_Lookup[] = {
    {"twist_it", GUISTRINGID_EMPTY}, {"pull_it", GUISTRINGID_EMPTY},  {"vimbo", GUISTRINGID_EMPTY},
    {"shout_it", GUISTRINGID_EMPTY}, {"flick_it", GUISTRINGID_EMPTY}, {"spin_it", GUISTRINGID_EMPTY},
    {"squeeze_it", GUISTRINGID_EMPTY}, {"box_it", GUISTRINGID_EMPTY}, {"green", GUISTRINGID_EMPTY},
    {"white", GUISTRINGID_EMPTY},    {"yellow", GUISTRINGID_EMPTY},   {"blue", GUISTRINGID_EMPTY},
    {"vimbo_to_start", GUISTRINGID_EMPTY}, {"pass_it", GUISTRINGID_EMPTY}, {"end_bad", GUISTRINGID_EMPTY},
    {"end_ok", GUISTRINGID_EMPTY},   {"end_good", GUISTRINGID_EMPTY},
};

// Names are compared by content. A line without a row in the lookup, such as "freeze" or
// "encourage", gets the empty id, so a new line works without a subtitle entry.
GUIStringId SubtitleFor(const char* name) {
    for (const SubtitleLookup& entry : s_Lookup) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.subtitle;
        }
    }
    return GUISTRINGID_EMPTY;
}

bool StillPlaying(audio::IEmitter* emitter) { return emitter != nullptr && emitter->IsPlaying(); }

}  // namespace

// Rows of one type must stay next to each other, because SelectEventOfType draws from the span
// between the first and the last match. The array size is fixed in the header: a missing row would
// be filled with zeros, which reads as an eSpeechShoutIt row with a null name and would stretch
// that type's span to the end of the table.
const VimboSpeechEventDetails eventTable[kVimboSpeechLines] = {
    Line(eSpeechShoutIt, ePriorityHigh, eToneNeutral, 650, "shout_it"),
    Line(eSpeechTwistIt, ePriorityHigh, eToneNeutral, 650, "twist_it"),
    Line(eSpeechPullIt, ePriorityHigh, eToneNeutral, 650, "pull_it"),
    Line(eSpeechVimbo, ePriorityHigh, eToneNeutral, 650, "vimbo"),
    Line(eSpeechFlickIt, ePriorityHigh, eToneNeutral, 650, "flick_it"),
    Line(eSpeechBoxIt, ePriorityHigh, eToneNeutral, 650, "box_it"),
    Line(eSpeechFreezeIt, ePriorityHigh, eToneNeutral, 650, "freeze"),
    Line(eSpeechSpinIt, ePriorityHigh, eToneNeutral, 650, "spin_it"),
    Line(eSpeechShakeIt, ePriorityHigh, eToneNeutral, 650, "shake_it"),
    Line(eSpeechGreen, ePriorityHigh, eToneNeutral, 650, "green"),
    Line(eSpeechYellow, ePriorityHigh, eToneNeutral, 650, "yellow"),
    Line(eSpeechBlue, ePriorityHigh, eToneNeutral, 650, "blue"),
    Line(eSpeechWhite, ePriorityHigh, eToneNeutral, 650, "white"),
    Line(eSpeechPink, ePriorityHigh, eToneNeutral, 650, "pink"),
    Line(eSpeechPurple, ePriorityHigh, eToneNeutral, 650, "purple"),
    Line(eSpeechRed, ePriorityHigh, eToneNeutral, 650, "red"),
    Line(eSpeechOrange, ePriorityHigh, eToneNeutral, 650, "orange"),
    Line(eSpeechPassPad, ePriorityHigh, eToneNeutral, 436, "pass_it"),
    Line(eSpeechStart, ePriorityHigh, eToneNeutral, 1052, "vimbo_to_start"),
    Line(eSpeechEncourage, ePriorityLow, eTonePositive, 1995, "encourage"),
    Line(eSpeechEncourage, ePriorityLow, eTonePositive, 1400, "you_can_do_this"),
    Line(eSpeechEncourage, ePriorityLow, eTonePositive, 2005, "yeow_1"),
    Line(eSpeechPositive, ePriorityLow, eTonePositive, 2172, "woohoo"),
    Line(eSpeechPositive, ePriorityLow, eTonePositive, 1067, "ok"),
    Line(eSpeechPositive, ePriorityLow, eTonePositive, 801, "ace"),
    Line(eSpeechPositive, ePriorityLow, eTonePositive, 951, "success"),
    Line(eSpeechNegative, ePriorityLow, eToneNegative, 1995, "oo_so_close"),
    Line(eSpeechNegative, ePriorityLow, eToneNegative, 1556, "focus_concentrate"),
    Line(eSpeechNegative, ePriorityLow, eToneNegative, 1556, "too_fast_for_ya"),
    Line(eSpeechNegative, ePriorityLow, eToneNegative, 2451, "my_first_time_playing_vimbo"),
    Line(eSpeechNegative, ePriorityLow, eToneNegative, 1162, "hellooo"),
    Line(eSpeechIncorrect, ePriorityLow, eToneNegative, 2400, "incorrect"),
    Line(eSpeechEndGood, ePriorityHigh, eTonePositive, 2172, "end_good"),
    Line(eSpeechEndNeutral, ePriorityHigh, eToneNeutral, 1995, "end_ok"),
    Line(eSpeechEndBad, ePriorityHigh, eToneNegative, 2451, "end_bad"),
};

// Maps each type to itself, so requests are spoken unchanged until other entries are written into
// mMap.
void SpeechRemapping::Reset() {
    for (s32 i = 0; i < eSpeechCount; ++i) {
        mMap[i] = static_cast<VimboSpeechEventType>(i);
    }
}

s32 VimboSpeechManager::SelectEventOfType(VimboSpeechEventType type) {
    s32 first = -1;
    s32 last = -1;
    for (s32 i = 0; i < kVimboSpeechLines; ++i) {
        if (eventTable[i].eventType == type) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    // For eSpeechEncourage the matches are rows 19 to 21, so the call is VimboRand(19, 22); a type
    // with one row, such as eSpeechStart at row 18, gives VimboRand(18, 19).
    return first < 0 ? -1 : VimboRand(first, last + 1);
}

void VimboSpeechManager::RequestEvent(VimboSpeechEventType type) {
    // The type indexes mMap, so a value outside 0 to 25 has to be turned away first.
    if (type < 0 || type >= eSpeechCount) {
        return;
    }
    // The random pick happens here and not at playback, so trimming and the low-priority test can
    // use the tone and duration of the exact line.
    const s32 line = SelectEventOfType(mRemapping.mMap[type]);
    if (line >= 0) {
        mRequests.push_back({line, kLifespanMs});
    }
}

bool VimboSpeechManager::IsPlaying() const { return StillPlaying(mEmitter); }

void VimboSpeechManager::Clear() {
    mRequests.clear();
    mEmitter = nullptr;
    mVimboSpeechPlayer.m_pEmitter = nullptr;
}

void VimboSpeechManager::Update(cTime delta) {
    const s32 deltaMs = delta.Milliseconds();
    cVimboSpeech& player = mVimboSpeechPlayer;
    // This has to come before Play can overwrite m_pEmitter later in the same update, or
    // EndSubtitle would not be called for the finished line.
    if (player.m_pHud != nullptr && player.m_pEmitter != nullptr && !StillPlaying(player.m_pEmitter)) {
        player.m_pHud->EndSubtitle();
        player.m_pEmitter = nullptr;
    }
    if (mEmitter != nullptr && !StillPlaying(mEmitter)) {
        mEmitter = nullptr;
    }
    TrimPositivesFollowingNegatives();
    AgeActiveEvents(deltaMs);
    // The queue sees the time left at the start of this step; the step is subtracted afterwards
    // and the result stops at 0. With 10 ms left and a 16 ms step the value becomes 0, not -6.
    ProcessEventQueue(mUntilNextEventMs);
    mUntilNextEventMs = mUntilNextEventMs > deltaMs ? mUntilNextEventMs - deltaMs : 0;
}

void VimboSpeechManager::TrimPositivesFollowingNegatives() {
    const auto negative = [](const VimboEventActive& request) {
        return eventTable[request.detailsIndex].tone == eToneNegative;
    };
    bool anyNegative = false;
    for (const VimboEventActive& request : mRequests) {
        anyNegative = anyNegative || negative(request);
    }
    if (anyNegative) {
        // Position in the list does not matter: lines requested before the negative one go too,
        // and so do neutral high-priority lines such as "twist_it".
        std::erase_if(mRequests, [&](const VimboEventActive& request) { return !negative(request); });
    }
}

void VimboSpeechManager::AgeActiveEvents(s32 deltaMs) {
    for (VimboEventActive& request : mRequests) {
        // A new request loses the first step's time before it can play. In steps of 16 ms, the
        // 5000 ms are used up in the 313th update.
        request.lifespanMs -= deltaMs;
    }
    std::erase_if(mRequests, [](const VimboEventActive& request) { return request.lifespanMs <= 0; });
}

void VimboSpeechManager::ProcessEventQueue(s32 untilNextMs) {
    CheckForAndPlayHighPriorities();
    CheckForAndPlayLowPriorities(untilNextMs);
}

void VimboSpeechManager::CheckForAndPlayHighPriorities() {
    if (mEmitter != nullptr) {
        return;
    }
    for (size_t i = 0; i < mRequests.size(); ++i) {
        if (eventTable[mRequests[i].detailsIndex].priority == ePriorityHigh) {
            Play(i);
            return;
        }
    }
}

void VimboSpeechManager::CheckForAndPlayLowPriorities(s32 untilNextMs) {
    if (mEmitter != nullptr) {
        return;
    }
    for (size_t i = 0; i < mRequests.size(); ++i) {
        const VimboSpeechEventDetails& line = eventTable[mRequests[i].detailsIndex];
        // The line must be strictly shorter than the time left: "ok" at 1067 ms needs at least
        // 1068. At 0 no low-priority line fits, and the request waits for a later update.
        if (line.priority == ePriorityLow && line.durationMs < untilNextMs) {
            Play(i);
            return;
        }
    }
}

void VimboSpeechManager::Play(size_t request) {
    const VimboSpeechEventDetails& line = eventTable[mRequests[request].detailsIndex];
    audio::IEmitter* emitter = gAudioInterface.PlaySFX(line.name);
    mVimboSpeechPlayer.m_pEmitter = emitter;
    mEmitter = emitter;
    if (mVimboSpeechPlayer.m_pHud != nullptr && emitter != nullptr) {
        mVimboSpeechPlayer.m_pHud->StartSubtitle(SubtitleFor(line.name));
    }
    // The request is used up even when PlaySFX returns null, so a line that did not start is not
    // tried again. Erasing shifts the later requests, which is why the callers return right after
    // Play.
    mRequests.erase(mRequests.begin() + static_cast<std::ptrdiff_t>(request));
}
