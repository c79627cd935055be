#pragma once
// The toy's voice: every part of the game requests speech events, and the manager picks a recorded line
// for each, keeps the requests for 5000 ms, plays at most one line at a time, lets urgent lines go first,
// fits optional lines into the time before the next beat event and shows subtitles on the HUD. A
// negative remark drops every pending line that is not negative. Main thread only.
#include <vector>

#include "Maths/cTime.h"
#include "platform/types.h"

namespace audio {
class IEmitter;
}
class cFeVimboHud_Base;

enum VimboSpeechEventType : s32 {
    eSpeechShoutIt = 0,
    eSpeechTwistIt = 1,
    eSpeechPullIt = 2,
    eSpeechVimbo = 3,
    eSpeechFlickIt = 4,
    eSpeechBoxIt = 5,
    eSpeechFreezeIt = 6,
    eSpeechSpinIt = 7,
    eSpeechShakeIt = 8,
    eSpeechGreen = 9,
    eSpeechYellow = 10,
    eSpeechBlue = 11,
    eSpeechWhite = 12,
    eSpeechPink = 13,
    eSpeechPurple = 14,
    eSpeechRed = 15,
    eSpeechOrange = 16,
    eSpeechPassPad = 17,
    eSpeechStart = 18,
    eSpeechEncourage = 19,
    eSpeechPositive = 20,
    eSpeechNegative = 21,
    eSpeechIncorrect = 22,
    eSpeechEndGood = 23,
    eSpeechEndNeutral = 24,
    eSpeechEndBad = 25,
    eSpeechCount = 26,
};

enum VimboSpeechPriority : s32 { ePriorityHigh = 0, ePriorityLow = 1 };
enum VimboSpeechTone : s32 { eTonePositive = 0, eToneNeutral = 1, eToneNegative = 2 };

// One recorded line of the speech bank.
struct VimboSpeechEventDetails {
    VimboSpeechEventType eventType;
    VimboSpeechPriority priority;
    VimboSpeechTone tone;
    s32 durationMs;
    const char* name;
};

inline constexpr s32 kVimboSpeechLines = 35;
extern const VimboSpeechEventDetails eventTable[kVimboSpeechLines];

// Which event type is spoken for each requested one (the colours follow the device's colour variant).
struct SpeechRemapping {
    void Reset();
    VimboSpeechEventType mMap[eSpeechCount];
};

class cVimboSpeech {
public:
    void SetHud(cFeVimboHud_Base* hud) { m_pHud = hud; }

    audio::IEmitter* m_pEmitter = nullptr;  // the line whose subtitle is shown
    cFeVimboHud_Base* m_pHud = nullptr;
};

class VimboSpeechManager {
public:
    static constexpr s32 kLifespanMs = 5000;

    struct VimboEventActive {
        s32 detailsIndex;  // into eventTable
        s32 lifespanMs;
    };

    VimboSpeechManager() { mRemapping.Reset(); }
    void RequestEvent(VimboSpeechEventType type);
    // A line of that type, drawn uniformly; -1 for a type without lines.
    static s32 SelectEventOfType(VimboSpeechEventType type);
    // Once per logic step, with that step's time.
    void Update(cTime delta);
    bool IsPlaying() const;
    // Every pending request and the line playing are forgotten.
    void Clear();

    std::vector<VimboEventActive> mRequests;  // in request order
    SpeechRemapping mRemapping;
    cVimboSpeech mVimboSpeechPlayer;
    audio::IEmitter* mEmitter = nullptr;
    s32 mUntilNextEventMs = 0;  // set by the mode at each beat event

private:
    void TrimPositivesFollowingNegatives();
    void AgeActiveEvents(s32 deltaMs);
    void ProcessEventQueue(s32 untilNextMs);
    void CheckForAndPlayHighPriorities();
    void CheckForAndPlayLowPriorities(s32 untilNextMs);
    void Play(size_t request);
};

extern VimboSpeechManager g_VimboSpeechManager;
