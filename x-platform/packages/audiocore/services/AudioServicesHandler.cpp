/*
 * Brings up the sound library, the sound-bank runtime and the music engine, then the mixer and the
 * object pools, and takes them down in reverse. Init stores the allocator that the later steps
 * use, and DeInit clears it last because its own steps free through it. In between, OnUpdate goes
 * each frame from buses to emitters to the runtime, so emitters can read bus values of the same
 * frame. Started flags and null pointers record how far start-up got, which lets DeInit undo a
 * partial one.
 */
#include "services/AudioServicesHandler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Allocator/TagValuePair.h"
#include "Engine/SystemCommand/SysCommand.h"
#include "Slots/GlobalSlotManager.h"
#include "StreamReaderPro/SASModule.h"
#include "VorskMain.h"
#include "path/PATH.h"
#include "path/PathTrackSnd.h"
#include "platform/sc.h"
#include "services/AudioHash.h"
#include "services/CatEmitter.h"
#include "services/MusicHandler.h"
#include "services/ReverbHandler.h"
#include "services/SharedBuffer.h"
#include "services/SoundResources.h"
#include "snd/sndi.h"

namespace audio {

IDebug* AudioServicesHandler::mpDebug = nullptr;
// Static because the runtime takes the two hooks as plain functions with no object. Both overwrite
// this one buffer, so it holds just the latest message, cut to 255 characters.
char AudioServicesHandler::mStrLastVorskMsg[256] = {};

namespace {

// Allocates sizeof(T), and Destroy frees with the same expression, so an object must be destroyed
// through a pointer of the type it was created as. A failed allocation gives null without running
// a constructor, and callers check for it.
template <typename T, typename... Args>
T* Create(Zeph::Allocator::IAllocator* alloc, const char* name, Args&&... args) {
    void* block = alloc->Alloc(sizeof(T), Zeph::TagValuePair(Zeph::kTagAllocationName, name));
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Takes the pointer by reference to null it, so a second call, or one for an object never made,
// does nothing.
template <typename T>
void Destroy(Zeph::Allocator::IAllocator* alloc, T*& object) {
    if (object == nullptr) return;
    object->~T();
    alloc->Free(object, sizeof(T));
    object = nullptr;
}

}  // namespace

const char* GameInfo::GetHashName(s32 hash) {
    return mpServices != nullptr ? mpServices->GetHashName(static_cast<u32>(hash)) : nullptr;
}

int AudioServicesHandler::VorskTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The length the full message would have had: a 300-character message returns 300 though 255
    // are kept.
    const int n = std::vsnprintf(mStrLastVorskMsg, sizeof mStrLastVorskMsg, format, args);
    va_end(args);
    return n;
}

void AudioServicesHandler::VorskBreak(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(mStrLastVorskMsg, sizeof mStrLastVorskMsg, format, args);
    va_end(args);
}

u32 AudioServicesHandler::MakeHash(const char* name) {
    const u32 hash = MakeAudioHash(name);
    AddToHashTable(name, hash);
    return hash;
}

u32 AudioServicesHandler::MakeHash(const char* name, u32 start) {
    const u32 hash = MakeAudioHash(name, start);
    if (mbHashDebug && mbHashTable) {
        // 30 bytes: 29 characters and the end. With a start recorded as "sfx_" and the text "door"
        // the entry reads "sfx_door"; a start with no record gives "Unknowndoor". The hash itself
        // does not depend on the table.
        char joined[HashItem::kNameSize - 1];
        // A joined name longer than the table keeps is cut to it.
        if (std::snprintf(joined, sizeof joined, "%s%s", GetHashName(start), name != nullptr ? name : "") < 0) joined[0] = '\0';
        AddToHashTable(joined, hash);
    }
    return hash;
}

u32 AudioServicesHandler::GetNameHashFromFullPath(const char* path) {
    if (path == nullptr) return 0;
    char base[256];
    BaseNameFromFullPath(path, base, sizeof(base));
    return MakeHash(base);
}

void AudioServicesHandler::AddToHashTable(const char* name, u32 hash) {
    if (!mbHashDebug || !mbHashTable || hash == 0 || name == nullptr || mpAlloc == nullptr) return;
    // Searched before allocating, so that each hash has one item and its first name stays, even if
    // another text later gives the same hash.
    for (const HashItem* item = mpHashLookup; item != nullptr; item = item->mpNext) {
        if (item->mHash == hash) return;
    }
    HashItem* item = Create<HashItem>(mpAlloc, "Audio::AudioServicesHandler::MakeHash::AudioHashItem");
    if (item == nullptr) return;
    item->mHash = hash;
    std::snprintf(item->mName, sizeof item->mName, "%.*s", static_cast<int>(sizeof item->mName - 1), name);  // cut as meant
    item->mpNext = mpHashLookup;
    mpHashLookup = item;
}

const char* AudioServicesHandler::GetHashName(u32 hash) const {
    for (const HashItem* item = mpHashLookup; item != nullptr; item = item->mpNext) {
        if (item->mHash == hash) return item->mName;
    }
    // Not null, so the result can go straight to a %s, as MakeHash does with the start's name.
    return "Unknown";
}

void AudioServicesHandler::EnableFullDebug() { VorskRT::gVorskMain.EnableFullDebug(); }

void AudioServicesHandler::SetLowPassFilter(s32 cutoff, f32 duckVolume) {
    VorskRT::gVorskMain.SystemCommand(VorskRT::TbSysCommand::SetLowPassFilter(VorskRT::TbLowPassFilter{cutoff, duckVolume}));
}

void AudioServicesHandler::Set3DReverbInfo(f32 minDistance, f32 maxDistance) {
    VorskRT::gVorskMain.SystemCommand(VorskRT::TbSysCommand::Set3DReverbInfo(VorskRT::T3DReverbInfo{minDistance, maxDistance}));
}

AudioServicesHandler::~AudioServicesHandler() { DeInit(); }

bool AudioServicesHandler::Init(Zeph::Allocator::IAllocator* allocator, IDebug* debug, const char* path) {
    if (allocator == nullptr) return false;
    mpAlloc = allocator;
    mpDebug = debug;
    const char* text = path != nullptr ? path : "";
    // Counts the end character and is kept because Free needs the size again: "snd" takes 4 bytes,
    // and a null path is stored as an empty string of 1.
    mPathSize = static_cast<u32>(std::strlen(text) + 1);
    const Zeph::TagValuePair pathName(Zeph::kTagAllocationName, "Audio::AudioServicesHandler::Init::DataPathString");
    mpPath = static_cast<char*>(mpAlloc->Alloc(mPathSize, pathName));
    if (mpPath != nullptr) std::memcpy(mpPath, text, mPathSize);
    // The chain stops at the first failure and leaves what has started for DeInit. InitServices
    // runs only when all three are up.
    if (!InitSnd() || !InitVorsk() || !InitPath()) return false;
    InitServices();
    return true;
}

bool AudioServicesHandler::InitVorsk() {
    using namespace VorskRT;
    if (!gVorskMain.Init(mpAlloc)) return false;
    mVorskStarted = true;
    gVorskMain.SystemCommand(TbSysCommand::SetDebugTraceFunction(VorskTrace));
    gVorskMain.SystemCommand(TbSysCommand::SetDebugBreakFunction(VorskBreak));
    // No bank type: the runtime's bank names end in ".sdt" alone.
    gVorskMain.SystemCommand(TbSysCommand::SetBankType(""));
    // Asynchronous bank loads borrow the memory of the audio streaming group's second slot.
    mpAsyncSharedBuffer = Create<SharedBuffer>(mpAlloc, "Audio::AudioServicesHandler::InitVorsk::SharedBuffer");
    if (mpAsyncSharedBuffer != nullptr) {
        SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
        const SAS::SlotGroupHandle group = slots.GetSlotGroup(SAS::SASModule::msSingleton.mAudioSlotGroupId, SAS::StreamSubType(0));
        if (SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(group, 1)) mpAsyncSharedBuffer->Set(slot->GetStreamBufferId());
        gVorskMain.SystemCommand(TbSysCommand::AsyncBankLoadingBuffer(mpAsyncSharedBuffer));
    }
    gVorskMain.SystemCommand(TbSysCommand::QueryBankControl(&mpIBankControl));
    if (VorskPlayer* player = gVorskMain.GetVorskPlayer()) {
        player->SetListenerOrientation(0, 1, TbSoundPosition{0.0f, 0.0f, 0.0f}, TbSoundPosition{0.0f, 1.0f, 0.0f},
                                       TbSoundPosition{0.0f, 0.0f, 1.0f}, TbSoundPosition{0.0f, 0.0f, 0.0f});
    }
    gVorskMain.SystemCommand(TbSysCommand::SetOffScreenDucking(TbOffScreenDucking{1, 5, 20, 40, 20, 50, 50}));
    mpStreamingDebug = Create<TbSysStreamingDebug>(mpAlloc, "Audio::AudioServicesHandler::InitVorsk::TbSysStreamingDebug");
    if (mpStreamingDebug != nullptr) gVorskMain.SystemCommand(TbSysCommand::SetStreamingDebugHandler(mpStreamingDebug));
    mpGameInfo = Create<GameInfo>(mpAlloc, "Audio::AudioServicesHandler::InitVorsk::GameInfo", this);
    if (mpGameInfo != nullptr) gVorskMain.SystemCommand(TbSysCommand::SetGameInfo(mpGameInfo));
    return true;
}

void AudioServicesHandler::DeInitVorsk() {
    if (!mVorskStarted) return;
    using namespace VorskRT;
    // The runtime was given raw pointers to these three objects, so they are detached first;
    // freeing them earlier would leave it pointing at released memory.
    gVorskMain.SystemCommand(TbSysCommand::AsyncBankLoadingBuffer(nullptr));
    gVorskMain.SystemCommand(TbSysCommand::SetGameInfo(nullptr));
    gVorskMain.SystemCommand(TbSysCommand::SetStreamingDebugHandler(nullptr));
    Destroy(mpAlloc, mpAsyncSharedBuffer);
    Destroy(mpAlloc, mpGameInfo);
    Destroy(mpAlloc, mpStreamingDebug);
    if (mpIBankControl != nullptr) mpIBankControl->BankLoadStart(false);
    mpIBankControl = nullptr;
    gVorskMain.Deinit();
    mVorskStarted = false;
}

bool AudioServicesHandler::InitPath() {
    // The engine is set up inside the sound library's critical section, so enter and leave must
    // stay paired on any exit added between them.
    SNDSYS_entercritical();
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "Audio::AudioServicesHandler::InitPath::PathEngine");
    PATH_setallocator(mpAlloc, name);
    PATH_vectortotarn6async();
    PATH_vectortosnd();
    PATH_setdebugchannels(1, 256);
    PATH_setdebugchannels(1, 1024);
    PATHI_init();
    SNDSYS_leavecritical();
    mPathStarted = true;
    return true;
}

void AudioServicesHandler::DeInitPath() {
    if (!mPathStarted) return;
    SNDSYS_entercritical();
    PATH_stop(0x0FFFFFFF);
    PATH_destroy(0x0FFFFFFF);
    PATH_shutdown();
    SNDSYS_leavecritical();
    mPathStarted = false;
}

void AudioServicesHandler::InitServices() {
    mpOwnMixer = Create<Morwel::audio::Mixer>(mpAlloc, "Audio::MixerControl::MixerControl::MixerControlObject");
    if (mpOwnMixer != nullptr) mpMixerObj = mpOwnMixer;
    // DeInitServices clears each class allocator and services pointer set from here on, so a class
    // added here needs its line there too.
    CatResource::SetClassAllocator(mpAlloc);
    BankResource::SetClassAllocator(mpAlloc);
    BankHeaderResource::SetClassAllocator(mpAlloc);
    CatEmitter::SetClassAllocator(mpAlloc);
    CatEmitter::SetServices(this);
    PathResource::SetClassAllocator(mpAlloc);
    PathEmitter::SetClassAllocator(mpAlloc);
    PathEmitter::SetServices(this);
}

AudioServicesHandler::Stats AudioServicesHandler::GetStats() {
    Stats stats;
    const VorskRT::TbMapStreamer* streamer = VorskRT::gVorskMain.GetMapStreamer();
    // A missing streamer or a negative slot counts as not loaded, so the runtime is not asked
    // about a bank without a slot.
    const auto loaded = [streamer](s32 slot) { return streamer != nullptr && slot >= 0 && streamer->IsBankLoaded(slot); };
    for (Resource* r = mResources.First(); r != nullptr; r = r->mpNext) {
        ++stats.resources;
        // The type code selects the static_cast below, so no two classes may share a kTypeId.
        // Categories and banks count only when valid, while music counts as soon as it is listed:
        // one invalid bank and one unready music resource give resources 2, banks 0, music 1,
        // musicReady 0.
        switch (r->GetTypeId()) {
            case CatResource::kTypeId:
                stats.categories += r->IsValid() ? 1 : 0;
                break;
            case BankResource::kTypeId:
            case BankHeaderResource::kTypeId: {
                if (!r->IsValid()) break;
                ++stats.banks;
                const s32 slot = r->GetTypeId() == BankResource::kTypeId ? static_cast<BankResource*>(r)->mBankId
                                                                           : static_cast<BankHeaderResource*>(r)->mBankId;
                stats.banksLoaded += loaded(slot) ? 1 : 0;
                break;
            }
            case PathResource::kTypeId:
                ++stats.music;
                stats.musicReady += static_cast<PathResource*>(r)->IsReady() ? 1 : 0;
                break;
            default:
                break;
        }
    }
    for (Emitter* e = mEmitters.First(); e != nullptr; e = e->mpNext) ++stats.emitters;
    stats.categoryEmitters = CatEmitter::InUse();
    return stats;
}

void AudioServicesHandler::TrimStaticAllocators() {
    CatResource::TrimAllocatorPages();
    BankResource::TrimAllocatorPages();
    BankHeaderResource::TrimAllocatorPages();
    CatEmitter::TrimAllocatorPages();
    PathResource::TrimAllocatorPages();
    PathEmitter::TrimAllocatorPages();
}

void AudioServicesHandler::DeInitServices() {
    while (mpHashLookup != nullptr) {
        // Read before Destroy, which frees the item and nulls the head it was reached through.
        HashItem* next = mpHashLookup->mpNext;
        Destroy(mpAlloc, mpHashLookup);
        mpHashLookup = next;
    }
    mbHashTable = false;
    // Emitters still listed are destroyed before their pool's pages go, giving their resources back
    // (their owners must not use them after shut-down).
    Emitter* emitter = mEmitters.First();
    // The list is emptied, and each link cleared before its delete, so an Unlink made from a
    // destructor finds nothing and cannot disturb this walk. The resources below are handled the
    // same way.
    mEmitters.Clear();
    while (emitter != nullptr) {
        Emitter* next = emitter->mpNext;
        emitter->mpNext = nullptr;
        delete emitter;
        emitter = next;
    }
    Resource* resource = mResources.First();
    mResources.Clear();
    while (resource != nullptr) {
        Resource* next = resource->mpNext;
        resource->mpNext = nullptr;
        // Gives back the one reference a resource is created with; in the base class a count of 1
        // drops to 0 and DeleteMe follows. A count of 3 needs its other two holders to have let go
        // first.
        resource->DecRef();
        resource = next;
    }
    // Every emitter and resource this handler listed is gone; the pools' pages go with them.
    CatResource::SetClassAllocator(nullptr);
    CatEmitter::SetClassAllocator(nullptr);
    BankResource::SetClassAllocator(nullptr);
    BankHeaderResource::SetClassAllocator(nullptr);
    PathResource::SetClassAllocator(nullptr);
    PathEmitter::SetClassAllocator(nullptr);
    // The reverb handler binds its pool at its start; its resources are gone with the others.
    ReverbResource::SetClassAllocator(nullptr);
    CatEmitter::SetServices(nullptr);
    PathEmitter::SetServices(nullptr);
    // Only the mixer made at start-up is owned. One set through SetMixerObject is left in place,
    // while a pointer to the owned mixer is cleared before that object is freed.
    if (mpMixerObj == mpOwnMixer) mpMixerObj = nullptr;
    Destroy(mpAlloc, mpOwnMixer);
}

// Each loop reads mpNext after Update returns, so a bus or emitter has to stay listed during its
// own Update. Process comes after the emitters, so what they set this frame is in place when the
// runtime runs.
void AudioServicesHandler::OnUpdate(u32 ms) {
    for (IMixerBus* bus = mMixerBuses.First(); bus != nullptr; bus = bus->mpNext) bus->Update(ms);
    for (Emitter* emitter = mEmitters.First(); emitter != nullptr; emitter = emitter->mpNext) emitter->Update(ms);
    VorskRT::gVorskMain.Process();
    if (mpLoggy != nullptr) mpLoggy->Render();
}

bool AudioServicesHandler::InitSnd() {
    SNDSYS_linkzephlayer3();
    Snd::System::VectorToTarn6();
    Snd::System::SetMaxBanks(32);
    Snd::System::SetMaxStreams(16);
    Snd::System::SetStealEqualPriorityVoices(false);
    // The console's sound setting: mono, stereo, or surround (which the library takes as 4.0 and
    // refuses, so it ends in stereo).
    const u8 setting = SCGetSoundMode();
    const s32 mode = setting <= 2 ? static_cast<s32>(setting) : static_cast<s32>(Snd::OUTPUTMODE_STEREO);
    bool set = false;
    bool supported = false;
    if (Snd::System::CapOutputMode(mode, &supported) >= 0 && supported) set = Snd::System::SetOutputMode(mode) >= 0;
    if (!set) Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
    SNDSYS_linkmaincpumixer();
    Snd::System::SetVoices(0, 8);
    Snd::System::SetVoices(2, 48);
    const Zeph::TagValuePair heapName(Zeph::kTagAllocationName, "Audio::AudioServicesHandler::InitSnd::SndHeap");
    mpSndHeap = mpAlloc->Alloc(kSndHeapSize, heapName);
    if (mpSndHeap == nullptr) return false;
    std::memset(mpSndHeap, 0, kSndHeapSize);
    // The library gets its heap before Init starts it, and the block must outlive it: DeInit frees
    // it only after Restore.
    Snd::Memory::SetHeap(0, mpSndHeap, static_cast<s32>(kSndHeapSize));
    if (Snd::System::Init(kSndVersion) < 0) {
        // A non-null heap is what IsInited and DeInit take as a started library, so it is freed
        // and nulled here; otherwise DeInit would call Restore on a library that never started.
        mpAlloc->Free(mpSndHeap, kSndHeapSize);
        mpSndHeap = nullptr;
        return false;
    }
    return true;
}

void AudioServicesHandler::DeInitSnd() { Snd::System::Restore(); }

// Works after a full or a partial start: DeInitServices then finds empty lists and null pointers,
// the next two steps check their flags, and the heap pointer stands for the library. A second
// call, such as the destructor's after an explicit DeInit, stops at the null allocator.
void AudioServicesHandler::DeInit() {
    if (mpAlloc == nullptr) return;
    DeInitServices();
    DeInitPath();
    DeInitVorsk();
    if (mpSndHeap != nullptr) {
        DeInitSnd();
        mpAlloc->Free(mpSndHeap, kSndHeapSize);
        mpSndHeap = nullptr;
    }
    if (mpPath != nullptr) {
        mpAlloc->Free(mpPath, mPathSize);
        mpPath = nullptr;
    }
    mpAlloc = nullptr;
}

}  // namespace audio
