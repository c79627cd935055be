/*
 * Makes the audio root, owns the game's audio parts and steps them, and runs the state machine
 * that pauses and fades the game's sound. The module's calls drive it: PreInit builds root and
 * parts, Init starts them, SimUpdate steps them, DeInit stops them and PostDeInit destroys them.
 * Pause and chapter calls set a snapshot, a fading state and an end time; SimUpdate moves to the
 * settled state once that time is reached. The file-level flags about the root keep its DeInit
 * from running twice or on a root made elsewhere.
 */
#include "audio/AudioManager.h"

#include <new>
#include <optional>

#include "Allocator/TagValuePair.h"
#include "AudioMain.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "Rill/RillAssetManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

s32 FrontEndMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS].Milliseconds(); }

void Snapshot(const char* name, s32 fadeMs) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), fadeMs); }

// Built in PreInit and destroyed in PostDeInit, not with the program's statics; the manager holds
// plain pointers into them.
std::optional<AmbienceManager> gAmbienceManager;
std::optional<CCTAudioManager> gCCTAudioManager;
std::optional<AudioListener> gAudioListener;

// The audio root's objects come from the main heap, as the services' sound heap must.
Zeph::Allocator::IAllocator* RootAllocator() { return Morwel::GlobalAllocator::GetSingleton(); }

// The root this module made (a test may put its own in gAudioMain), and whether its Init ran since.
Morwel::Framework::AudioMain* gMadeRoot = nullptr;
bool gRootStarted = false;

void MakeAudioRoot() {
    // A root that is already there is kept, including one put in by a test, and gMadeRoot is then
    // left as it was.
    if (gAudioMain != nullptr) return;
    Zeph::Allocator::IAllocator* allocator = RootAllocator();
    void* block = allocator->Alloc(sizeof(Morwel::Framework::AudioMain),
                                   Zeph::TagValuePair(Zeph::kTagAllocationName, "Audio::AudioManager::PreInit::AudioMainInstance"));
    gAudioMain = block != nullptr ? new (block) Morwel::Framework::AudioMain(allocator) : nullptr;
    gMadeRoot = gAudioMain;
    gRootStarted = false;
}

}  // namespace

void ShutDownAudioRoot() {
    if (gMadeRoot == nullptr) return;
    // Skipped when AudioManager::DeInit has already stopped the root and cleared the flag.
    if (gRootStarted) gMadeRoot->DeInit();
    // The root was built by placement new in a heap block, so it is destroyed by hand and the
    // block freed with the size it was allocated with.
    gMadeRoot->~AudioMain();
    RootAllocator()->Free(gMadeRoot, sizeof(Morwel::Framework::AudioMain));
    // Another root may have been put in gAudioMain since; that one is not cleared.
    if (gAudioMain == gMadeRoot) gAudioMain = nullptr;
    gMadeRoot = nullptr;
    gRootStarted = false;
}

AudioManagerModule gAudioManagerModule;

std::string AudioAssetHandlerTypes() {
    std::string types;
    if (gAudioMain == nullptr) return types;
    const char* names[8] = {};
    const u32 count = gAudioMain->AssetHandlerTypes(names, 8);
    // The count is checked against the array's size as well, so a larger answer cannot read past
    // the eight names.
    for (u32 i = 0; i < count && i < 8; ++i) {
        types += types.empty() ? "" : " ";
        types += names[i];
    }
    return types;
}

int AudioManagerModule::Init() {
    // A second start-up in one process (a test's) begins from a new root.
    if (gRootStarted) ShutDownAudioRoot();
    // A start-up without PreInit (a test's) still gets its parts.
    if (!audio::helper::RootPresent() || gAudioManager.mpMusicConductor == nullptr || gAudioMain == nullptr) gAudioManager.PreInit();
    // A test's own root (made without an allocator) only reads the options.
    if (gAudioMain != nullptr) {
        // True only for the root made here, so a test's own root is never shut down by this
        // module.
        gRootStarted = gAudioMain == gMadeRoot;
        // The root starts before the parts, since AudioListener::Init already hands its scale to
        // the root's listener handler.
        gAudioMain->Init(nullptr);
    }
    gAudioManager.Init();
    return MODULE_DONE;
}

int AudioManagerModule::PreInit(Zeph::Allocator::ITaggedAllocator*) {
    gAudioManager.PreInit();
    return MODULE_DONE;
}

int AudioManagerModule::DeInit() {
    gAudioManager.DeInit();
    return MODULE_DONE;
}

int AudioManagerModule::PostDeInit() {
    gAudioManager.PostDeInit();
    return MODULE_DONE;
}

int AudioManagerModule::SimUpdate(const cTime&) {
    gAudioManager.SimUpdate();
    return MODULE_DONE;
}

void AudioManager::PreInit() {
    MakeAudioRoot();
    audio::helper::SetRootPresent(true);
    // Assigned afresh, so a second start-up carries over nothing from the last run's conductor.
    mMusicConductor = MusicConductor();
    mpMusicConductor = &mMusicConductor;
    // An object that already exists is kept, so PreInit can run again without leaving pointers to
    // a destroyed one.
    if (!gAudioListener.has_value()) gAudioListener.emplace();
    mpListener = &*gAudioListener;
    if (!gCCTAudioManager.has_value()) gCCTAudioManager.emplace();
    mpCCTAudioManager = &*gCCTAudioManager;
    // Before the post office numbers its mail classes and before any animation looks its mailbox up by
    // name: unregistered, every animation event's sound was mailed to no mailbox and dropped.
    cCCTAudioMailMessage::sClassInfo.Register();
    CCTAudioManager::smMailbox.Register();
    if (!gAmbienceManager.has_value()) gAmbienceManager.emplace();
    mpAmbienceManager = &*gAmbienceManager;
    mbFirstUpdate = true;
}

void AudioManager::Init() {
    if (mpListener != nullptr) mpListener->Init();
    if (mpCCTAudioManager != nullptr) mpCCTAudioManager->Init();
    // Dialogue data sets ("BAB") come with the dialogue manager.
    mBabbleManager.Init();
    mAudioCollisionManager.Init();
    if (mpAmbienceManager != nullptr) mpAmbienceManager->Init();
    gRillAssetManager.AssetHandlerAdd(&mAudioCollisionResourceHandler, AudioCollisionResourceHandler::kTypeName);
    if (mpMusicConductor != nullptr) mpMusicConductor->Init();
    mSpeechPlayer.Init();
    // Needs the root to be present; without it MakeHash answers 0xFFFFFFFF.
    mMasterMixerHash = audio::helper::MakeHash("master-fader");
    mbStopMusic = false;
    mbPlaySpeech2d = false;
    mPauseState = eAudioUnPaused;
    mPauseStateChangeTime = 0;
}

void AudioManager::DeInit() {
    mSpeechPlayer.Deinit();
    if (mpMusicConductor != nullptr) mpMusicConductor->DeInit();
    if (mpAmbienceManager != nullptr) mpAmbienceManager->DeInit();
    mAudioCollisionManager.DeInit();
    mBabbleManager.Deinit();
    if (mpCCTAudioManager != nullptr) mpCCTAudioManager->DeInit();
    mCutscenePlayer.DeInit();
    gRillAssetManager.AssetHandlerRemove(&mAudioCollisionResourceHandler);
    // The root stops last, so its services are still there while the parts shut down. Clearing the
    // flag keeps PostDeInit from stopping it a second time.
    if (gMadeRoot != nullptr && gRootStarted) {
        gMadeRoot->DeInit();
        gRootStarted = false;
    }
}

void AudioManager::PostDeInit() {
    // Each pointer is cleared before its object is destroyed, so the null checks elsewhere hold
    // throughout.
    mpAmbienceManager = nullptr;
    gAmbienceManager.reset();
    mpCCTAudioManager = nullptr;
    gCCTAudioManager.reset();
    mpListener = nullptr;
    gAudioListener.reset();
    mpMusicConductor = nullptr;
    // Cleared before the root is freed, so the helpers already answer neutrally by then.
    audio::helper::SetRootPresent(false);
    ShutDownAudioRoot();
}

// Stores an absolute time: a fade of 500 asked for at 12000 ms ends at 12500.
void AudioManager::FadeUntil(s32 fadeMs) { mPauseStateChangeTime = FrontEndMs() + fadeMs; }

void AudioManager::SimUpdate() {
    // The parts run on the front-end clock, whatever the caller's timeline.
    const cTime now = Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS];
    if (mpListener != nullptr) mpListener->Update();
    if (mpCCTAudioManager != nullptr) mpCCTAudioManager->SimUpdate(now);
    mBabbleManager.Process();
    mSpeechPlayer.Update(now);
    mCutscenePlayer.Update(now);
    if (mpAmbienceManager != nullptr) mpAmbienceManager->SimUpdate(now);
    // Runs after the listener, speech and ambience, so the root steps with what they asked for in
    // this step; what the collisions and the conductor ask for below waits for its next step.
    if (audio::helper::RootPresent() && gAudioMain != nullptr) gAudioMain->SimUpdate();
    mAudioCollisionManager.SimUpdate(now);
    if (mpMusicConductor != nullptr) mpMusicConductor->SimUpdate(now);
    mbFirstUpdate = false;
    // With an end at 12500 the state waits at 12499 and moves on at 12500.
    if (mPauseStateChangeTime > FrontEndMs()) {
        return;
    }
    switch (mPauseState) {
        case eAudioFadeToPause:
            // Ambience stops only when the fade is over, while PauseGame pauses cutscenes and
            // speech at once.
            if (mpAmbienceManager != nullptr) mpAmbienceManager->Pause(true);
            mPauseState = eAudioPaused;
            break;
        case eAudioFadeToUnPause:
        case eAudioFadeToGame:
            mPauseState = eAudioUnPaused;
            break;
        case eAudioFadeToTransition:
            mPauseState = eAudioTransition;
            // Music fade-out and speech stop wait until the mute fade of StartChapterEndFade has
            // run its time.
            if (mpMusicConductor != nullptr) {
                mpMusicConductor->PlayMusicEvent(audio::helper::MakeHash("TqlMusic"), audio::helper::MakeHash("Fadeout1s"));
            }
            mSpeechPlayer.EmergencyStop();
            break;
        default:
            break;
    }
}

void AudioManager::ChapterEnd() {
    if (mpMusicConductor != nullptr) {
        mpMusicConductor->DeActivateWander();
        mpMusicConductor->StopMusic();
    }
    // Collision audio is restarted between chapters, with DeInit first so that Init does not run
    // over parts still in use.
    mAudioCollisionManager.DeInit();
    mAudioCollisionManager.Init();
}

void AudioManager::StartConversation() {
    // A second start while one is running acts as a stop, so the call works as a toggle.
    if (mbConversationFlag) {
        StopConversation();
        return;
    }
    Snapshot("conversationcam-in", 200);
    mbConversationFlag = true;
}

void AudioManager::StopConversation() {
    // Without this check a stray stop would set the closing snapshot with no conversation open.
    if (!mbConversationFlag) return;
    Snapshot("conversationcam-out", 1000);
    mbConversationFlag = false;
}

void AudioManager::ResumeParts() {
    mCutscenePlayer.UnPause();
    mSpeechPlayer.PauseSpeech(false);
    if (mpAmbienceManager != nullptr) mpAmbienceManager->Pause(false);
}

// Mutes the mix over the fade and leaves SimUpdate to reach eAudioPaused. Calling it again while
// fading or paused sets the snapshot again and restarts the end time from now.
void AudioManager::PauseGame(s32 fadeMs) {
    mLastFade = fadeMs;
    switch (mPauseState) {
        case eAudioFadeToPause:
        case eAudioPaused:
        case eAudioFadeToUnPause:
        case eAudioUnPaused:
        case eAudioFadeToGame:
            Snapshot("mute-game", fadeMs);
            mCutscenePlayer.Pause();
            mSpeechPlayer.PauseSpeech(true);
            mPauseState = eAudioFadeToPause;
            FadeUntil(fadeMs);
            break;
        // During a chapter change the mix is already being muted, so only the cutscene is paused,
        // with no snapshot and no new end time.
        case eAudioFadeToTransition:
        case eAudioTransition:
            mCutscenePlayer.Pause();
            mPauseState = eAudioTransitionPaused;
            break;
        default:
            break;
    }
}

void AudioManager::UnPauseGame(s32 fadeMs) {
    mLastFade = fadeMs;
    switch (mPauseState) {
        case eAudioFadeToPause:
        case eAudioPaused:
        case eAudioFadeToUnPause:
        case eAudioUnPaused:
            Snapshot("default", fadeMs);
            mPauseState = eAudioFadeToGame;
            FadeUntil(fadeMs);
            // The parts resume at the start of the fade, so they are heard as the mix comes up.
            ResumeParts();
            break;
        // The state is left alone, so the fade into the chapter change goes on to its end.
        case eAudioFadeToTransition:
            ResumeParts();
            break;
        case eAudioTransitionPaused:
            mCutscenePlayer.UnPause();
            // Returns to the transition and not to the game; the mix stays muted until
            // StartChapterBeginFade.
            mPauseState = eAudioTransition;
            break;
        // A fade back to the game that is already under way ends here and is not restarted.
        default:
            break;
    }
}

void AudioManager::StartChapterEndFade(s32 fadeMs) {
    // Relies on the enum's order: states below eAudioUnPaused are resumed first, so a pause is not
    // carried into the chapter change.
    if (mPauseState < eAudioUnPaused) ResumeParts();
    {
        FadeUntil(fadeMs);
        Snapshot("mute-game", fadeMs);
        mPauseState = eAudioFadeToTransition;
    }
}

void AudioManager::StartChapterBeginFade(s32 fadeMs) {
    // Also relies on the enum's order. Outside a chapter change the call does nothing, so it
    // cannot lift an ordinary pause.
    if (mPauseState >= eAudioFadeToTransition && mPauseState <= eAudioTransitionPaused) {
        Snapshot("default", fadeMs);
        mPauseState = eAudioFadeToGame;
        FadeUntil(fadeMs);
    }
}
