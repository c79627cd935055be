/*
 * Checks big-endian animation blocks, converts them in place and keeps a fixed table of clients
 * through which game code reads their curves. The module registers the handler for "ANIM" assets;
 * Init then runs AnimDataConvert on a block, and one that passes takes a free entry. Lookups hash
 * the bare file name to find a client, and the client turns channel offsets into pointers by
 * adding them to the header address. DeInit frees the entry again. The table is shared by the
 * handler's methods, and a client is usable only between Init and DeInit.
 */
#include "presentation/AnimManager/AnimManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <cstring>

#include "Common/ELFHASH.h"
#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "Kettra/Common/String.h"

AnimAssetHandler gAnimAssetHandler;
AnimManager g_AnimManager;

// [SECTION] Block check and conversion

namespace {

// Reads a big-endian word as a host value without checking bounds, so callers must first prove
// that offset + 4 lies inside the block.
u32 Word(const u8* block, u64 offset) { return Zeph::Endian::big_get(block + offset, 4); }

// On a little-endian host a second call on the same word undoes the first, so each word must be
// converted exactly once.
void SwapWord(u8* block, u64 offset) {
    const u32 value = Word(block, offset);
    std::memcpy(block + offset, &value, 4);
}

// The segment search and the repeating infinity kinds rely on key times that ascend.
bool KeyTimesAscend(const u8* block, u64 curve, s32 keys) {
    // Starting at minus infinity lets any finite first time pass. Equal neighbours are accepted:
    // 0, 1, 1, 2 passes while 0, 2, 1 fails. A curve with no keys passes as well.
    float previous = -std::numeric_limits<float>::infinity();
    for (s32 i = 0; i < keys; ++i) {
        const float time = std::bit_cast<float>(Word(block, curve + kAnimCurveHeadSize + static_cast<u64>(i) * sizeof(animKey)));
        if (!std::isfinite(time) || time < previous) {
            return false;
        }
        previous = time;
    }
    return true;
}

// The half-open byte range of one curve, head and keys together, so a curve that starts exactly
// where another ends does not overlap it.
struct CurveSpan {
    u32 begin;
    u32 end;
};

}  // namespace

// Works in two passes: everything is validated by reading through Word, and only then are words
// rewritten. Keep new checks in the first pass, because a refusal must leave the block as it was.
// The first failing check sets the reason, and each later step runs only while there is none.
bool AnimDataConvert(void* data, u32 size, const char** why) {
    const char* reason = nullptr;
    auto* block = static_cast<u8*>(data);
    if (block == nullptr || size < kAnimHeaderSize) {
        reason = "the block is shorter than its header";
    } else if (reinterpret_cast<std::uintptr_t>(block) % 4 != 0) {
        // After conversion the block is read through struct pointers with 4-byte fields, so the
        // base must be aligned; curve offsets are held to the same rule below.
        reason = "the block is not on a 4-byte boundary";
    } else if (Word(block, 0) != kAnimMagic) {
        reason = "the magic is not ANIM";
    } else if (std::bit_cast<float>(Word(block, 4)) != 1.0f) {
        reason = "the version is not 1.0";
    }
    // The count is read only once the header is known to fit. It is widened to 64 bits so that a
    // huge count cannot wrap the table size; 2 channels give a table end of 20 + 2 * 12 = 44.
    const u64 channels = reason == nullptr ? Word(block, 16) : 0;
    const u64 tableEnd = kAnimHeaderSize + channels * sizeof(animChannel);
    if (reason == nullptr && tableEnd > size) {
        reason = "the channel table runs past the block";
    }
    // The curves are converted once each: shared curves are allowed, overlapping ones are not.
    constexpr u32 kMaxCurves = 1024;
    CurveSpan spans[kMaxCurves];
    u32 spanCount = 0;
    // Must come before the loop, which adds up to one span per channel to the fixed array.
    if (reason == nullptr && channels > kMaxCurves) {
        reason = "the block has too many channels";
    }
    for (u64 i = 0; reason == nullptr && i < channels; ++i) {
        const u64 entry = kAnimHeaderSize + i * sizeof(animChannel);
        const u64 name = Word(block, entry);
        const u64 curve = Word(block, entry + 8);
        // The offset must fall inside the block and a terminator must follow before its end, so
        // the name can later be used as a plain C string.
        if (name >= size || std::memchr(block + name, 0, size - name) == nullptr) {
            reason = "a channel name lies outside the block";
        } else if (curve % 4 != 0 || curve < tableEnd || curve + kAnimCurveHeadSize > size) {
            reason = "a channel's curve lies outside the block";
        } else {
            const s32 keys = static_cast<s32>(Word(block, curve));
            // A negative count is treated as 0 here so the cast cannot produce a huge size; the
            // next test then refuses it.
            const u64 end = curve + kAnimCurveHeadSize + static_cast<u64>(keys < 0 ? 0 : keys) * sizeof(animKey);
            if (keys < 0 || end > size) {
                reason = "a curve's keys run past the block";
            } else if (block[curve + 6] > eANIMINFINITY_OSCILLATE || block[curve + 7] > eANIMINFINITY_OSCILLATE) {
                reason = "a curve has an unknown infinity kind";
            } else if (block[curve + 4] > 1 || block[curve + 5] > 1) {
                reason = "a curve's weighted or static flag is neither 0 nor 1";
            } else if (!KeyTimesAscend(block, curve, keys)) {
                reason = "a curve's key times are not finite and ascending";
            } else {
                spans[spanCount++] = {static_cast<u32>(curve), static_cast<u32>(end)};
            }
        }
    }
    if (reason == nullptr) {
        // Sorting by start means only neighbours need comparing. Channels that share a curve give
        // identical spans, which pass: 100-140, 100-140, 140-180 is accepted, while 100-140,
        // 120-160 is refused.
        std::sort(spans, spans + spanCount, [](const CurveSpan& a, const CurveSpan& b) { return a.begin < b.begin; });
        for (u32 i = 1; i < spanCount; ++i) {
            if (spans[i].begin < spans[i - 1].end && spans[i].begin != spans[i - 1].begin) {
                reason = "two curves overlap";
                break;
            }
        }
    }
    if (reason != nullptr) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    }
    // The header and channel table consist solely of 4-byte fields, so they convert word by word.
    // The names are bytes and stay untouched.
    for (u32 offset = 0; offset < tableEnd; offset += 4) {
        SwapWord(block, offset);
    }
    for (u32 i = 0; i < spanCount; ++i) {
        // Shared curves are neighbours after the sort, and converting one twice would swap its
        // words back.
        if (i > 0 && spans[i].begin == spans[i - 1].begin) {
            continue;
        }
        // Only the key count is swapped in the head. The four bytes after it are single-byte flags
        // and infinity kinds, which have no byte order.
        SwapWord(block, spans[i].begin);
        for (u32 offset = spans[i].begin + kAnimCurveHeadSize; offset < spans[i].end; offset += 4) {
            SwapWord(block, offset);
        }
        // The cache bytes were written for the console's addresses; evaluation starts afresh.
        reinterpret_cast<animCurve*>(block + spans[i].begin)->ClearCache();
    }
    return true;
}

u32 AnimFileKey(const char* fileName) {
    char name[64];
    return ELFHASH::BuildHash(TrimNameFromPath(fileName, name));
}

// [SECTION] Client

float AnimAssetClient::GetStartTime() const { return Header() != nullptr ? Header()->StartTime : 0.0f; }

float AnimAssetClient::GetEndTime() const { return Header() != nullptr ? Header()->EndTime : 0.0f; }

u32 AnimAssetClient::GetCurveCount() const { return Header() != nullptr ? Header()->numChannels : 0; }

// A linear scan in table order, so the earliest channel wins when two carry the same hash. A
// client without data has a count of 0 and yields null.
const animChannel* AnimAssetClient::FindChannel(u32 nameHash) const {
    const u32 count = GetCurveCount();
    for (u32 i = 0; i < count; ++i) {
        if (Header()->Channels()[i].channelHash == nameHash) {
            return &Header()->Channels()[i];
        }
    }
    return nullptr;
}

animCurve* AnimAssetClient::FindCurve(u32 nameHash) const {
    const animChannel* channel = FindChannel(nameHash);
    return channel != nullptr ? reinterpret_cast<animCurve*>(reinterpret_cast<u8*>(Header()) + channel->curve) : nullptr;
}

const char* AnimAssetClient::FindCurveName(u32 nameHash) const {
    const animChannel* channel = FindChannel(nameHash);
    return channel != nullptr ? reinterpret_cast<const char*>(Header()) + channel->channel : nullptr;
}

animCurve* AnimAssetClient::GetCurveAt(u32 index) const {
    if (index >= GetCurveCount()) {
        return nullptr;
    }
    return reinterpret_cast<animCurve*>(reinterpret_cast<u8*>(Header()) + Header()->Channels()[index].curve);
}

const char* AnimAssetClient::GetCurveNameAt(u32 index) const {
    if (index >= GetCurveCount()) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(Header()) + Header()->Channels()[index].channel;
}

// [SECTION] Handler

bool AnimAssetHandler::IsType(void*, u32, const cRillFileIdentifier*) { return true; }

// Registers a block only after it has been converted. With no identifier the entry gets key 0 and
// is not added to the asset manager, which is why DeInit tests mpAsset before removing a client.
bool AnimAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    const char* name = id != nullptr && id->mpFileName != nullptr ? id->mpFileName : "?";
    const char* why = nullptr;
    if (!AnimDataConvert(data, size, &why)) {
        PlatformTrace("AnimAssetHandler::Init - WARNING %s: %s; the animation is refused\n", name, why);
        // Counts blocks that fail the check; running out of entries does not add to it.
        ++mRefusedCount;
        return false;
    }
    Entry* free = nullptr;
    for (Entry& entry : m_Anims) {
        if (!entry.mbUsed) {
            free = &entry;
            break;
        }
    }
    if (free == nullptr) {
        PlatformTrace("AnimAssetHandler::Init - WARNING %s: %u animations are already loaded\n", name, kMaxAnims);
        return false;
    }
    free->mKey = id != nullptr ? id->mNameHash : 0;
    free->mOrder = mNextOrder++;
    free->mbUsed = true;
    TrimNameFromPath(name, free->mName);
    free->mClient = AnimAssetClient();
    if (id != nullptr) {
        gRillAssetManager.AssetClientAdd(&free->mClient, id);
    }
    // Set after the client is added, so these two fields end up describing this block whatever the
    // add stored in them.
    free->mClient.mpData = data;
    free->mClient.mSize = size;
    return true;
}

bool AnimAssetHandler::DeInit(void* data, u32, const cRillFileIdentifier* id) {
    const u32 key = id != nullptr ? id->mNameHash : 0;
    Entry* first = nullptr;
    for (Entry& entry : m_Anims) {
        // The data pointer is compared as well as the key, because several loaded animations may
        // share a name. Should both match more than once, the oldest entry goes first.
        if (entry.mbUsed && entry.mKey == key && entry.mClient.mpData == data &&
            (first == nullptr || entry.mOrder < first->mOrder)) {
            first = &entry;
        }
    }
    if (first != nullptr) {
        if (first->mClient.mpAsset != nullptr) {
            gRillAssetManager.AssetClientRemove(&first->mClient);
        }
        // Clients live inside the table, so a pointer held by game code still points at this
        // entry. With null data its getters return 0 or null until the entry is reused for another
        // animation.
        first->mClient.mpData = nullptr;
        first->mbUsed = false;
    }
    return true;
}

AnimAssetClient* AnimAssetHandler::GetAnimData(const char* fileName) {
    if (fileName == nullptr) {
        return nullptr;
    }
    const u32 key = AnimFileKey(fileName);
    Entry* first = nullptr;
    for (Entry& entry : m_Anims) {
        // Freed entries are reused, so table position does not show age. If entry 0 was refilled
        // with order 5 and entry 1 holds order 1 under the same key, entry 1 is returned.
        if (entry.mbUsed && entry.mKey == key && (first == nullptr || entry.mOrder < first->mOrder)) {
            first = &entry;
        }
    }
    return first != nullptr ? &first->mClient : nullptr;
}

void AnimAssetHandler::ResetForTests() {
    for (Entry& entry : m_Anims) {
        // The client must leave the asset manager before its entry is overwritten, since the
        // removal works on the client stored there.
        if (entry.mbUsed && entry.mClient.mpAsset != nullptr) {
            gRillAssetManager.AssetClientRemove(&entry.mClient);
        }
        entry = Entry();
    }
    mNextOrder = 0;
    mRefusedCount = 0;
}

AnimAssetHandler::Summary AnimAssetHandler::Summarise() const {
    Summary summary;
    for (const Entry& entry : m_Anims) {
        if (!entry.mbUsed || entry.mClient.mpData == nullptr) {
            continue;
        }
        ++summary.assets;
        summary.channels += entry.mClient.GetCurveCount();
        for (u32 i = 0; i < entry.mClient.GetCurveCount(); ++i) {
            // Counted per channel, so a weighted curve shared by two channels adds 2. The index
            // stays below the count, so GetCurveAt cannot return null here.
            summary.weightedCurves += entry.mClient.GetCurveAt(i)->isWeighted != 0 ? 1u : 0u;
        }
    }
    return summary;
}

const char* AnimAssetHandler::GetAnimName(const AnimAssetClient* client) const {
    for (const Entry& entry : m_Anims) {
        // Matches by address, so only a pointer obtained from this table finds a name; a copy of a
        // client gives null.
        if (entry.mbUsed && &entry.mClient == client) {
            return entry.mName;
        }
    }
    return nullptr;
}

// [SECTION] Module

int AnimManager::Init() {
    gRillAssetManager.AssetHandlerAdd(&gAnimAssetHandler, "ANIM");
    return MODULE_DONE;
}

int AnimManager::DeInit() {
    gRillAssetManager.AssetHandlerRemove(&gAnimAssetHandler);
    return MODULE_DONE;
}

AnimAssetClient* AnimManager::GetAnimData(const char* fileName) { return gAnimAssetHandler.GetAnimData(fileName); }
