/*
 * Brings the game's sound up, runs it each frame and takes it down again. Init reads the command
 * line options, makes the audio services and the handlers on top of them from one allocator, then
 * registers asset handlers so that loaded sound files reach those handlers. Update and
 * ProcessBankLoading drive what Init made, and DeInit undoes it from the top layer down to the
 * services. The no-audio flag is shared by nearly all of this: once it is set, asset handlers are
 * still registered, but updates and bank queries do nothing. Pointers may be null at any time, so
 * calls check them first.
 */
#include "AudioMain.h"

#include <cstdio>
#include <new>
#include <utility>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "AudioOptions.h"
#include "DefaultDebug.h"
#include "Rill/RillAssetManager.h"
#include "SoundAssetHandlers.h"
#include "VorskMain.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/Locale/Locale.h"
#include "services/AudioLog.h"
#include "services/AudioServicesHandler.h"
#include "services/GUIAudioHandlers.h"
#include "services/ListenerHandler.h"
#include "services/Mixer.h"
#include "services/MixerResourceHandler.h"
#include "services/MusicHandler.h"
#include "MusicResourceHandler.h"
#include "services/ReverbHandler.h"
#include "services/SFXHandler.h"
#include "thread/thread.h"

namespace Morwel::Framework {

// The static hash functions below reach the services through this pointer and are written to work
// while it is null.
AudioMain* gAudioMain = nullptr;

namespace {

// Callback for AudioOptions::Read; the context argument is not used. While no command line exists,
// each option is reported as not found.
bool FindOption(void*, const char* name, const char** value) {
    const CommandLine* commandLine = CommandLine::GetSingletonPtr();
    return commandLine != nullptr && commandLine->FindOption(name, value);
}

}  // namespace

// A null allocator is accepted: Init then only reads the options, and DeInit returns at once.
AudioMain::AudioMain(Zeph::Allocator::IAllocator* allocator) : mpAllocator(allocator) {}

// Builds a T in a block from the allocator, with the tag as the allocation's name. Gives null when
// the allocation fails, which is why callers test each result. Objects made here must go back
// through Free, not delete.
template <typename T, typename... Args>
T* AudioMain::Make(const char* tag, Args&&... args) {
    void* block = mpAllocator->Alloc(sizeof(T), Zeph::TagValuePair(Zeph::kTagAllocationName, tag));
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Counterpart of Make. The size handed back is that of the pointer's static type, so the pointer
// must have the exact type that was made. It is taken by reference and nulled, so a second call
// does nothing; other copies of the pointer are not cleared.
template <typename T>
void AudioMain::Free(T*& object) {
    if (object == nullptr) return;
    object->~T();
    mpAllocator->Free(object, sizeof(T));
    object = nullptr;
}

// Handed to the speech handler as a function rather than a string, so the language can be asked
// for when it is needed instead of being fixed at start.
const char* AudioMain::GetLanguage() { return Morwel::Modules::Locale::Language().Get(); }

// Returns false only when the audio services fail to start. Running without an allocator or with
// sound switched off counts as success.
bool AudioMain::Init(::audio::IDebug* debug) {
    Morwel::audio::AudioOptions options;
    options.Read(&FindOption, nullptr);
    mUseExternalFiles = options.mUseExternalFiles;
    // A path longer than the buffer is cut short, but the result is still terminated.
    std::snprintf(mExternalPath, sizeof mExternalPath, "%s", options.mExternalPath);
    ::audio::MixerHandler::mMuteMixer = options.mMuteMixer;
    // Or-ing keeps a flag that was set before Init: the options can switch sound or music off,
    // never back on.
    mNoAudio = mNoAudio || options.mNoAudio;
    mNoMusic = mNoMusic || options.mNoMusic;
    mDebug2d = options.mDebug2d;
    mDebug3d = options.mDebug3d;
    mDebugMixer = options.mDebugMixer;
    if (options.mLogDiscStreaming) {
        ::audio::VorskRT::gVorskDebugChannelActive[4] = 1;
        mLogDiscStreaming = true;
    }
    // Without an allocator nothing can be made, so the asset handlers are left out too.
    if (mpAllocator == nullptr) return true;
    if (!mNoAudio) {
        mpAudioServices = Make<::audio::AudioServicesHandler>("Audio::AudioMain::Init::AudioServicesHandlerInstance");
        // A debug object passed in stays the caller's. Only the default one made here is kept in
        // mpDefaultDebug, the pointer that gets freed.
        if (debug != nullptr) {
            mpDebug = debug;
        } else {
            mpDefaultDebug = Make<::audio::DefaultDebug>("Audio::AudioMain::Init::DefaultDebugInstance");
            mpDebug = mpDefaultDebug;
        }
        if (mpDebug != nullptr && options.mAudioDebug && mpAudioServices != nullptr) {
            mpAudioServices->SetHashDebug(true);
            ::audio::loggy::SetChannelState("sfxevents", true);
        }
        if (mpAudioServices != nullptr && options.mLogDiscStreaming) mpAudioServices->SetHashDebug(true);
        // An empty data path: the runtime finds its files through the disc layer.
        if (mpAudioServices == nullptr || !mpAudioServices->Init(mpAllocator, mpDebug, "")) {
            PlatformTrace("AudioMain::Init - WARNING the audio services did not start; the run goes on without sound\n");
            if (mpAudioServices != nullptr) {
                // Everything made so far has to be released here, because the flag set below makes
                // a later DeInit stop right after the asset handlers.
                mpAudioServices->DeInit();
                Free(mpAudioServices);
            }
            Free(mpDefaultDebug);
            mpDebug = nullptr;
            mNoAudio = true;
            return false;
        }
        if (options.mFullAudioDebug) mpAudioServices->EnableFullDebug();
        // Bank loads stay closed until the level loader's bank step admits them.
        mpAudioServices->StopBankLoading();
        // With music off both music handlers stay null, and the GUI audio event handler is given a
        // null GUI music handler.
        const bool music = !mNoMusic;
        // All handlers are made before the first is initialised. The Init order below matters:
        // each GUI handler receives the plain handler it works through, already initialised, and
        // the event handler comes last because it receives the four other GUI handlers.
        mpSFXHandler = Make<::audio::SFXHandler>("Audio::AudioMain::Init::SFXHandlerInstance");
        mpMixerHandler = Make<::audio::MixerHandler>("Audio::AudioMain::Init::MixerHandlerInstance");
        mpListenerHandler = Make<::audio::ListenerHandler>("Audio::AudioMain::Init::ListenerHandlerInstance");
        if (music) mpMusicHandler = Make<::audio::MusicHandler>("Audio::AudioMain::Init::MusicHandlerInstance");
        mpReverbHandler = Make<::audio::ReverbHandler>("Audio::AudioMain::Init::ReverbHandlerInstance");
        if (music) mpGUIMusicHandler = Make<::audio::GUIMusicHandler>("Audio::AudioMain::Init::GUIMusicHandlerInstance");
        mpGUISFXHandler = Make<::audio::GUISFXHandler>("Audio::AudioMain::Init::GUISFXHandlerInstance");
        mpGUISpeechHandler = Make<::audio::GUISpeechHandler>("Audio::AudioMain::Init::GUISpeechHandlerInstance");
        mpGUIMixerHandler = Make<::audio::GUIMixerHandler>("Audio::AudioMain::Init::GUIMixerHandlerInstance");
        mpGUIAudioEventHandler = Make<::audio::GUIAudioEventHandler>("Audio::AudioMain::Init::GUIAudioEventHandlerInstance");
        // Results are not checked: a handler that did not start answers as an idle one.
        if (mpSFXHandler != nullptr) mpSFXHandler->Init(mpAudioServices);
        if (mpMixerHandler != nullptr) mpMixerHandler->Init(mpAudioServices);
        if (mpListenerHandler != nullptr) mpListenerHandler->Init();
        if (mpReverbHandler != nullptr) mpReverbHandler->Init(mpAudioServices);
        if (mpMusicHandler != nullptr) mpMusicHandler->Init(mpAudioServices);
        if (mpGUIMusicHandler != nullptr) mpGUIMusicHandler->Init(mpAudioServices, mpMusicHandler);
        if (mpGUISFXHandler != nullptr) mpGUISFXHandler->Init(mpAudioServices, mpSFXHandler);
        if (mpGUISpeechHandler != nullptr) mpGUISpeechHandler->Init(mpAudioServices, mpSFXHandler);
        if (mpGUIMixerHandler != nullptr) mpGUIMixerHandler->Init(mpAudioServices, mpMixerHandler);
        if (mpGUIAudioEventHandler != nullptr) {
            mpGUIAudioEventHandler->Init(mpAudioServices, mpGUISFXHandler, mpGUIMusicHandler, mpGUISpeechHandler, mpGUIMixerHandler);
        }
        // Remembers which objects were made here. The members may be pointed elsewhere later, and
        // DeInit frees by this record, not by the members.
        mMade = {mpAudioServices, mpSFXHandler, mpMixerHandler, mpListenerHandler, mpReverbHandler, mpMusicHandler};
    }
    // Also reached with sound off, so the audio asset types have their handlers registered in a
    // silent run as well.
    MakeAssetHandlers();
    return true;
}

// Makes and registers one handler for each audio asset type. Each is given its target before
// AssetHandlerAdd, so the asset manager never holds one that is not set up.
void AudioMain::MakeAssetHandlers() {
    // Says only that sound is on, not that the target exists: if a handler's allocation failed in
    // Init, its pointer is null while this is true.
    const bool on = !mNoAudio;
    // Each is kept before it is registered; one that cannot be made is left out.
    mpSpeechResourceHandler = Make<Morwel::audio::SpeechResourceHandler>("Audio::AudioMain::Init::SpeechResourceHandlerInstance");
    if (mpSpeechResourceHandler != nullptr) {
        mpSpeechResourceHandler->SetSFXHandler(mpSFXHandler, on, &GetLanguage);
        gRillAssetManager.AssetHandlerAdd(mpSpeechResourceHandler, Morwel::audio::SpeechResourceHandler::kTypeName);
    }
    mpReverbResourceHandler = Make<Morwel::audio::ReverbResourceHandler>("Audio::AudioMain::Init::ReverbResourceHandlerInstance");
    if (mpReverbResourceHandler != nullptr) {
        mpReverbResourceHandler->SetReverbHandler(mpReverbHandler, on);
        gRillAssetManager.AssetHandlerAdd(mpReverbResourceHandler, Morwel::audio::ReverbResourceHandler::kTypeName);
    }
    mpMixerResourceHandler = Make<Morwel::audio::MixerResourceHandler>("Audio::AudioMain::Init::MixerResourceHandlerInstance");
    if (mpMixerResourceHandler != nullptr) {
        mpMixerResourceHandler->SetMixerHandler(mpMixerHandler, on);
        gRillAssetManager.AssetHandlerAdd(mpMixerResourceHandler, Morwel::audio::MixerResourceHandler::kTypeName);
    }
    mpMusicResourceHandler = Make<Morwel::audio::MusicResourceHandler>("Audio::AudioMain::Init::MusicResourceHandlerInstance");
    if (mpMusicResourceHandler != nullptr) {
        // Takes no on flag. With music or sound off, Init has made no music handler to pass.
        mpMusicResourceHandler->SetMusicHandler(mpMusicHandler);
        gRillAssetManager.AssetHandlerAdd(mpMusicResourceHandler, Morwel::audio::MusicResourceHandler::kTypeName);
    }
    mpAudioBankResourceHandler = Make<Morwel::audio::AudioBankResourceHandler>("Audio::AudioMain::Init::AudioBankResourceHandlerInstance");
    if (mpAudioBankResourceHandler != nullptr) {
        mpAudioBankResourceHandler->SetSFXHandler(mpSFXHandler, on);
        gRillAssetManager.AssetHandlerAdd(mpAudioBankResourceHandler, Morwel::audio::AudioBankResourceHandler::kTypeName);
    }
    mpBankHeaderResourceHandler = Make<Morwel::audio::BankHeaderResourceHandler>("Audio::AudioMain::Init::BankHeaderResourceHandlerInstance");
    if (mpBankHeaderResourceHandler != nullptr) {
        mpBankHeaderResourceHandler->SetSFXHandler(mpSFXHandler, on);
        gRillAssetManager.AssetHandlerAdd(mpBankHeaderResourceHandler, Morwel::audio::BankHeaderResourceHandler::kTypeName);
    }
    mpAudioResourceHandler = Make<Morwel::audio::AudioResourceHandler>("Audio::AudioMain::Init::AudioResourceHandlerInstance");
    if (mpAudioResourceHandler != nullptr) {
        mpAudioResourceHandler->SetSFXHandler(mpSFXHandler, on);
        gRillAssetManager.AssetHandlerAdd(mpAudioResourceHandler, Morwel::audio::AudioResourceHandler::kTypeName);
    }
}

// Unregisters and frees in the reverse of the order of making. Safe to repeat, since Free nulls
// each member.
void AudioMain::FreeAssetHandlers() {
    const auto remove = [this](auto*& handler) {
        if (handler == nullptr) return;
        // Must come before Free: the manager's list is linked through the handlers themselves, so
        // freeing first would leave it pointing into released memory.
        gRillAssetManager.AssetHandlerRemove(handler);
        Free(handler);
    };
    remove(mpAudioResourceHandler);
    remove(mpBankHeaderResourceHandler);
    remove(mpAudioBankResourceHandler);
    remove(mpMusicResourceHandler);
    remove(mpMixerResourceHandler);
    remove(mpReverbResourceHandler);
    remove(mpSpeechResourceHandler);
}

// Lists the type names of the handlers that are both made and found in the asset manager's list.
// The result is the full count even when it exceeds the room: with seven registered and room for
// 3, three names are written and 7 is returned. With room 0, types is not touched.
u32 AudioMain::AssetHandlerTypes(const char** types, u32 room) const {
    const struct {
        const cRillAssetHandler* handler;
        const char* type;
    } handlers[] = {
        {mpSpeechResourceHandler, Morwel::audio::SpeechResourceHandler::kTypeName},
        {mpReverbResourceHandler, Morwel::audio::ReverbResourceHandler::kTypeName},
        {mpMixerResourceHandler, Morwel::audio::MixerResourceHandler::kTypeName},
        {mpMusicResourceHandler, Morwel::audio::MusicResourceHandler::kTypeName},
        {mpAudioBankResourceHandler, Morwel::audio::AudioBankResourceHandler::kTypeName},
        {mpBankHeaderResourceHandler, Morwel::audio::BankHeaderResourceHandler::kTypeName},
        {mpAudioResourceHandler, Morwel::audio::AudioResourceHandler::kTypeName},
    };
    u32 count = 0;
    for (const auto& entry : handlers) {
        if (entry.handler == nullptr) continue;
        bool registered = false;
        for (const cRillAssetHandler* h = gRillAssetManager.mpHandlers; h != nullptr && !registered; h = h->mpNext) {
            registered = h == entry.handler;
        }
        // The count moves on only for registered handlers, so the names are packed without gaps.
        if (registered && count < room) types[count] = entry.type;
        count += registered ? 1 : 0;
    }
    return count;
}

// Tears down from the outside in: asset handlers first, since they point at the sound handlers,
// then the GUI handlers, then the handlers beneath them, and the services last.
void AudioMain::DeInit() {
    if (mpAllocator == nullptr) return;
    FreeAssetHandlers();
    // A second call ends here, because releasing the services nulls the record.
    if (mNoAudio || mMade.services == nullptr) return;
    // A handler a test put in place of one made here is left to the test.
    const auto release = [this](auto*& member, auto*& made, auto stop) {
        if (made == nullptr) return;
        stop(made);
        // Compared before Free, which nulls the record. If a test has set mpSFXHandler to its own
        // object, the one made by Init is still stopped and freed, and the member keeps the test's
        // pointer.
        if (member == made) member = nullptr;
        Free(made);
    };
    const auto deInit = [](auto* handler) { handler->DeInit(); };
    // The GUI handlers are not in the mMade record, so they are stopped and freed straight through
    // their members. The event handler goes first because it was given the other four.
    if (mpGUIAudioEventHandler != nullptr) mpGUIAudioEventHandler->DeInit();
    Free(mpGUIAudioEventHandler);
    if (mpGUIMixerHandler != nullptr) mpGUIMixerHandler->DeInit();
    Free(mpGUIMixerHandler);
    if (mpGUISpeechHandler != nullptr) mpGUISpeechHandler->DeInit();
    Free(mpGUISpeechHandler);
    if (mpGUISFXHandler != nullptr) mpGUISFXHandler->DeInit();
    Free(mpGUISFXHandler);
    if (mpGUIMusicHandler != nullptr) mpGUIMusicHandler->DeInit();
    Free(mpGUIMusicHandler);
    release(mpReverbHandler, mMade.reverb, deInit);
    // The music and mixer handlers spell their stop call Deinit, so the shared deInit lambda does
    // not fit them.
    release(mpMusicHandler, mMade.music, [](::audio::MusicHandler* music) { music->Deinit(); });
    release(mpListenerHandler, mMade.listener, deInit);
    release(mpMixerHandler, mMade.mixer, [](::audio::MixerHandler* mixer) { mixer->Deinit(); });
    release(mpSFXHandler, mMade.sfx, deInit);
    Free(mpDefaultDebug);
    mpDebug = nullptr;
    release(mpAudioServices, mMade.services, deInit);
    // Left at 1 or 2 with the handlers gone, this would make ProcessBankLoading report a load that
    // never ends.
    mBankLoading = 0;
}

void AudioMain::Update() {
    if (mNoAudio) return;
    if (mpReverbHandler != nullptr) mpReverbHandler->Update();
    // Read once, so the mixer and the services see the same time within an update.
    const u32 ms = static_cast<u32>(Clocks::m_GameClock[Clocks::eTIMELINE_CONTINUOUS].Milliseconds());
    if (mpMixerHandler != nullptr) mpMixerHandler->OnUpdate(ms);
    if (mpAudioServices != nullptr) {
        mpAudioServices->OnUpdate(ms);
        SYNCTASK_run();
    }
}

// Lets one bank load run at a time and returns true while one is open. mBankLoading is 0 for none,
// 1 for the services' banks and 2 for music.
bool AudioMain::ProcessBankLoading() {
    if (mNoAudio) return mBankLoading != 0;
    // Finished loads are closed before new ones are opened, so one call can do both. With state 1,
    // the services done and music pending, loading is stopped, the state goes to 0 and then 2, and
    // the result is still true.
    if (mBankLoading == 1 && mpAudioServices != nullptr && !mpAudioServices->Pending()) {
        mpAudioServices->StopBankLoading();
        mBankLoading = 0;
    } else if (mBankLoading == 2 && mpMusicHandler != nullptr && !mpMusicHandler->Pending()) {
        mBankLoading = 0;
    }
    if (mBankLoading == 0) {
        // The services' banks go first; music starts only when they have nothing pending.
        if (mpAudioServices != nullptr && mpAudioServices->Pending()) {
            mpAudioServices->AllowBankLoading();
            mBankLoading = 1;
        } else if (mpMusicHandler != nullptr && mpMusicHandler->Pending()) {
            mpMusicHandler->StartBankLoading();
            mBankLoading = 2;
        }
    }
    // Runs a full audio update, so a caller looping on the result keeps the mixer and services
    // going without calling Update itself.
    Update();
    return mBankLoading != 0;
}

// Gives -1 when the question cannot be asked: no sound, no services, no name or no streamer.
// Compare the result as a number, since -1 counts as true in a condition.
s32 AudioMain::BankExists(const char* name) const {
    if (mNoAudio || mpAudioServices == nullptr || name == nullptr) return -1;
    const ::audio::VorskRT::TbMapStreamer* streamer = ::audio::VorskRT::gVorskMain.GetMapStreamer();
    return streamer != nullptr ? streamer->BankExists(name) : -1;
}

void AudioMain::TrimStaticAllocators() {
    if (mpMixerHandler != nullptr) mpMixerHandler->TrimMemory();
    if (mpAudioServices != nullptr) mpAudioServices->TrimStaticAllocators();
}

// Usable before Init and in a silent run: without services the free hash function answers instead.
u32 AudioMain::MakeHash(const char* name) {
    ::audio::AudioServicesHandler* services = gAudioMain != nullptr ? gAudioMain->mpAudioServices : nullptr;
    return services != nullptr ? services->MakeHash(name) : ::audio::MakeAudioHash(name);
}

u32 AudioMain::MakeHash(const char* name, u32 start) {
    ::audio::AudioServicesHandler* services = gAudioMain != nullptr ? gAudioMain->mpAudioServices : nullptr;
    return services != nullptr ? services->MakeHash(name, start) : ::audio::MakeAudioHash(name, start);
}

// Unlike the hashing calls this has no fallback, so callers must expect null when there are no
// services.
const char* AudioMain::GetHashName(u32 hash) const {
    return mpAudioServices != nullptr ? mpAudioServices->GetHashName(hash) : nullptr;
}

// Without a gAudioMain the answer is 0, where MakeHash would still compute a hash. The free
// function steps in only when the object exists but its services do not.
u32 AudioMain::GetNameHashFromFullPath(const char* path) {
    if (gAudioMain == nullptr) return 0;
    ::audio::AudioServicesHandler* services = gAudioMain->mpAudioServices;
    return services != nullptr ? services->GetNameHashFromFullPath(path) : ::audio::GetNameHashFromFullPath(path);
}

// Nothing is stored here, so a setting made while there are no services is dropped.
void AudioMain::SetLowPassFilter(s32 cutoff, f32 duckVolume) {
    if (mpAudioServices != nullptr) mpAudioServices->SetLowPassFilter(cutoff, duckVolume);
}

// The distances are kept in the members even when there are no services to receive them.
void AudioMain::Set3DReverbInfo(f32 minDistance, f32 maxDistance) {
    mReverbMinDistance = minDistance;
    mReverbMaxDistance = maxDistance;
    if (mpAudioServices != nullptr) mpAudioServices->Set3DReverbInfo(minDistance, maxDistance);
}

// The flag is set whether or not a player exists, so it records the request rather than the
// player's state.
void AudioMain::PauseAll() {
    mAllPaused = true;
    if (::audio::VorskRT::VorskPlayer* player = ::audio::VorskRT::gVorskMain.GetVorskPlayer()) player->PauseAll();
}

// Pauses are not counted in the flag: one call clears it however many times PauseAll ran.
void AudioMain::UnPauseAll() {
    mAllPaused = false;
    if (::audio::VorskRT::VorskPlayer* player = ::audio::VorskRT::gVorskMain.GetVorskPlayer()) player->UnPauseAll();
}

}  // namespace Morwel::Framework
