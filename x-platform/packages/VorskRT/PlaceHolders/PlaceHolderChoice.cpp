/*
 * Decides which sound of an event, and which sample of that sound, a placeholder plays next.
 * ChooseSound loads the event's table into the manager and the rule methods work on it, so they
 * may run only afterwards. A rule's pick goes through Choose, which stores the sound in the
 * placeholder's properties and marks it; ChooseSample reads it from there and so has to come
 * second. Sound marks go through the owner's virtual flag methods, which lets a child share its
 * parent's cycle, while sample marks sit in the sound manager's records.
 */
#include <algorithm>

#include "Engine/MapStreamer.h"
#include "PlaceHolders/PlaceHolder.h"

namespace audio::VorskRT {

// [SECTION] Marks of the shared records (the single kind)

bool PlaceHolder::IsEventFlagSet(u32 flag) {
    return mProperties.mpEventData != nullptr && (mProperties.mpEventData->mFlags & flag) != 0;
}

void PlaceHolder::SetEventFlag(u32 flag) {
    if (mProperties.mpEventData != nullptr) {
        // The cast back to 16 bits keeps only flags up to 0x8000.
        mProperties.mpEventData->mFlags = static_cast<u16>(mProperties.mpEventData->mFlags | flag);
    }
}

bool PlaceHolder::IsSoundFlagSet(s8, CSoundData* sound, u32 flag) { return sound != nullptr && (sound->mFlags & flag) != 0; }

void PlaceHolder::SetSoundFlag(s8, CSoundData* sound, u32 flag) {
    if (sound != nullptr) sound->mFlags = static_cast<u16>(sound->mFlags | flag);
}

void PlaceHolder::RemoveSoundFlag(s8, CSoundData* sound, u32 flag) {
    if (sound != nullptr) sound->mFlags = static_cast<u16>(sound->mFlags & ~flag);
}

// [SECTION] Sound choice

PlaceHolderSoundManager::PlaceHolderSoundManager() {
    // Stops one short of the end, so the tenth item keeps its null link and closes the list.
    for (u32 i = 0; i + 1 < kMaxSoundsPerEvent; ++i) mItems[i].mpNext = &mItems[i + 1];
    mItemList = &mItems[0];
}

namespace {
// Of four sounds, position 0 is number 3 and position 3 is number 0.
s8 Number(u32 sounds, u32 position) { return static_cast<s8>(static_cast<s32>(sounds) - 1 - static_cast<s32>(position)); }
// A sound without data adds nothing to the running sum, but can still be taken as a fallback.
u32 Weight(const CSoundData& sound) {
    const CSoundDataData* data = sound.Data();
    return data != nullptr ? static_cast<u32>(data->mWeight) : 0;
}
}  // namespace

s32 PlaceHolderSoundManager::ChooseSound(PlaceHolder& placeholder) {
    mpEventData = placeholder.mProperties.mpEventData;
    mpCatContainer = placeholder.mProperties.mpCatContainer;
    if (mpEventData == nullptr || mpCatContainer == nullptr) return -1;
    mSounds = mpEventData->mNumberOfSounds;
    if (mSounds == 0) return -1;
    // Category data carries no block header in this system: the event's own table.
    mpSounds = mpEventData->Sounds();
    if (mpSounds == nullptr) return -1;
    // A lone sound is taken without asking for start or stop sounds and without any marking; its
    // number is 1 - 1 - 0 = 0.
    if (mSounds == 1) {
        placeholder.mProperties.mpSoundData = &mpSounds[0];
        return 0;
    }
    const s32 startOrStop = placeholder.Owner().ChooseStartOrStopSound(mpSounds, &placeholder);
    if (startOrStop != -1) return startOrStop;
    // Shuffle wins when both flags are set; with neither, the choice is a plain weighted draw.
    if (mpEventData->mFlags & kEventShuffle) return ChooseSoundShufflePick(placeholder);
    if (mpEventData->mFlags & kEventTopToBottom) return ChooseSoundTopToBottom(placeholder);
    return ChooseSoundRandomPick(placeholder);
}

s32 PlaceHolderSoundManager::Choose(PlaceHolder& placeholder, u32 position, bool incIfSame, bool flagWithCycle) {
    const s8 number = Number(mSounds, position);
    CSoundData* sound = &mpSounds[position];
    if (incIfSame) {
        IncSoundIfSameAsLast(sound, position, placeholder.mProperties);
        // Moving on must not land on a start or stop sound, which the rules never choose: the stop
        // sound would end a sequence in its middle.
        PlaceHolder& owner = placeholder.Owner();
        // The count bounds the walk to one round of the table, and it exceeds 1 only if a sound
        // was skipped. Example: of four sounds the last played was position 2 and it is drawn
        // again, so the pick moves to 3; if that is the stop sound it goes on to 0, and 0 must
        // replace the 3 already stored as last played.
        u32 moved = 0;
        while (moved++ < mSounds && owner.IsStartOrStopSound(Number(mSounds, position))) {
            position = (position + 1) % mSounds;
            sound = &mpSounds[position];
        }
        if (moved > 1 && placeholder.mProperties.mpEventData != nullptr) placeholder.mProperties.mpEventData->mLastSoundPlayedIdx = position;
    }
    placeholder.mProperties.mpSoundData = sound;
    // Top to bottom passes false because it clears old marks itself when a new round begins; the
    // other rules let the marking that fills a cycle reset it at once.
    if (flagWithCycle) {
        FlagSoundAsPlayed(number, sound, placeholder);
    } else {
        placeholder.Owner().SetSoundFlag(number, sound, kSoundPlayed);
    }
    return number;
}

// Adds up the weights until the sum reaches the 16-bit draw. With weights 20000, 20000 and 25535 a
// draw of 30000 passes the first sound (20000) and takes the second (40000). The marks are set but
// not consulted here; they only tell when a cycle is complete.
s32 PlaceHolderSoundManager::ChooseSoundRandomPick(PlaceHolder& placeholder) {
    PlaceHolder& owner = placeholder.Owner();
    const u32 r = mRandom.Draw();
    u32 sum = 0;
    s32 first = -1;
    for (u32 position = 0; position < mSounds; ++position) {
        if (owner.IsStartOrStopSound(Number(mSounds, position))) continue;
        if (first < 0) first = static_cast<s32>(position);
        sum += Weight(mpSounds[position]);
        if (sum >= r) return Choose(placeholder, position, true, true);
    }
    // Reached when the weights add up to less than the draw, or when there are only start and stop
    // sounds, which gives -1.
    return first < 0 ? -1 : Choose(placeholder, static_cast<u32>(first), false, true);
}

s32 PlaceHolderSoundManager::ChooseSoundShufflePick(PlaceHolder& placeholder) {
    PlaceHolder& owner = placeholder.Owner();
    const u32 r = mRandom.Draw();
    u32 sum = 0;
    s32 first = -1, firstUnmarked = -1;
    for (u32 position = 0; position < mSounds; ++position) {
        const s8 number = Number(mSounds, position);
        if (owner.IsStartOrStopSound(number)) continue;
        if (first < 0) first = static_cast<s32>(position);
        // The weight is added before the mark is checked, so a played sound's share passes to the
        // next unplayed one. With weights 20000, 20000 and 25535 and the first already played, a
        // draw of 5000 takes the second.
        sum += Weight(mpSounds[position]);
        if (owner.IsSoundFlagSet(number, &mpSounds[position], kSoundPlayed)) continue;
        if (firstUnmarked < 0) firstUnmarked = static_cast<s32>(position);
        if (sum >= r) return Choose(placeholder, position, true, true);
    }
    // Needed when the draw falls in the share of played sounds at the table's end, with no
    // unplayed one after them.
    if (firstUnmarked >= 0) return Choose(placeholder, static_cast<u32>(firstUnmarked), true, true);
    return first < 0 ? -1 : Choose(placeholder, static_cast<u32>(first), false, true);
}

s32 PlaceHolderSoundManager::ChooseSoundTopToBottom(PlaceHolder& placeholder) {
    PlaceHolder& owner = placeholder.Owner();
    s32 first = -1;
    for (u32 position = 0; position < mSounds; ++position) {
        const s8 number = Number(mSounds, position);
        if (owner.IsStartOrStopSound(number)) continue;
        if (first < 0) first = static_cast<s32>(position);
        if (!owner.IsSoundFlagSet(number, &mpSounds[position], kSoundPlayed)) return Choose(placeholder, position, false, false);
    }
    if (first < 0) return -1;
    // A finished round is noticed only by the call after it: with three ordinary sounds, the
    // fourth call finds them all marked, clears them and starts again from the first.
    for (u32 position = 0; position < mSounds; ++position) {
        owner.RemoveSoundFlag(Number(mSounds, position), &mpSounds[position], kSoundPlayed);
    }
    const s32 number = Choose(placeholder, static_cast<u32>(first), false, false);
    // If only one sound can be chosen, marking it fills the cycle again, so the marks are reset
    // here; with more, an unmarked one ends the check.
    CheckIfCycleComplete(placeholder);
    return number;
}

void PlaceHolderSoundManager::IncSoundIfSameAsLast(CSoundData*& sound, u32& position, PlaceHolderProperties& properties) {
    CEventData* event = properties.mpEventData;
    if (event == nullptr) return;
    const u32 sounds = event->mNumberOfSounds;
    // The last position is kept in the event record, so the comparison spans all placeholders of
    // the event. With four sounds, a repeat of position 3 wraps to 0.
    if (sounds > 1 && position == event->mLastSoundPlayedIdx) {
        position = (position + 1) % sounds;
        sound = &event->Sounds()[position];
    }
    event->mLastSoundPlayedIdx = position;
}

void PlaceHolderSoundManager::FlagSoundAsPlayed(s32 number, CSoundData* sound, PlaceHolder& placeholder) {
    placeholder.Owner().SetSoundFlag(static_cast<s8>(number), sound, kSoundPlayed);
    CheckIfCycleComplete(placeholder);
}

// Start and stop sounds are left out because the rules never mark them; counting them would keep
// the cycle from ever completing.
void PlaceHolderSoundManager::CheckIfCycleComplete(PlaceHolder& placeholder) {
    PlaceHolder& owner = placeholder.Owner();
    for (u32 position = 0; position < mSounds; ++position) {
        const s8 number = Number(mSounds, position);
        if (!owner.IsStartOrStopSound(number) && !owner.IsSoundFlagSet(number, &mpSounds[position], kSoundPlayed)) return;
    }
    CycleReset(placeholder);
}

// The sound just played loses its mark as well and can be drawn again at once, which is why the
// weighted rules also compare with the last position.
void PlaceHolderSoundManager::CycleReset(PlaceHolder& placeholder) {
    PlaceHolder& owner = placeholder.Owner();
    owner.SetEventFlag(kEventCycleRestarted);
    for (u32 position = 0; position < mSounds; ++position) {
        owner.RemoveSoundFlag(Number(mSounds, position), &mpSounds[position], kSoundPlayed);
    }
}

// [SECTION] Sample choice

CSampleData* PlaceHolderSamplePicker::ChooseSample(s32 number, PlaceHolderProperties& properties,
                                                   PlaceHolderSoundManager& soundManager) {
    CSoundData* sound = properties.mpSoundData;
    if (sound == nullptr || properties.mpCatContainer == nullptr) return nullptr;
    CSampleData* samples = sound->Samples();
    if (samples == nullptr) return nullptr;
    const u32 count = sound->mNumberOfSamples;
    if (count == 0) return nullptr;
    if (count == 1) return &samples[0];
    // Marks exist for ten sounds of ten samples: others are beyond what category data foresees.
    if (number < 0 || number >= static_cast<s32>(kMaxSoundsPerEvent)) return &samples[0];
    SoundInfo& info = soundManager.mSoundInfo[number];
    // Samples past the tenth have no mark and are never chosen: of twelve, only the first ten take
    // part.
    const u32 marked = std::min(count, kMaxSamplesPerSound);
    CSampleData* found = ChooseSampleShufflePick(samples, marked, info);
    if (found == nullptr) return nullptr;
    u32 position = static_cast<u32>(found - samples);
    // During the first cycle the marks alone prevent a repeat; the last index is compared and
    // stored only once the cycle has restarted.
    if (info.mFlags & kSoundInfoSampleCycleRestarted) IncSampleIfSameAsLast(position, marked, properties);
    FlagSampleAsPlayed(info, position, marked);
    return &samples[position];
}

CSampleData* PlaceHolderSamplePicker::ChooseSampleShufflePick(CSampleData* samples, u32 count, SoundInfo& info) {
    // The weights are compared one by one, not summed: category data gives rising weights.
    const u32 r = mRandom.Draw();
    // With weights 20000, 40000 and 65535 a draw of 30000 takes the second sample, or the third if
    // the second is marked. If no unmarked weight reaches the draw, the second loop ignores
    // weights.
    for (u32 i = 0; i < count; ++i) {
        if (!(info.mSampleFlags[i] & 0x1) && samples[i].mWeight >= r) return &samples[i];
    }
    for (u32 i = 0; i < count; ++i) {
        if (!(info.mSampleFlags[i] & 0x1)) return &samples[i];
    }
    return nullptr;
}

void PlaceHolderSamplePicker::IncSampleIfSameAsLast(u32& position, u32 count, PlaceHolderProperties& properties) {
    // The signed comparison lets the initial -1 match no position. With five samples, a repeat of
    // position 4 wraps to 0.
    if (count >= 2 && static_cast<s32>(position) == properties.mLastSampleIndex) position = (position + 1) % count;
    properties.mLastSampleIndex = static_cast<s8>(position);
}

void PlaceHolderSamplePicker::FlagSampleAsPlayed(SoundInfo& info, u32 position, u32 count) {
    info.mSampleFlags[position] |= 0x1;
    // Clearing as soon as the last mark is set leaves the next pick an unmarked sample to find.
    if (CheckCycleComplete(info, count)) CycleReset(info, count);
}

bool PlaceHolderSamplePicker::CheckCycleComplete(const SoundInfo& info, u32 count) const {
    for (u32 i = 0; i < count; ++i) {
        if (!(info.mSampleFlags[i] & 0x1)) return false;
    }
    return true;
}

void PlaceHolderSamplePicker::CycleReset(SoundInfo& info, u32 count) {
    info.mFlags |= kSoundInfoSampleCycleRestarted;
    for (u32 i = 0; i < count; ++i) info.mSampleFlags[i] &= static_cast<u8>(~0x1);
}

}  // namespace audio::VorskRT
