#pragma once
// A hosted game's animated tutorial: the players step through it frame by frame (A) or leave it (B);
// leaving always continues. The package's animations fire named events that the screen answers with
// sounds: each gesture sound once until the package resets the counters, a few ambiences streamed on
// the audio facade's two streamed emitters, and the rest from the tutorial sound map. Main thread only.
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/cFeBase.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

namespace audio {
class IEmitter;
}

enum GameTutorialChoice : s32 {
    GAMETUTORIALCHOICE_CONTINUE = 0,
    GAMETUTORIALCHOICE_BACK = 1,
};

class cFeGameTutorial : public cFeScreen {
public:
    static constexpr u32 kSkipFramePrompt = 0x9766B34B;
    static constexpr u32 kSkipAllPrompt = 0x3517FB51;
    // Sent by the package when the gesture sounds may play again.
    static constexpr u32 kResetCounts = 0x9E8F0095;
    static constexpr u32 kTutorialSounds = 70;
    // Event name hash and sample of every tutorial sound played as a UI sound.
    static const GUISoundMapElement* const TUTORIAL_SOUND_MAP;

    explicit cFeGameTutorial(FEPackage* package);
    ~cFeGameTutorial() override;

    // "ACCEPT" skips a frame and "BACK" leaves, both after stopping every tutorial sound.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The events of the package's animations.
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;
    void StopAllTutorialAudioEvents();
    void ResetStreamedEventCounts();

    // The sounds of the game's tutorial, ended by a pair of nulls; any game other than the four-board
    // connect, block-tower, tweezers and reaction-toy games gets the picture-search list.
    static QuorvaneAudio::Samples* GetGameAudioSamples(QuorvaneGame game);
    // The game's tutorial sounds join the registered sound lists.
    static void RegisterAudio(QuorvaneGame game);

    ChoiceCallbackAdaptor<GameTutorialChoice> m_Callback;
    // The emitter of each streamed event started, null where none was free.
    std::vector<audio::IEmitter*> m_streamedEvents;
    GUIPackageGeneric<cFePromptSmall> mSkipFramePrompt;
    GUIPackageGeneric<cFePromptSmall> mSkipAllPrompt;
    u32 m__TUT_BOX_IT__count = 0;
    u32 m__TUT_SHAKE_IT__count = 0;
    u32 m__TUT_SPIN_IT__count = 0;
    u32 m__TUT_SHOUT_IT__count = 0;
    u32 m__TUT_TWIST_IT__count = 0;
    u32 m__TUT_FLICK_IT__count = 0;
    u32 m__TUT_PULL_IT__count = 0;
    u32 m__TUT_VIMBO__count = 0;

private:
    // The counter of a gesture event; null for any other event.
    u32* GestureCounter(u32 message);
    // Starts a streamed event; false when the message is not one.
    bool PlayStreamedEvent(u32 message);
};

// The tutorial package of a hosted game: "QuadrelIntro.fng" and so on; a null name for the game show,
// the hub and the games without one.
PackageIdentifier<cFeGameTutorial> GetGameTutorialPackage(QuorvaneGame game);
