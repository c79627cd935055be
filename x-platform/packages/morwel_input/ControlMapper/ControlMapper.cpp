/*
 * Turns each connected player's raw device record into 16-bit game-input values by the rules of
 * that player's preset. Update clears the last results, asks the remapper for each player's
 * descriptors and data, and UpdatePlayer walks the two in step, sending every item that a rule
 * names to UpdateOneMapping. That method merges the reading into the caller's buffer, where Value
 * and Present find it until the next pass. The chosen preset indices share the buffer but survive
 * the per-pass clear.
 */
#include "ControlMapper/ControlMapper.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "ControlMapper/DeviceDescriptor.h"
#include "DeviceRemapper/Remapper.h"
#include "platform/os_report.h"

namespace {

using namespace DeviceDescriptor;

// Separators and the end word lie above this value too, so a walk must test EndsPreset before it
// takes a word for an include. A rule's control identifier has to stay below 0xF000 for the same
// reason.
constexpr u32 kIncludeBase = 0xF0000000;
// Presets include presets; a deeper chain than this can only be a loop in the table.
constexpr u32 kMaxIncludeDepth = 16;

// A mask test, so the end word 0xFFFFFFFF closes a preset as well. The include 0xF0000003 masks to
// 0xF0000000 and is not taken for a separator.
bool EndsPreset(u32 word) { return (word & cControlMapper::kSeparator) == cControlMapper::kSeparator; }

bool TableHasItem(const u32* descs, u32 count, u32 type, s16 control) {
    for (u32 i = 0; i < count; ++i) {
        if (Type(descs[i]) == type && Control(descs[i]) == control) {
            return true;
        }
    }
    return false;
}

// The rules a player's preset applies, its includes put in place, in the order the walk meets them;
// false when the includes nest deeper than the limit (a loop) or the rules do not fit in `most`.
bool FlattenPreset(const cControlMapper& mapper, const u32* preset, u32 depth, u32* out, u32 most, u32& count) {
    // The player's own preset is depth 0, so sixteen nested includes pass and the seventeenth
    // fails.
    if (depth > kMaxIncludeDepth) {
        return false;
    }
    for (const u32* word = preset; !EndsPreset(*word); ++word) {
        if (*word >= kIncludeBase) {
            // The count is shared through the recursion, so included rules land where the include
            // word stood. A false result leaves a partly filled list that must not be used.
            if (!FlattenPreset(mapper, mapper.GetPresetFromIndex(*word & 0xFFFF), depth + 1, out, most, count)) {
                return false;
            }
        } else if (count < most) {
            out[count++] = *word;
        } else {
            return false;
        }
    }
    return true;
}

// How far a value lies from the centre 0x7FFF: 0 gives 0x7FFF and 0xFFFF gives 0x8000.
u16 Distance(u16 value) { return value > 0x7FFF ? static_cast<u16>(value - 0x7FFF) : static_cast<u16>(0x7FFF - value); }

}  // namespace

cControlMapper::cControlMapper(IRemapper* remapper, const u8* gameInputs, const u32* presets, void* buffer,
                               u8 maxPlayers, u16 maxGameInputs)
    : mRemapper(remapper),
      mGameInputs(gameInputs),
      mPresets(presets),
      mBuffer(static_cast<u8*>(buffer)),
      mMaxNumOfPlayers(maxPlayers),
      mMaxNumOfGameInputs(maxGameInputs) {
    ClearBuffer(true);
    u32 words = 0;
    // The preset walks stop only at a separator or the end word, so the table's length is bounded
    // once here. An end word at index 512 is still accepted.
    while (mPresets != nullptr && mPresets[words] != kEndOfTable) {
        if (++words > kMaxTableWords) {
            OSPanic(__FILE__, __LINE__, "cControlMapper - preset table has no end word within %u words",
                    kMaxTableWords + 1);
        }
    }
}

// Also valid for player == mMaxNumOfPlayers, which gives the first byte after all bit sets;
// PresetOffset relies on that. With 4 players and 20 inputs the values take 160 bytes and each bit
// set 3, so player 1's set starts at 163 and the preset indices at 172.
std::size_t cControlMapper::PresentOffset(u8 player) const {
    return static_cast<std::size_t>(mMaxNumOfPlayers) * mMaxNumOfGameInputs * 2u +
           static_cast<std::size_t>(player) * PresentBytes(mMaxNumOfGameInputs);
}

std::size_t cControlMapper::PresetOffset() const { return PresentOffset(mMaxNumOfPlayers); }

void cControlMapper::ClearBuffer(bool all) {
    const std::size_t size = BufferSize(mMaxNumOfPlayers, mMaxNumOfGameInputs);
    // The preset indices are the last bytes of the buffer, one per player, so a shorter fill
    // leaves them alone.
    std::memset(mBuffer, 0, all ? size : size - mMaxNumOfPlayers);
}

u16 cControlMapper::Value(u8 player, u16 gameInput) const {
    if (player >= mMaxNumOfPlayers || gameInput >= mMaxNumOfGameInputs) {
        return 0;
    }
    u16 value;
    // Copied bytewise because the caller's buffer carries no promise of 16-bit alignment.
    std::memcpy(&value, mBuffer + (static_cast<std::size_t>(player) * mMaxNumOfGameInputs + gameInput) * 2u,
                sizeof(value));
    return value;
}

// Tells an input that some control maps to from one that merely reads 0: the bit is set even while
// the control is at rest.
bool cControlMapper::Present(u8 player, u16 gameInput) const {
    if (player >= mMaxNumOfPlayers || gameInput >= mMaxNumOfGameInputs) {
        return false;
    }
    const u8* bits = mBuffer + PresentOffset(player);
    return (bits[gameInput / 8] & (1u << (gameInput % 8))) != 0;
}

u8 cControlMapper::GetPresetIndex(u8 player) const {
    return player < mMaxNumOfPlayers ? mBuffer[PresetOffset() + player] : 0;
}

void cControlMapper::SetPresetIndex(u8 player, u8 preset) {
    if (player < mMaxNumOfPlayers) {
        mBuffer[PresetOffset() + player] = preset;
    }
}

u32 cControlMapper::GetPresetCount() const {
    // The last preset is closed by the end word, which the loop does not count, so two separators
    // mean three presets.
    u32 count = 1;
    for (const u32* word = mPresets; *word != kEndOfTable; ++word) {
        if (EndsPreset(*word)) {
            ++count;
        }
    }
    return count;
}

const u32* cControlMapper::GetPresetFromIndex(u32 preset) const {
    if (mPresets == nullptr) {
        return nullptr;
    }
    // An index past the last preset selects the words after the last separator.
    const u32* start = mPresets;
    const u32* word = mPresets;
    for (u32 seen = 0; seen < preset; ++seen) {
        while (!EndsPreset(*word)) {
            ++word;
        }
        if (*word == kEndOfTable) {
            break;
        }
        // When the end word follows this separator directly, start rests on the end word, which
        // reads as an empty preset.
        start = ++word;
    }
    return start;
}

void cControlMapper::Update() {
    // Cleared before the remapper is consulted, so a player whose device has gone reads 0 and not
    // present.
    ClearBuffer(false);
    if (mRemapper == nullptr) {
        return;
    }
    u8 players = mRemapper->PlayerCount();
    if (players > mMaxNumOfPlayers) {
        players = mMaxNumOfPlayers;
    }
    for (u8 player = 0; player < players; ++player) {
        if (mRemapper->PlayerDeviceType(player) == 0) {
            continue;
        }
        UpdatePlayer(player, mRemapper->PlayerDeviceDesc(player), mRemapper->PlayerDeviceDescCount(player),
                     mRemapper->PlayerDeviceData(player));
    }
}

// Merges into whatever the buffer holds; without a ClearBuffer before it, values of an earlier
// call still compete with the new ones.
void cControlMapper::UpdatePlayer(u8 player, const u32* descs, u32 count, const u8* data) {
    if (player >= mMaxNumOfPlayers) {
        return;
    }
    const u32* preset = GetPresetFromIndex(GetPresetIndex(player));
    if (preset == nullptr || descs == nullptr || data == nullptr) {
        return;
    }
    // The preset walked once for every item rather than once for each (each include found again from the
    // table's start); a preset whose includes loop keeps the walk per item, which says so for each.
    constexpr u32 kMostRules = 1024;
    u32 rules[kMostRules];
    u32 ruleCount = 0;
    // Also false when more than 1024 rules result, which repeated includes can cause in a short
    // table. The walk per item then applies the rules in the same order.
    const bool flat = FlattenPreset(*this, preset, 0, rules, kMostRules, ruleCount);
    u32 position = 0;
    u8 mask = 1;
    for (u32 item = 0; item < count; ++item) {
        const u32 type = Type(descs[item]);
        const bool byteItem = type == kUnsigned16 || type == kSigned16 || type == kUnsigned8 || type == kSigned8 ||
                              type == kAnalog8;
        // A mask other than 1 means bit items have used part of the current byte. After three bits
        // the mask is 8, so a following 8-bit item skips to the next byte.
        if (byteItem && mask != 1) {
            ++position;
            mask = 1;
        }
        if (flat) {
            const s16 control = Control(descs[item]);
            for (u32 r = 0; r < ruleCount; ++r) {
                // Both sides are signed 16-bit, so identifiers above 0x7FFF still compare equal.
                // The loop goes on after a match because one control may drive several inputs.
                if (static_cast<s16>(rules[r] >> 16) == control) {
                    UpdateOneMapping(player, descs, count, item, data + position, mask, static_cast<u16>(rules[r] & 0x7FFF),
                                     (rules[r] & 0x8000) != 0);
                }
            }
        } else {
            UpdateControlItemPreset(preset, player, descs, count, item, data + position, mask, 0);
        }
        // The position advances for items without a rule too; otherwise every later item would be
        // read from the wrong bytes.
        if (type == kUnsigned16 || type == kSigned16) {
            position += 2;
        } else if (type == kUnsigned8 || type == kSigned8 || type == kAnalog8) {
            position += 1;
        } else if (type == kBit) {
            // The eighth bit completes the byte, so the mask returns to 1 and a byte item that
            // follows needs no further skip.
            if (mask == 128) {
                ++position;
                mask = 1;
            } else {
                mask = static_cast<u8>(mask << 1);
            }
        }
    }
}

void cControlMapper::UpdateControlItemPreset(const u32* preset, u8 player, const u32* descs, u32 count, u32 item,
                                             const u8* data, u8 mask, u32 depth) {
    if (depth > kMaxIncludeDepth) {
        PlatformTrace("cControlMapper::UpdateControlItemPreset - WARNING presets include each other in a loop\n");
        // Ends this branch only; the callers carry on with the words after their include.
        return;
    }
    const s16 control = Control(descs[item]);
    for (const u32* word = preset; !EndsPreset(*word); ++word) {
        if (*word >= kIncludeBase) {
            UpdateControlItemPreset(GetPresetFromIndex(*word & 0xFFFF), player, descs, count, item, data, mask,
                                    depth + 1);
        } else if (static_cast<s16>(*word >> 16) == control) {
            UpdateOneMapping(player, descs, count, item, data, mask, static_cast<u16>(*word & 0x7FFF),
                             (*word & 0x8000) != 0);
        }
    }
}

void cControlMapper::UpdateOneMapping(u8 player, const u32* descs, u32 count, u32 item, const u8* data, u8 mask,
                                      u16 gameInput, bool invert) {
    if (gameInput >= mMaxNumOfGameInputs) {
        return;
    }
    const u32 desc = descs[item];
    const u32 type = Type(desc);
    u8* present = mBuffer + PresentOffset(player);
    const u8 presentBit = static_cast<u8>(1u << (gameInput % 8));
    // Taken before the bit is set, as it decides whether the slot holds an earlier reading. A
    // merely cleared slot has distance 0x7FFF from the centre and would beat most stick positions.
    const bool wasPresent = (present[gameInput / 8] & presentBit) != 0;
    present[gameInput / 8] |= presentBit;

    // A control that exists both as a bit and as an analog byte drives the input through one of them.
    const bool bitDrives = (mGameInputs[gameInput] & 1) != 0;
    // The flag matters only when the table holds both forms of the control; a form without its
    // twin drives the input whatever the flag says.
    if (type == kAnalog8 && bitDrives && TableHasItem(descs, count, kBit, Control(desc))) {
        return;
    }
    if (type == kBit && !bitDrives && TableHasItem(descs, count, kAnalog8, Control(desc))) {
        return;
    }

    u8* slot = mBuffer + (static_cast<std::size_t>(player) * mMaxNumOfGameInputs + gameInput) * 2u;
    if (type == kBit) {
        // A released button writes nothing, so a value another control gave the same input stays.
        if ((data[0] & mask) != 0) {
            const u16 full = 0xFFFF;
            std::memcpy(slot, &full, sizeof(full));
        }
        return;
    }

    u16 value;
    switch (type) {
        case kUnsigned16:
            value = static_cast<u16>((data[0] << 8) | data[1]);
            break;
        case kSigned16:
            // Shifts the signed range up to start at 0: -32768 becomes 0, 0 becomes 0x8000 and
            // 32767 becomes 0xFFFF.
            value = static_cast<u16>(((data[0] << 8) | data[1]) + 0x8000);
            break;
        case kUnsigned8:
        case kAnalog8:
            // Times 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF reaches
            // the full 0xFFFF.
            value = static_cast<u16>(data[0] * 257);
            break;
        case kSigned8: {
            // -128 reads as -127, so a stick pushed fully negative stays negative.
            s32 b = static_cast<s8>(data[0]);
            if (b < -127) {
                b = -127;
            }
            // The range -127 to 127 becomes 0 to 0xFE00, with rest at 0x7F00.
            value = static_cast<u16>(((b + 127) % 256) * 256);
            break;
        }
        default:
            return;
    }
    if (type != kAnalog8) {
        // The descriptor's and the rule's inversion are independent and cancel out: 0x1000 becomes
        // 0xEFFF and then 0x1000 again.
        if ((desc & kInverted) != 0) {
            value = static_cast<u16>(0xFFFF - value);
        }
        if (invert) {
            value = static_cast<u16>(0xFFFF - value);
        }
    }
    if (wasPresent) {
        u16 earlier;
        std::memcpy(&earlier, slot, sizeof(earlier));
        if ((desc & kCentred) != 0) {
            // The reading further from the centre wins: an earlier 0x2000 (distance 0x5FFF) stays
            // against a new 0x9000 (distance 0x1001).
            if (Distance(earlier) > Distance(value)) {
                value = earlier;
            }
        } else if (earlier > value) {
            value = earlier;
        }
    }
    std::memcpy(slot, &value, sizeof(value));
}
