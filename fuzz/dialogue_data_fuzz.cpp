// Dialogue data of any shape: registered as a "BAB" set with the dialogue manager (damaged blocks load
// empty), every id the input's words name is requested and the queue stepped past each line, then the set
// is removed; the same bytes are then offered as a carrousel, whose streams' file names are built before
// it is unloaded. The data lies at the end of a block whose start is poisoned, so any read outside its bytes
// is caught; the speech and emote players are stand-ins that play for one step.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "audio/AudioHelper.h"
#include "audio/SpeechPlayer.h"
#include "babble/Babble2Manager.h"
#include "carrousel/CarrouselManager.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"

namespace {

constexpr u32 kBlock = 1 << 16;

// Plays until the fuzzer's next step ends it.
struct OneStepEmitter : SpeechEmitter {
    OneStepEmitter() { m_pEmitter = &mEmitter; }
    void Set(bool playing) { mEmitter.mbPlaying = playing; }
    audio::IEmitter mEmitter;
};
OneStepEmitter gEmitter;

SpeechEmitter* Line(Babble2Element*, const Babble2VorskPatch*, const char*, s32) {
    gEmitter.Set(true);
    return &gEmitter;
}

SpeechEmitter* Emote(u32, u32, CharacterId::ECharacterId) {
    gEmitter.Set(true);
    return &gEmitter;
}

u32 gRandom = 0;
u32 Random(u32 n) { return gRandom++ % n; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    static Babble2Manager* manager = new Babble2Manager;
    if (size > kBlock) return 0;
    u8* bytes = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(bytes, size);
    std::memcpy(bytes, data, size);

    Babble2ExternalLinkage::ms_PlaySpeech = &Line;
    Babble2ExternalLinkage::ms_PlayEmote = &Emote;
    Babble2ExternalLinkage::ms_Random = &Random;
    manager->Clear();
    manager->AddDataSet("fuzz\\set.bab", bytes, static_cast<s32>(size));
    for (std::size_t at = 0; at + 4 <= size && at < 4 * 64; at += 4) {
        const u32 id = static_cast<u32>(data[at]) << 24 | static_cast<u32>(data[at + 1]) << 16 |
                       static_cast<u32>(data[at + 2]) << 8 | data[at + 3];
        manager->Play(id, nullptr, nullptr, nullptr);
        for (int step = 0; step < 8; ++step) {
            manager->Process();
            gEmitter.Set(false);
        }
    }
    manager->RemoveDataSet(bytes);

    // Carrousel files start "RRAC" 5: let the fuzzer reach the reader often.
    if (size >= 5) {
        bytes[0] = 'R';
        bytes[1] = 'R';
        bytes[2] = 'A';
        bytes[3] = 'C';
        bytes[4] = 5;
    }
    static CarrouselManager* carrousels = new CarrouselManager;
    carrousels->Reset();
    carrousels->Init(bytes, static_cast<u32>(size), nullptr);
    for (CarrouselSet* set : {static_cast<CarrouselSet*>(&carrousels->m_EmoteCarrouselSet),
                              static_cast<CarrouselSet*>(&carrousels->m_FXCarrouselSet)}) {
        for (s32 c = 0; c < set->GetMaxCarrousels(); ++c) {
            Carrousel* carrousel = set->GetCarrousel(c);
            if (!carrousel->IsUsed()) continue;
            for (u32 slot = 0; slot < carrousel->m_NSlots; ++slot) {
                CarrouselSlot* s = carrousel->GetSlot(static_cast<s32>(slot));
                for (u32 stream = 0; stream < s->m_NStreams; ++stream) {
                    char name[128];
                    s->GetStream(static_cast<s32>(stream))->ConstructStreamFilename(name, sizeof(name));
                }
            }
        }
    }
    carrousels->DeInit(bytes, 0, nullptr);
    return 0;
}
