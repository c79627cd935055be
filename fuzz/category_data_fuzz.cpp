// Category data of any shape, with a sound bank of any shape after it: the first four bytes give the
// category's length (big-endian), the rest is the bank. The category is fixed up, registered, every
// event looked up through the map and the commands, and every sample resolved against the bank
// registered under the category's bank name; the runtime is then taken down. Both blocks lie at the end
// of blocks whose starts are poisoned, so any access outside their bytes is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Allocator/IAllocator.h"
#include "Engine/SystemCommand/SysCommand.h"
#include "VorskMain.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "platform/sanitizer.h"
#include "snd/sndbank.h"
#include "snd/sndi.h"

namespace {

using namespace audio::VorskRT;

constexpr u32 kBlock = 1 << 19;
constexpr s32 kHeap = 0x25800;

class HostAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::aligned_alloc(16, (size + 15) / 16 * 16); }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

int QuietTrace(const char*, ...) { return 0; }
void QuietBreak(const char*, ...) {}

bool Start() {
    static Platform::SteppedClock clock{Platform::kFastForwardStart};
    Platform::SetTimeSource(&clock);
    SNDSYS_linkmaincpumixer();
    Snd::System::SetVoices(0, 8);
    Snd::System::SetVoices(2, 48);
    Snd::Memory::SetHeap(0, OSAllocFromMEM2ArenaLo(kHeap, 32), kHeap);
    Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
    gAudioDebug.SetDebugTraceFunction(QuietTrace);
    gAudioDebug.SetDebugBreakFunction(QuietBreak);
    return Snd::System::Init(0x90D01) == 0;
}

// The bytes at the end of `block`, everything before them poisoned.
char* PlaceAtEnd(u8* block, const u8* data, std::size_t size) {
    u8* at = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(at, size);
    std::memcpy(at, data, size);
    return reinterpret_cast<char*>(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = Start();
    static u8* categoryBlock = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    static u8* bankBlock = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    static HostAllocator alloc;
    if (!started) std::abort();
    if (size < 4) return 0;
    const std::size_t categorySize = std::size_t{data[0]} << 24 | std::size_t{data[1]} << 16 | std::size_t{data[2]} << 8 | data[3];
    if (categorySize > size - 4 || categorySize > kBlock || size - 4 - categorySize > kBlock) return 0;
    const std::size_t bankSize = size - 4 - categorySize;

    if (!gVorskMain.Init(&alloc)) std::abort();
    char* category = PlaceAtEnd(categoryBlock, data + 4, categorySize);
    char* bank = bankSize > 0 ? PlaceAtEnd(bankBlock, data + 4 + categorySize, bankSize) : nullptr;
    // A bank in memory is as long as its size words say: longer claims stand for no bank a caller holds.
    const auto be32 = [](const char* p) {
        const auto* b = reinterpret_cast<const u8*>(p);
        return std::uint64_t{b[0]} << 24 | std::uint64_t{b[1]} << 16 | std::uint64_t{b[2]} << 8 | b[3];
    };
    if (bank != nullptr && (bankSize < 20 || be32(bank + 8) + be32(bank + 12) > bankSize)) bank = nullptr;

    s32 slot = 0;
    TRegisterCategoryDataInfo info{"fuzz", category, static_cast<s32>(categorySize), &slot, 0};
    TbMapStreamer& streamer = *gVorskMain.GetMapStreamer();
    if (gVorskMain.SystemCommand(TbSysCommand::FixUpCategoryData(&info)) &&
        gVorskMain.SystemCommand(TbSysCommand::RegisterFixedUpCategoryData(&info))) {
        CCategoryContainer& container = *streamer.GetCategoryContainer(static_cast<u32>(slot));
        // The bank under the category's name, its ending taken off again.
        std::string name = streamer.mpBankList[container.mBankIndex]->mBankName;
        name.resize(name.size() - std::strlen(streamer.GetBankNameEnd()));
        s32 bankSlot = -1;
        if (bank != nullptr) streamer.RegisterMemoryBankData(name.c_str(), bank, static_cast<s32>(bankSize), bankSlot);
        CCategoryData* records = container.GetCategory();
        CEventData* events = records->Events();
        for (u32 e = 0; e < records->mNumberOfEvents; ++e) {
            TbAudioEvent request(static_cast<u32>(slot), events[e].mEventID);
            container.MapEvent(request);
            gVorskMain.SystemCommand(TbSysCommand::DoesEventExistInCategory(&request));
            gVorskMain.SystemCommand(TbSysCommand::SetConcurrentInstanceLimit(static_cast<u32>(slot), events[e].mEventID, 2));
            CSoundData* sounds = events[e].Sounds();
            for (u32 s = 0; s < events[e].mNumberOfSounds; ++s) {
                CSampleData* samples = sounds[s].Samples();
                for (u32 n = 0; n < sounds[s].mNumberOfSamples; ++n) {
                    samples[n].GetSampleIndex();
                    samples[n].GetSampleIndex();
                }
            }
        }
        if (Bank::CBank* registered = bankSlot >= 0 ? streamer.GetBank(bankSlot) : nullptr) {
            Bank::CSampleFormat format;
            for (s32 patch = 0; patch < 8; ++patch) {
                registered->GetFormat(patch, format);
                registered->GetPatchLengthms(patch);
            }
        }
        gVorskMain.SystemCommand(TbSysCommand::FlushCategoryData(static_cast<u32>(slot)));
    }
    gVorskMain.Deinit();
    SNDSYS_entercritical();
    SNDbankremove(-1);
    SNDSYS_leavecritical();
    return 0;
}
