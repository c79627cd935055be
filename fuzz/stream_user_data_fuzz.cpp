// Any bytes as the block read at a streamed sample's position: the user-data loader looks for its
// "ADAT" header, hands the user data to the notifier and starts the stream data after it, or flags the
// stream's error. Whatever the header claims, the notifier gets no more than the block read and the
// stream is only started where its "SCHl" lies wholly inside that block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DDLayer/AudioDebug.h"
#include "Modules/Tarn/StreamPlayers.h"

namespace {

using namespace audio::VorskRT;

int QuietTrace(const char*, ...) { return 0; }
void QuietBreak(const char*, ...) {}

class Recorder final : public IStreamPlayer {
public:
    bool InitStream(Stream*, u32) override { return true; }
    bool StartStream(Stream*, u32 offset) override {
        const u8* at = buffer + offset;
        if (offset + 4 > static_cast<u32>(kUserDataBufferSize) || std::memcmp(at, "SCHl", 4) != 0) std::abort();
        return true;
    }
    bool StopStream(Stream*) override { return true; }
    void ProcessStream(Stream*) override {}
    const u8* buffer = nullptr;
};

class Notifier final : public audio::IUserDataNotifier {
public:
    void UserDataNotify(void* data, int size) override {
        if (data != block || size < 12 || size >= kUserDataBufferSize) std::abort();
        const auto* bytes = static_cast<const u8*>(data);
        sum = 0;
        for (int i = 0; i < size; ++i) sum += bytes[i];
    }
    const void* block = nullptr;
    u32 sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StreamPlayer* player = [] {
        gAudioDebug.SetDebugTraceFunction(QuietTrace);
        gAudioDebug.SetDebugBreakFunction(QuietBreak);
        return new StreamPlayer;
    }();
    static Recorder recorder;
    static Notifier notifier;
    UserDataLoader& loader = player->mUserDataLoader;
    loader.mpStreamPlayer = player;
    player->mpStreamPlayer = &recorder;
    recorder.buffer = loader.mUserDataBuffer;
    notifier.block = loader.mUserDataBuffer;
    audio::RegisterUserDataNotifier(&notifier);
    Stream& stream = player->mStreamManager.mStream[0];
    stream.Free();
    stream.mHandle = 1;
    player->mPendingStreamHandle = 1;
    std::memset(loader.mUserDataBuffer, 0, sizeof(loader.mUserDataBuffer));
    std::memcpy(loader.mUserDataBuffer, data, size < sizeof(loader.mUserDataBuffer) ? size : sizeof(loader.mUserDataBuffer));
    loader.UserDataLoaded();
    if (player->mPendingStreamHandle != -1) std::abort();
    return 0;
}
