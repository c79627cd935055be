/*
 * Holds the live faders and reads the mixer data that describes them. Mixer::Load checks a block
 * of big-endian chunks, keeps pointing into it, and has the MixerHandler make a MixerImpl for the
 * faders in its tree; emitters then get a fader from FindFader and its gain from GetValue.
 * Snapshots travel from the handler to the mixer control, and the preset methods of Mixer come
 * back to the handler fader by fader. Fades are timed from the clock that OnUpdate stores, so it
 * has to run regularly.
 */
#include "services/Mixer.h"

#include <cstring>

#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"

namespace audio {

bool MixerHandler::mMuteMixer = false;

f32 MixerImpl::GetValue() const {
    if (mSoloMute || mMute || MixerHandler::mMuteMixer) return 0.0f;
    // Gains multiply up the tree: 0.5 under a parent at 0.8 gives 0.4, and a muted ancestor gives
    // 0. mPosition is untouched by a mute, so the level is back as soon as the mute ends.
    return mpParent != nullptr ? mPosition * mpParent->GetValue() : mPosition;
}

void MixerImpl::SetPosition(f32 position) {
    mPosition = position;
    // The end moves too; otherwise the next Update would see an unfinished fade and pull the fader
    // away.
    mEnd = position;
}

void MixerImpl::Update(u32 now) {
    if (mPosition == mEnd) return;
    const f32 span = static_cast<f32>(mEndTime) - static_cast<f32>(mStartTime);
    // A fade whose times read as one float (or run backwards) has nowhere to go but its end.
    if (now >= mEndTime || span <= 0.0f) {
        mPosition = mEnd;
        return;
    }
    // Linear between the two ends: from 1.0 at time 1000 to 0.0 at 3000, time 1500 gives 1.0 - 1.0
    // * 500 / 2000 = 0.75.
    mPosition = mStart + (mEnd - mStart) * (static_cast<f32>(now) - static_cast<f32>(mStartTime)) / span;
}

void MixerImpl::SetSoloMuteState(bool state) {
    mSoloMute = state;
    if (state) return;
    // A fader is heard only if its parents are, since GetValue gives 0 under a muted one, so the
    // way up is opened as well. Setting the mute touches this fader alone.
    for (IMixerBus* bus = mpParent; bus != nullptr && bus->GetTypeId() == kTypeId;) {
        auto* parent = static_cast<MixerImpl*>(bus);
        parent->mSoloMute = false;
        bus = parent->mpParent;
    }
}

void MixerImpl::StartFade(f32 to, u32 now, s32 time) {
    mStartTime = now;
    mEndTime = now + static_cast<u32>(time);
    // Starting from the present position lets a new fade take over a running one without a jump.
    // With a time of 0 the next Update goes straight to the end.
    mStart = mPosition;
    mEnd = to;
}

MixerHandler::~MixerHandler() { Deinit(); }

bool MixerHandler::Init(AudioServicesHandler* services) {
    if (services == nullptr) return false;
    mpAudioServicesHandler = services;
    if (IMixerControl* control = Control()) control->SetHandler(this);
    return true;
}

void MixerHandler::Deinit() {
    if (mpAudioServicesHandler == nullptr) return;
    RemoveAll();
    if (IMixerControl* control = Control()) control->SetHandler(nullptr);
    mpAudioServicesHandler = nullptr;
}

bool MixerHandler::Load(const void* data, u32 size) {
    Morwel::audio::Mixer* mixer = mpAudioServicesHandler != nullptr ? mpAudioServicesHandler->GetMixer() : nullptr;
    return mixer != nullptr && mixer->Load(data, static_cast<s32>(size));
}

void MixerHandler::Unload() {
    if (Morwel::audio::Mixer* mixer = mpAudioServicesHandler != nullptr ? mpAudioServicesHandler->GetMixer() : nullptr) mixer->Unload();
}

bool MixerHandler::UsesData(const void* data) const {
    const Morwel::audio::Mixer* mixer = mpAudioServicesHandler != nullptr ? mpAudioServicesHandler->GetMixer() : nullptr;
    return mixer != nullptr && mixer->UsesData(data);
}

IMixerControl* MixerHandler::Control() const {
    return mpAudioServicesHandler != nullptr ? mpAudioServicesHandler->GetMixerControl() : nullptr;
}

void MixerHandler::RemoveAll() {
    if (mpAudioServicesHandler == nullptr) return;
    MixerBusList& buses = mpAudioServicesHandler->MixerBuses();
    for (IMixerBus* bus = buses.First(); bus != nullptr;) {
        IMixerBus* next = bus->mpNext;
        if (bus->GetTypeId() == MixerImpl::kTypeId) {
            // Emitters let go of the bus first, so none is left with the tag of a destroyed fader.
            for (Emitter* emitter = mpAudioServicesHandler->Emitters().First(); emitter != nullptr; emitter = emitter->mpNext) {
                if (emitter->GetMixerBusId() == bus->GetTagId()) emitter->DetachMixerBus();
            }
            buses.Unlink(bus);
            mPool.Destroy(static_cast<MixerImpl*>(bus));
        }
        bus = next;
    }
}

void MixerHandler::AddFader(s32 hash, s32 parentHash, f32 value, bool muted) {
    if (mpAudioServicesHandler == nullptr) return;
    MixerImpl* fader = mPool.Create(hash);
    if (fader == nullptr) return;
    fader->SetPosition(value);
    fader->mMute = muted;
    MixerBusList& buses = mpAudioServicesHandler->MixerBuses();
    if (parentHash != 0) {
        // The parent has to be in the list already; if it is not, the fader stands as a root. The
        // search comes before PushFront, so a fader cannot become its own parent.
        for (IMixerBus* bus = buses.First(); bus != nullptr; bus = bus->mpNext) {
            if (bus->GetTagId() == parentHash) {
                fader->mpParent = bus;
                break;
            }
        }
    }
    buses.PushFront(fader);
}

MixerImpl* MixerHandler::GetFader(s32 hash) const {
    if (mpAudioServicesHandler == nullptr) return nullptr;
    for (IMixerBus* bus = mpAudioServicesHandler->MixerBuses().First(); bus != nullptr; bus = bus->mpNext) {
        // The first bus with the tag decides, even when it is of another type and the answer is
        // null. As AddFader pushes to the front, the latest of two equal hashes is found.
        if (bus->GetTagId() == hash) return bus->GetTypeId() == MixerImpl::kTypeId ? static_cast<MixerImpl*>(bus) : nullptr;
    }
    return nullptr;
}

void MixerHandler::SetFader(s32 hash, f32 value, s32 time) {
    MixerImpl* fader = GetFader(hash);
    if (fader == nullptr) return;
    // A held fader keeps its fade; the release goes to the new value.
    if (fader->mHoldPoint == MixerImpl::kNotHeld) {
        fader->StartFade(value, mCurrentTime, time);
    } else {
        fader->mHoldPoint = value;
    }
}

void MixerHandler::HoldFader(s32 hash, f32 value, s32 time) {
    SetFader(hash, value, time);
    // For a fader not yet held, SetFader has just put the old position in mStart: one at 0.8 held
    // down to 0.2 remembers 0.8 for the release. For one already held, SetFader starts no fade and
    // writes the value to mHoldPoint, which this line puts back to mStart, so a repeated hold
    // starts nothing new.
    if (MixerImpl* fader = GetFader(hash)) fader->mHoldPoint = fader->mStart;
}

void MixerHandler::ReleaseFader(s32 hash, s32 time) {
    MixerImpl* fader = GetFader(hash);
    if (fader == nullptr || fader->mHoldPoint == MixerImpl::kNotHeld) return;
    const f32 to = fader->mHoldPoint;
    fader->mHoldPoint = MixerImpl::kNotHeld;
    fader->StartFade(to, mCurrentTime, time);
}

void MixerHandler::Mutefader(s32 hash, bool mute) {
    if (MixerImpl* fader = GetFader(hash)) fader->mMute = mute;
}

void MixerHandler::SetAllBusesSoloMuteState(bool state) {
    if (mpAudioServicesHandler == nullptr) return;
    for (IMixerBus* bus = mpAudioServicesHandler->MixerBuses().First(); bus != nullptr; bus = bus->mpNext) {
        if (bus->GetTypeId() == MixerImpl::kTypeId) static_cast<MixerImpl*>(bus)->mSoloMute = state;
    }
}

void MixerHandler::SetMixerSoloState(bool on) {
    if (on == mSolo) return;
    mSolo = on;
    SetAllBusesSoloMuteState(on);
}

void MixerHandler::SoloFader(s32 hash) {
    if (static_cast<u32>(hash) == MakeAudioHash("off")) SetMixerSoloState(false);
    MixerImpl* fader = GetFader(hash);
    if (fader == nullptr) return;
    if (mSolo) {
        // With solo on, a call toggles its fader: after A, calling B lets both be heard, and
        // calling A again mutes A alone. Solo mode itself stays on until SetMixerSoloState(false).
        fader->SetSoloMuteState(!fader->mSoloMute);
    } else {
        // All are muted first, then this one and its parents are opened; the other order would
        // mute it again.
        SetMixerSoloState(true);
        fader->SetSoloMuteState(false);
    }
}

void MixerHandler::SetSnapshot(u32 hash, s32 time) {
    IMixerControl* control = Control();
    if (control == nullptr) return;
    mCurrentSnapshot = hash;
    control->ApplyPreset(hash, time);
}

void MixerHandler::HoldSnapshot(u32 hash, s32 time) {
    IMixerControl* control = Control();
    if (control == nullptr) return;
    mPreviousSnapshot = mCurrentSnapshot;
    mCurrentSnapshot = hash;
    control->HoldPreset(hash, time);
}

void MixerHandler::ReleaseSnapshot(u32 hash, s32 time) {
    IMixerControl* control = Control();
    if (control == nullptr) return;
    mCurrentSnapshot = mPreviousSnapshot;
    control->ReleasePreset(hash, time);
}

void MixerHandler::HoldReleaseSnapshot(s32 hash, s32 fadeIn, s32 hold, s32 fadeOut) {
    IMixerControl* control = Control();
    if (control == nullptr) return;
    mPreviousSnapshot = mCurrentSnapshot;
    mCurrentSnapshot = static_cast<u32>(hash);
    if (mHeldSnapshot.mName != 0) return;
    mHeldSnapshot.mName = static_cast<u32>(hash);
    // Called at time 10000 with a fade-in of 500 and a hold of 2000, this is 12500, and the first
    // OnUpdate later than that starts the release.
    mHeldSnapshot.mHoldTime = mCurrentTime + static_cast<u32>(fadeIn) + static_cast<u32>(hold);
    mHeldSnapshot.mReleaseTime = fadeOut;
    control->HoldPreset(static_cast<u32>(hash), fadeIn);
}

void MixerHandler::OnUpdate(u32 now) {
    // The clock is stored before the release, because ReleaseFader starts its fade at
    // mCurrentTime.
    mCurrentTime = now;
    if (mHeldSnapshot.mName == 0 || now <= mHeldSnapshot.mHoldTime) return;
    mCurrentSnapshot = mPreviousSnapshot;
    if (IMixerControl* control = Control()) control->ReleasePreset(mHeldSnapshot.mName, mHeldSnapshot.mReleaseTime);
    mHeldSnapshot = HeldSnapshot{};
}

}  // namespace audio

namespace Morwel::audio {

namespace {

// A chunk's header is its id and then its size, which counts these 8 bytes too.
constexpr u32 kChunkHeader = 8;
// A list's header is an offset from the start of its chunk, then a count.
constexpr u32 kListBytes = 8;
constexpr u32 kNodeBytes = 12;    // FaderTreeNode: hash, children
constexpr u32 kFaderBytes = 12;   // Fader: hash, value, muted, padding
constexpr u32 kBranchBytes = 12;  // Branch: criterion name, leaves
constexpr u32 kLeafBytes = 16;    // Leaf: criterion value, fader hash, branches
constexpr u32 kPresetBytes = 12;  // Preset: hash, faders
constexpr u32 kStringBytes = 8;   // HashString: hash, name offset
// Trees and decision trees are walked at most this deep and this many records in all, so that offsets
// that point back into a tree cannot make a walk endless.
constexpr u32 kMaxDepth = 32;
constexpr u32 kMaxRecords = 8192;

constexpr u32 Code(const char (&c)[5]) { return ::audio::TypeCode(c); }

// Built byte by byte, so neither the host's byte order nor the alignment of the address matters.
u32 Be32(const u8* p) { return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3]; }

// Checks a block of mixer data without trusting any of its numbers.
class Checker {
public:
    explicit Checker(const u8* data) : mpData(data) {}

    // The list whose 8-byte header is at `at` in the chunk [start, end): its records lie inside the
    // chunk, past its header.
    bool ListAt(u32 start, u32 end, u32 at, u32 recordBytes, Mixer::List& list) const {
        if (at < start || at > end || end - at < kListBytes) return false;
        const u32 offset = Be32(mpData + at);
        const s32 count = static_cast<s32>(Be32(mpData + at + 4));
        list = {};
        if (count < 0) return false;
        // An empty list passes whatever its offset says; ListIn ignores the offset of such a list
        // too.
        if (count == 0) return true;
        // 64 bits, as a large count times the record size can exceed 32.
        const u64 bytes = static_cast<u64>(count) * recordBytes;
        // Offsets are tested before they are subtracted. In a chunk of 100 bytes, offset 40 leaves
        // 60, so five 12-byte records fit exactly and six are refused.
        if (offset < kChunkHeader || offset > end - start || bytes > end - start - offset) return false;
        list = {start + offset, static_cast<u32>(count)};
        return true;
    }
    bool Budget(u32 depth) { return depth <= kMaxDepth && ++mRecords <= kMaxRecords; }

    // Expects the 12 bytes of the node itself to be inside the chunk: Load checks that for the
    // root, ListAt for the children.
    bool Node(u32 start, u32 end, u32 node, u32 depth) {
        if (!Budget(depth)) return false;
        Mixer::List children;
        if (!ListAt(start, end, node + 4, kNodeBytes, children)) return false;
        for (u32 i = 0; i < children.count; ++i) {
            if (!Node(start, end, children.first + i * kNodeBytes, depth + 1)) return false;
        }
        return true;
    }
    // Levels alternate: a branch names a criterion, its leaves are the values, and a leaf may hold
    // further branches. Both kinds of record use up the budget; the depth grows once per pair.
    bool Branches(u32 start, u32 end, const Mixer::List& branches, u32 depth) {
        for (u32 b = 0; b < branches.count; ++b) {
            if (!Budget(depth)) return false;
            Mixer::List leaves;
            if (!ListAt(start, end, branches.first + b * kBranchBytes + 4, kLeafBytes, leaves)) return false;
            for (u32 l = 0; l < leaves.count; ++l) {
                if (!Budget(depth)) return false;
                Mixer::List nested;
                if (!ListAt(start, end, leaves.first + l * kLeafBytes + 8, kBranchBytes, nested)) return false;
                if (!Branches(start, end, nested, depth + 1)) return false;
            }
        }
        return true;
    }
    bool Presets(u32 start, u32 end, const Mixer::List& presets) const {
        for (u32 p = 0; p < presets.count; ++p) {
            Mixer::List faders;
            if (!ListAt(start, end, presets.first + p * kPresetBytes + 4, kFaderBytes, faders)) return false;
        }
        return true;
    }
    bool Strings(u32 start, u32 end, const Mixer::List& strings) const {
        for (u32 s = 0; s < strings.count; ++s) {
            const u32 offset = Be32(mpData + strings.first + s * kStringBytes + 4);
            if (offset < kChunkHeader || offset >= end - start) return false;
            // The terminator has to come before the chunk's end, because Hash2String returns the
            // text in place as a C string.
            if (std::memchr(mpData + start + offset, 0, end - start - offset) == nullptr) return false;
        }
        return true;
    }

private:
    const u8* mpData;
    u32 mRecords = 0;
};

}  // namespace

// No range check here: the offsets come from lists and records that Load has checked.
u32 Mixer::Word(u32 at) const { return Be32(mpData + at); }

f32 Mixer::Float(u32 at) const {
    const u32 bits = Word(at);
    f32 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool Mixer::Load(const void* data, s32 size) {
    const auto* bytes = static_cast<const u8*>(data);
    // A size below 8, negative ones included, fails before anything is read, and before the cast
    // of size to unsigned below.
    if (bytes == nullptr || size < static_cast<s32>(kChunkHeader) || Be32(bytes) != kMagic || mpHandler == nullptr) return false;
    const u32 stored = Be32(bytes + 4);
    if (stored < kChunkHeader || stored > static_cast<u32>(size)) return false;

    Checker check(bytes);
    u32 info = 0, tree = 0;
    u32 treeChunk = 0, decisionChunk = 0, presetChunk = 0, stringChunk = 0;
    List faders, decision, presets, strings;
    bool found[5] = {};
    u32 at = kChunkHeader;
    while (at < stored) {
        if (stored - at < kChunkHeader) return false;
        const u32 id = Be32(bytes + at);
        const u32 chunkSize = Be32(bytes + at + 4);
        // The minimum makes the offset advance on every pass; a chunk of size 0 would hold the
        // loop in place.
        if (chunkSize < kChunkHeader || chunkSize > stored - at) return false;
        const u32 end = at + chunkSize;
        const u32 payload = at + kChunkHeader;
        if (id == Code("INFO")) {
            if (chunkSize < kChunkHeader + 16) return false;
            info = payload;
            found[0] = true;
        } else if (id == Code("FTRE")) {
            if (end - payload < kNodeBytes || !check.Node(at, end, payload, 0)) return false;
            tree = payload;
            treeChunk = at;
            found[1] = true;
        } else if (id == Code("FRDS")) {
            if (!check.ListAt(at, end, payload, kFaderBytes, faders)) return false;
            found[2] = true;
        } else if (id == Code("DTRE")) {
            if (!check.ListAt(at, end, payload, kBranchBytes, decision) || !check.Branches(at, end, decision, 0)) return false;
            decisionChunk = at;
            found[3] = true;
        } else if (id == Code("PSET")) {
            if (!check.ListAt(at, end, payload, kPresetBytes, presets) || !check.Presets(at, end, presets)) return false;
            presetChunk = at;
            found[4] = true;
        } else if (id == Code("STRT")) {
            // The string table is optional: found has no place for it, and without it Hash2String
            // returns an empty text.
            if (!check.ListAt(at, end, payload, kStringBytes, strings) || !check.Strings(at, end, strings)) return false;
            stringChunk = at;
        } else {
            return false;
        }
        at = end;
    }
    for (bool f : found) {
        if (!f) return false;
    }

    // The loaded block is replaced only now, after the last check, so a refused one leaves the
    // mixer as it was. Unload has to come before the new fields are set, as it clears them.
    Unload();
    // The block is not copied, so it has to stay in place until Unload.
    mpData = bytes;
    mSize = stored;
    mInfo = info;
    mFaderTree = tree;
    mTreeChunk = treeChunk;
    mFaders = faders;
    mDecisionTree = decision;
    mDecisionChunk = decisionChunk;
    mPresets = presets;
    mPresetChunk = presetChunk;
    mStrings = strings;
    mStringChunk = stringChunk;
    // The root is not a fader of its own: its children have no parent.
    const List children = ListIn(mTreeChunk, mFaderTree + 4);
    for (u32 i = 0; i < children.count; ++i) Announce(children.first + i * kNodeBytes, 0);
    return true;
}

Mixer::List Mixer::ListIn(u32 chunk, u32 at) const {
    const u32 count = Word(at + 4);
    // Offsets in the data count from the chunk, those in a List from the start of the block.
    return count == 0 ? List{} : List{chunk + Word(at), count};
}

void Mixer::Announce(u32 node, s32 parentHash) {
    const s32 hash = static_cast<s32>(Word(node));
    const s32 fader = FindFaderRecord(hash);
    if (fader >= 0) {
        const u32 at = static_cast<u32>(fader);
        // A parent is added before its children, because AddFader looks it up among the buses. A
        // node without a fader record adds none, but its hash still goes down to its children.
        mpHandler->AddFader(hash, parentHash, Float(at + 4), mpData[at + 8] != 0);
    }
    const List children = ListIn(mTreeChunk, node + 4);
    for (u32 i = 0; i < children.count; ++i) Announce(children.first + i * kNodeBytes, hash);
}

void Mixer::Unload() {
    if (mpHandler != nullptr) mpHandler->RemoveAll();
    mpData = nullptr;
    mSize = 0;
    mInfo = mFaderTree = mTreeChunk = mDecisionChunk = mPresetChunk = mStringChunk = 0;
    mFaders = mDecisionTree = mPresets = mStrings = List{};
}

const char* Mixer::Hash2String(s32 hash) const {
    for (u32 i = 0; mpData != nullptr && i < mStrings.count; ++i) {
        const u32 at = mStrings.first + i * kStringBytes;
        if (static_cast<s32>(Word(at)) == hash) return reinterpret_cast<const char*>(mpData + mStringChunk + Word(at + 4));
    }
    return "";
}

s32 Mixer::FindFaderRecord(s32 hash) const {
    for (u32 i = 0; i < mFaders.count; ++i) {
        const u32 at = mFaders.first + i * kFaderBytes;
        if (static_cast<s32>(Word(at)) == hash) return static_cast<s32>(at);
    }
    return -1;
}

s32 Mixer::FindPresetRecord(u32 hash) const {
    for (u32 i = 0; mpData != nullptr && i < mPresets.count; ++i) {
        const u32 at = mPresets.first + i * kPresetBytes;
        if (Word(at) == hash) return static_cast<s32>(at);
    }
    return -1;
}

s32 Mixer::FindFader(const ::audio::MixerCriterion* criteria, u32 count) {
    if (mpData == nullptr) return 0;
    // The answer when no leaf on the way names a fader.
    s32 result = static_cast<s32>(Word(mInfo + 8));
    List branches = mDecisionTree;
    for (u32 c = 0; c < count; ++c) {
        s32 branch = -1;
        for (u32 b = 0; b < branches.count && branch < 0; ++b) {
            const u32 at = branches.first + b * kBranchBytes;
            if (Word(at) == criteria[c].mName) branch = static_cast<s32>(at);
        }
        if (branch < 0) return result;
        const List leaves = ListIn(mDecisionChunk, static_cast<u32>(branch) + 4);
        s32 leaf = -1;
        for (u32 l = 0; l < leaves.count && leaf < 0; ++l) {
            const u32 at = leaves.first + l * kLeafBytes;
            if (static_cast<s32>(Word(at)) == criteria[c].mValue) leaf = static_cast<s32>(at);
        }
        if (leaf < 0) return result;
        const s32 fader = static_cast<s32>(Word(static_cast<u32>(leaf) + 4));
        // A leaf may leave the fader at 0, and the choice from the level above stands. If category
        // 7 names fader 100 and its event leaf names 0, the result is 100; if that leaf names 200,
        // it is 200.
        if (fader != 0) result = fader;
        // The next criterion is looked for just beneath this leaf, so the order of the criteria
        // has to follow the tree.
        branches = ListIn(mDecisionChunk, static_cast<u32>(leaf) + 8);
    }
    return result;
}

void Mixer::ApplyPreset(u32 hash, s32 time) {
    const s32 preset = FindPresetRecord(hash);
    if (preset < 0 || mpHandler == nullptr) return;
    const List faders = ListIn(mPresetChunk, static_cast<u32>(preset) + 4);
    for (u32 i = 0; i < faders.count; ++i) {
        const u32 at = faders.first + i * kFaderBytes;
        mpHandler->SetFader(static_cast<s32>(Word(at)), Float(at + 4), time);
        // The mute applies at once, while the value fades over the given time.
        mpHandler->Mutefader(static_cast<s32>(Word(at)), mpData[at + 8] != 0);
    }
}

void Mixer::HoldPreset(u32 hash, s32 time) {
    const s32 preset = FindPresetRecord(hash);
    if (preset < 0 || mpHandler == nullptr) return;
    const List faders = ListIn(mPresetChunk, static_cast<u32>(preset) + 4);
    for (u32 i = 0; i < faders.count; ++i) {
        const u32 at = faders.first + i * kFaderBytes;
        mpHandler->HoldFader(static_cast<s32>(Word(at)), Float(at + 4), time);
        mpHandler->Mutefader(static_cast<s32>(Word(at)), mpData[at + 8] != 0);
    }
}

void Mixer::ReleasePreset(u32 hash, s32 time) {
    const s32 preset = FindPresetRecord(hash);
    if (preset < 0 || mpHandler == nullptr) return;
    const List faders = ListIn(mPresetChunk, static_cast<u32>(preset) + 4);
    for (u32 i = 0; i < faders.count; ++i) {
        const u32 at = faders.first + i * kFaderBytes;
        // The preset's own value is not used: the fader goes back to its hold point, and one that
        // is not held stays.
        mpHandler->ReleaseFader(static_cast<s32>(Word(at)), time);
        mpHandler->Mutefader(static_cast<s32>(Word(at)), mpData[at + 8] != 0);
    }
}

}  // namespace Morwel::audio
