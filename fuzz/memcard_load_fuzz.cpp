// Any bytes as the save "TYV20" in a flash folder, loaded through the whole memory-card library: the
// boot of a load job, the task thread stepped in lock step, every player message answered with its
// first option (continue without loading), until the job ends. The buffers are exactly the game's
// sizes (56 and the profile ceiling), so a read past either is caught; the first byte chooses whether
// the load gives them or the game hands them over when asked. A job that does not end aborts.
// With the first byte's second bit set, the file header is repaired so that the reads behind it run:
// its length is the file's, its own signature recomputed, and the buffers take the sizes it records
// (each still exactly that size, at most the profile ceiling).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "Common/PlatformTrace.h"
#include "cmn/MemcardInterface.h"
#include "platform/nand.h"
#include "platform/settings.h"
#include "cmn/VellicUtils.h"
#include "rev/MemcardInterfaceImpl.h"
#include "testing/memcard_threads.h"

namespace {

constexpr u32 kHeaderBytes = 56;
constexpr u32 kBodyBytes = 0x23000;

class HostHeap final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::aligned_alloc(32, (size + 31) / 32 * 32 + 32); }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

void Quiet(void*, const char*) {}

const char16_t* Texts(u32) { return u"text"; }

class Game final : public VellicIface::IGameInterface {
public:
    using TaskResult = VellicIface::TaskResult;
    using CardStatus = VellicIface::CardStatus;
    void ShowMessage(const char16_t*, s32 count, const char16_t* const*) override {
        if (count > 0) pending = true;
    }
    void ClearMessage() override {}
    void BootupCheckDone(CardStatus, const VellicIface::BootupCheckResults&) override {}
    void SaveCheckDone(TaskResult, CardStatus) override {}
    void ReturnToMenuScreen(TaskResult, CardStatus) override {}
    void SaveDone(const char*) override {}
    VellicIface::TaskStatus LoadReady(const char*, u32 headerSize, u32 bodySize, void*& header, void*& body) override {
        if (headerSize != headerBytes || bodySize != bodyBytes) std::abort();  // the library checked them
        header = givenHeader;
        body = givenBody;
        return VellicIface::TASK_CONTINUE;
    }
    s32 CheckLoadedData(const void*) override { return 0; }
    void LoadDone(const char*) override {}
    void DeleteDone(const char*) override {}
    void ClearEntries() override {}
    void FoundEntry(const VellicIface::EntryInfo&) override {}
    void FindEntriesDone(CardStatus) override {}
    void Retry(CardStatus) override {}
    void Failed(TaskResult, CardStatus) override {}
    void CardChecked(const VellicIface::CardInfo&) override {}
    void SetAutosaveDone(TaskResult, CardStatus, VellicIface::AutosaveState) override {}
    void CardRemoved() override {}
    void CardChanged(CardStatus) override {}

    bool pending = false;
    u32 headerBytes = kHeaderBytes;
    u32 bodyBytes = kBodyBytes;
    void* givenHeader = nullptr;
    void* givenBody = nullptr;
};

struct Library {
    HostHeap heap;
    Testing::ManualMemcardThread thread;
    Testing::SharedMemcardMutex mutex;
    Game game;
    VellicIface::GameInfo info;
    VellicIface::MemcardInterface* memcard = nullptr;
    std::string file;

    Library() {
        char folder[] = "/tmp/quorvane-memcard-fuzz-XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        Platform::Settings().nandRoot = folder;
        if (NANDInit() != NAND_RESULT_OK) std::abort();
        char home[NAND_MAX_PATH];
        NANDGetHomeDir(home);
        file = std::string(folder) + home + "/TYV20";
        Vellic::SystemInterface system;
        system.mAllocator = &heap;
        system.mThread = &thread;
        system.mMutex = &mutex;
        system.mGetStrCallback = &Texts;
        memcard = VellicIface::MemcardInterface::Create(system, &game, info);
        if (memcard == nullptr) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Library* library = new Library();
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    std::vector<std::uint8_t> bytes(data, data + size);
    u32 headerBytes = kHeaderBytes, bodyBytes = kBodyBytes;
    const auto get = [&](std::size_t at) {
        return u32{bytes[at]} << 24 | u32{bytes[at + 1]} << 16 | u32{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    const auto put = [&](std::size_t at, u32 value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    if (size >= 36 && (data[0] & 2) != 0) {
        put(12, static_cast<u32>(size));
        put(32, VellicUtils::_CalcSignature(bytes.data() + 8, 24));
        headerBytes = get(16) <= kBodyBytes ? get(16) : kHeaderBytes;
        bodyBytes = get(20) <= kBodyBytes ? get(20) : kBodyBytes;
    }
    FILE* out = std::fopen(library->file.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size != 0) std::fwrite(bytes.data(), 1, size, out);
    std::fclose(out);

    const bool callerBuffers = size == 0 || (data[0] & 1) == 0;
    library->game.headerBytes = headerBytes;
    library->game.bodyBytes = bodyBytes;
    auto* header = static_cast<std::uint8_t*>(std::malloc(headerBytes != 0 ? headerBytes : 1));
    auto* body = static_cast<std::uint8_t*>(std::malloc(bodyBytes != 0 ? bodyBytes : 1));
    library->game.givenHeader = header;
    library->game.givenBody = body;
    VellicIface::MemcardInterface& memcard = *library->memcard;
    VellicIface::TaskManager& tasks = *memcard.mImpl->mTaskManager;
    tasks.Load("TYV20", callerBuffers ? header : nullptr, headerBytes, callerBuffers ? body : nullptr, bodyBytes,
               u"type", u"content", nullptr);
    int ticks = 0;
    while (memcard.mImpl->mActiveTask != VellicIface::TASK_NONE || tasks.mMainTask != VellicIface::TASK_NONE) {
        if (++ticks > 5000) std::abort();
        library->thread.Step();
        memcard.Update(1000);
        if (library->game.pending) {
            library->game.pending = false;
            memcard.MessageDone(VellicIface::CHOICE_OPTION1);
        }
    }
    std::free(header);
    std::free(body);
    return 0;
}
