#include "modules/Storage/Localisation.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "modules/FrontEnd/TxData.h"
#include "platform/os.h"

namespace Morwel::MEMCARD {

const char16_t* const pPlaceholderString = u"String not found";

namespace {

constexpr u32 kCopies = 5;
constexpr u32 kCopyLength = 1024;  // characters, the terminator included: as long as a composed message

struct Pair {
    s32 number;
    const char16_t* name;
};

constexpr Pair kNames[] = {
    {0, u"MCM_COMPATIBLE_VELLICCARD_VERSION"},
    {10, u"LC_BOOTUP_HOMEBLOCK_SINGLE_FILE_TYPE"},
    {11, u"LC_BOOTUP_HOMEINODE_SINGLE_FILE_TYPE"},
    {14, u"LC_BOOTUP_MULTIPLE_FILE_TYPES_START"},
    {15, u"LC_BOOTUP_MULTIPLE_FILE_TYPES_EACH_REQ"},
    {16, u"LC_BOOTUP_MULTIPLE_FILE_TYPES_HOME_END"},
    {20, u"LC_SAVE_HOMEBLOCK"},
    {21, u"LC_SAVE_HOMEINODE"},
    {22, u"LC_SAVE_SYSBLOCK"},
    {23, u"LC_SAVE_SYSINODE"},
    {24, u"LC_FILE_EXISTS_OK_TO_PROCEED"},
    {25, u"LC_FILE_EXISTS_OK_TO_PROCEED"},
    {26, u"LC_SAVE_READY"},
    {27, u"LC_SAVE_WARNING"},
    {28, u"LC_SAVE_ERROR"},
    {29, u"LC_FILE_CORRUPT"},
    {30, u"LC_FILE"},
    {31, u"LC_FILES"},
    {32, u"LC_BLOCK"},
    {33, u"LC_BLOCKS"},
    {34, u"LC_CONFIRM_EXIT_MENU"},
    {35, u"LC_LOAD_ERROR"},
    {36, u"LC_OVERWRITE_FILE"},
    {37, u"LC_DELETE_WARNING"},
    {38, u"LC_DELETE_FAILED"},
    {40, u"LC_YES"},
    {41, u"LC_NO"},
    {42, u"LC_RETURN_TO_MENU"},
    {43, u"LC_CONTINUE"},
    {44, u"LC_RETRY"},
    {45, u"LC_CANCEL"},
    {46, u"LC_LOAD_FILE_NOT_FOUND"},
    {47, u"LC_DELETE_FILE"},
    {48, u"LC_DELETE_CONFIRM"},
    {49, u"LC_DAMAGED_NAND"},
    {50, u"LC_CONTINUE_WITHOUT_SAVE"},
    {52, u"LC_CONTINUE_WITHOUT_LOAD"},
    {53, u"LC_CONTINUE_WITHOUT_DELETE"},
    {61, u"LC_LOAD_READY"},
    {62, u"LC_LOAD_WARNING"},
};
static_assert(sizeof kNames / sizeof kNames[0] == 40);

}  // namespace

Localisation::Localisation() {
    for (const Pair& pair : kNames) m_StringIdToNameMap[pair.number] = pair.name;
}

Localisation::~Localisation() = default;

namespace {
struct ThreadCopies {
    char16_t texts[kCopies][kCopyLength];
    u32 next = 0;
};

char16_t* NextCopyOfThread(const OSThread* thread) {
    static std::mutex lock;
    static auto* copies = new std::unordered_map<const OSThread*, std::unique_ptr<ThreadCopies>>;
    std::lock_guard<std::mutex> held(lock);
    std::unique_ptr<ThreadCopies>& mine = (*copies)[thread];
    if (!mine) mine = std::make_unique<ThreadCopies>();
    char16_t* copy = mine->texts[mine->next];
    mine->next = (mine->next + 1) % kCopies;
    return copy;
}
}  // namespace

const char16_t* xPlatformLocaleGetStrCallback(int number) {
    const Localisation* localisation = Localisation::GetSingletonPtr();
    if (localisation == nullptr) return pPlaceholderString;
    const auto found = localisation->m_StringIdToNameMap.find(number);
    if (found == localisation->m_StringIdToNameMap.end()) return pPlaceholderString;
    char name[128];
    u32 n = 0;
    for (; n + 1 < sizeof name && found->second[n] != 0; ++n) name[n] = static_cast<char>(found->second[n] & 0xFF);
    name[n] = 0;
    // The library asks from its own thread while the main thread may unload the table: the text is copied
    // out under the table's lock, into one of a few buffers of the asking thread, each kept until that
    // thread has asked four more times. The buffers are the console thread's, not the host thread's,
    // which may run several console threads in turn.
    char16_t* copy = NextCopyOfThread(OSGetCurrentThread());
    return TxData::GetSingleton().CopyLocalizedString(TxData::GetLocalizedStringHash(name), copy, kCopyLength) ? copy
                                                                                                                : found->second;
}

}  // namespace Morwel::MEMCARD
