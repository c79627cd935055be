/*
 * Turns a request for a dialogue element into a list of lines and plays them over the following
 * updates. The manager hands the request to the newest loaded set that has the id; ForcePlay walks
 * the element's tree and appends lines to a sequence, which passes through Prepare, Add and Play
 * before the queue may start it. The queue then picks by priority, and the sequence's Process
 * moves it one status further at a time until Clear frees the slot. The choice rules keep their
 * state (enabled flag, last play time) in the elements, so one request influences the next.
 * Sequences hold raw pointers into a set's block and must be cleared before that set goes away.
 */
#include "babble/Babble2Manager.h"

#include "audio/AudioManager.h"
#include "audio/SpeechPlayer.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Packs four characters with the first in the top byte, so "TRI1" gives 0x54524931 and compares
// directly with m_FourCC. The u8 casts keep a character above 0x7F from sign-extending over the
// other bytes. The array size of 5 counts the terminator, so a literal of another length does not
// compile.
constexpr u32 Tag(const char (&text)[5]) {
    return (static_cast<u32>(static_cast<u8>(text[0])) << 24) | (static_cast<u32>(static_cast<u8>(text[1])) << 16) |
           (static_cast<u32>(static_cast<u8>(text[2])) << 8) | static_cast<u8>(text[3]);
}

s32 Now() { return Babble2ExternalLinkage::GetTimeMs(); }

}  // namespace

// [SECTION] Events

bool Babble2Event::Start() {
    if (m_FourCC == Tag("TRI1") && (m_Flags & 1u) == 0) gGameBabbleInterface.TrinityIsInControl(0);
    return false;
}

// Other event types and events without the mark are left alone and give false. A second call in a
// row therefore also returns false.
bool Babble2Event::Skip() {
    if (m_FourCC != Tag("TRI1") || (m_Flags & 1u) == 0) return false;
    m_Flags = static_cast<u16>(m_Flags & ~1u);
    return true;
}

bool Babble2Event::Stop() { return Skip(); }

// [SECTION] Element choice

bool Babble2Element::Playable(const Babble2BabblePatch* patches) const {
    // The enabled flag outranks the timing: a disabled element stays unplayable however long ago
    // it was played.
    if (!IsEnabled()) return false;
    const u32 reset = GetBabblePatch(patches).m_ResetTime;
    const s32 last = m_LastPlayedTime;
    // A last play time of 0 or less counts as not played yet. With a reset time of 50 and a last
    // play at 10000 ms, the element is playable again from 15000 ms on. The sum is done in 64 bits
    // because a late clock value plus the wait could overflow s32.
    return reset == 0 || last <= 0 || static_cast<s64>(Now()) >= static_cast<s64>(last) + static_cast<s64>(reset) * 100;
}

void Babble2Element::Play(Babble2Sequence* sequence, const Babble2BabblePatch* patches) {
    if (Playable(patches)) ForcePlay(sequence, patches);
}

// Skips the Playable test for this element, which the callers here have already made, but applies
// it to the children. Recurses through PlayChild, so the depth of the tree bounds the stack used.
void Babble2Element::ForcePlay(Babble2Sequence* sequence, const Babble2BabblePatch* patches) {
    if (HasFlag(kDisableSelfOnPlay)) SetFlag(kEnabled, false);
    // Stamped when the line is chosen, not when it is heard, so a second request made while the
    // line is still queued already sees the reset time running. StartElement stamps it again when
    // the line really starts.
    m_LastPlayedTime = Now();
    // One such element anywhere on the chosen path sets the override for the whole sequence; it
    // lasts until the next Prepare or Clear.
    if (GetBabblePatch(patches).m_Priority > 79) sequence->SetSubtitleOverride(true);
    // Plain ELEMENT nodes just group children and add no line. Any other type goes in before its
    // children, so a parent's line is heard first.
    if (GetType() != ELEMENT) sequence->Add(this);
    if (m_NChildren == 0) return;
    switch (GetPlayType()) {
        // Weighted draw in two passes. The first marks the playable children and sums their
        // weights; the second walks the marked ones, taking each weight off r until r falls inside
        // one. With weights 10, 30 and 60 and r = 35, the first child leaves r = 25, which is
        // below 30, so the second is chosen. The mark makes both passes use the same children,
        // even if the clock makes another one playable in between.
        case SINGLERANDOM: {
            u32 sum = 0;
            for (u32 i = 0; i < m_NChildren; ++i) {
                Babble2Element* child = GetChild(i);
                if (child != nullptr && child->Playable(patches)) {
                    child->SetFlag(kMarked, true);
                    sum += child->GetBabblePatch(patches).m_Weighting;
                }
            }
            Babble2Element* chosen = nullptr;
            // Children whose weights are all 0 give no choice, just as when none is playable.
            if (sum > 0) {
                u32 r = Babble2ExternalLinkage::GetRandom(sum);
                for (u32 i = 0; i < m_NChildren && chosen == nullptr; ++i) {
                    Babble2Element* child = GetChild(i);
                    if (child == nullptr || !child->HasFlag(kMarked)) continue;
                    const u32 w = child->GetBabblePatch(patches).m_Weighting;
                    if (r < w) {
                        chosen = child;
                    } else {
                        r -= w;
                    }
                }
            }
            // The marks live in the data block and outlast this call, so they are cleared even
            // when nothing was chosen. A leftover mark would let an unplayable child into the next
            // draw without its weight being in the sum.
            for (u32 i = 0; i < m_NChildren; ++i) {
                if (Babble2Element* child = GetChild(i)) child->SetFlag(kMarked, false);
            }
            if (chosen != nullptr) PlayChild(chosen, sequence, patches);
            break;
        }
        // The authored order is the preference: a later child gets its turn when those before it
        // are disabled or still waiting out their reset time.
        case SINGLEFIRST:
            for (u32 i = 0; i < m_NChildren; ++i) {
                Babble2Element* child = GetChild(i);
                if (child != nullptr && child->Playable(patches)) {
                    PlayChild(child, sequence, patches);
                    break;
                }
            }
            break;
        // A long list can overrun the sequence. Add then drops the extra lines, but their elements
        // have still been stamped and had their flags changed as if played.
        case ALL:
            for (u32 i = 0; i < m_NChildren; ++i) {
                Babble2Element* child = GetChild(i);
                if (child != nullptr && child->Playable(patches)) PlayChild(child, sequence, patches);
            }
            break;
        // The play type is a two-bit field, so the value 3 is possible; no child is played for it,
        // and PostCheck still runs.
        default:
            break;
    }
    PostCheck(sequence, patches);
}

void Babble2Element::PlayChild(Babble2Element* child, Babble2Sequence* sequence, const Babble2BabblePatch* patches) {
    child->ForcePlay(sequence, patches);
    // The flag is the parent's, but it is the child that drops out. Together with
    // kReenableChildren this deals children like cards: a random parent with three children of
    // equal weight and no reset times plays three different ones before any repeats.
    if (HasFlag(kDisableChildOnPlay)) child->SetFlag(kEnabled, false);
}

// Runs after the children were played and acts when none is playable any more. A child that is
// merely waiting out its reset time counts as unplayable too, so exhausted does not have to mean
// disabled.
void Babble2Element::PostCheck(Babble2Sequence* sequence, const Babble2BabblePatch* patches) {
    if (!HasFlag(kReenableChildren) && !HasFlag(kDisableWhenExhausted)) return;
    for (u32 i = 0; i < m_NChildren; ++i) {
        const Babble2Element* child = GetChild(i);
        if (child != nullptr && child->Playable(patches)) return;
    }
    if (HasFlag(kReenableChildren)) {
        const Babble2Element* calling = sequence->GetCallState().m_pCallingElement;
        Babble2ExternalLinkage::OnHadToReenableChildren(calling != nullptr ? static_cast<u32>(calling->m_Id) : 0u);
        for (u32 i = 0; i < m_NChildren; ++i) {
            // Restores the enabled flag but keeps the last play time, so a child with a reset time
            // still has to wait it out.
            if (Babble2Element* child = GetChild(i)) child->SetFlag(kEnabled, true);
        }
    }
    // Also reached after the children were re-enabled: with both flags set, the children become
    // available again while this element switches itself off.
    if (HasFlag(kDisableWhenExhausted)) SetFlag(kEnabled, false);
}

// [SECTION] Sequences

void Babble2Sequence::Clear() {
    // CLEAR is what GetFreeSequence looks for, so this line hands the slot back. Clear makes no
    // callback; a caller that wants OnSequenceEnded has to go through SetStatus(PLAYED) first.
    m_Status = CLEAR;
    m_CallState = {};
    m_CurrentElementIdx = 0;
    // The old element pointers stay in the array; a count of 0 makes GetCurrentElement return null
    // instead of reading them.
    m_ElementCount = 0;
    m_pEmitter = nullptr;
    m_SubtitleOverride = false;
}

// Must come before the elements are added, since it empties the list and resets the subtitle
// override that ForcePlay may set. PREPARED reserves the slot without letting the queue start it;
// that takes Play.
void Babble2Sequence::Prepare(const Babble2CallState& state) {
    m_CallState = state;
    // Expiry is measured from here, for later lines of the sequence as well as for the first.
    m_QueueTime = Now();
    m_Status = PREPARED;
    m_CurrentElementIdx = 0;
    m_ElementCount = 0;
    m_pEmitter = nullptr;
    m_SubtitleOverride = false;
}

void Babble2Sequence::Add(Babble2Element* element) {
    if (m_ElementCount >= kMaxElements) return;
    m_ppElements[m_ElementCount++] = element;
    // Reports just the elements that were stored; one dropped because the list is full causes no
    // callback.
    if (m_CallState.m_pCallback != nullptr) m_CallState.m_pCallback->OnElementAdded(element, &m_CallState);
}

// Acts on the sound alone. The status stays as it is, so the caller has to move it on.
void Babble2Sequence::Stop(s32 fadeMs) {
    if (m_pEmitter != nullptr) m_pEmitter->Stop(fadeMs);
}

void Babble2Sequence::Abort(bool fade) {
    switch (m_Status) {
        case CLEAR:
        case WAITINGFORABORT:
        case PLAYED:
            return;
        case PLAYING:
        case MIDPLAY:
            // With a fade the sound is not touched yet: the next Process stops the emitter over
            // 1000 ms and then waits for it to fall silent.
            SetStatus(fade ? ABORTING : PLAYED);
            return;
        default:
            // Reached before the first line has started, and by a second abort while ABORTING,
            // which ends the sequence at once instead of fading.
            SetStatus(PLAYED);
            return;
    }
}

void Babble2Sequence::SkipLine() {
    if (m_Status != PLAYING) return;
    Stop(0);
    if (Babble2Element* e = GetCurrentElement()) {
        for (u32 i = 0; i < e->GetNEvents(); ++i) {
            if (Babble2Event* event = e->GetEvent(i)) event->Skip();
        }
    }
    // The index moves after the events are skipped, because GetCurrentElement reads it. MIDPLAY
    // lets the next Process start the following line.
    ++m_CurrentElementIdx;
    SetStatus(m_CurrentElementIdx < m_ElementCount ? MIDPLAY : PLAYED);
}

bool Babble2Sequence::HasSpeech() const {
    for (s32 i = 0; i < m_ElementCount; ++i) {
        const auto type = m_ppElements[i]->GetType();
        if (type == Babble2Element::SPEECH || type == Babble2Element::EMOTE) return true;
    }
    return false;
}

s32 Babble2Sequence::GetParticipants(CharacterId::ECharacterId* out, s32 max) const {
    s32 count = 0;
    auto add = [&](u32 id) {
        if (id == 0) return true;
        for (s32 i = 0; i < count; ++i) {
            if (static_cast<u32>(out[i]) == id) return true;
        }
        if (count >= max) return false;
        out[count++] = static_cast<CharacterId::ECharacterId>(id);
        return true;
    };
    for (s32 i = 0; i < m_ElementCount; ++i) {
        const Babble2Element* e = m_ppElements[i];
        if (e->GetType() != Babble2Element::SPEECH && e->GetType() != Babble2Element::EMOTE) continue;
        if (!add(e->m_Speaker) || !add(e->m_Listener)) return -1;
    }
    return count;
}

// Callbacks and events run before m_Status changes, so a callback that asks for the status still
// sees the old one.
void Babble2Sequence::SetStatus(Status status) {
    Babble2Element* e = GetCurrentElement();
    if (status == PLAYING) {
        if (m_CallState.m_pCallback != nullptr) m_CallState.m_pCallback->OnElementStarted(e, &m_CallState);
        if (e != nullptr) {
            for (u32 i = 0; i < e->GetNEvents(); ++i) {
                if (Babble2Event* event = e->GetEvent(i)) event->Start();
            }
        }
    } else if (status == PLAYED && m_Status > UNPLAYED && m_CallState.m_pCallback != nullptr) {
        // Sent only if a line had been started, so a sequence that is aborted or expires while
        // still UNPLAYED ends without a report. The element is null after a normal finish, because
        // the index has already passed the last line, and is the current line after an abort;
        // callbacks must accept both.
        m_CallState.m_pCallback->OnSequenceEnded(e, &m_CallState);
    }
    m_Status = status;
}

u32 Babble2Sequence::GetCurrentPriority() const {
    const Babble2Element* e = GetCurrentElement();
    if (e == nullptr) return 0;
    const Babble2DataSet* set = m_CallState.m_pDataSet;
    return e->GetBabblePatch(set != nullptr ? set->m_pBabblePatches : nullptr).m_Priority;
}

// No emitter counts as finished, so a line whose sound could not be started ends at the next
// Process and does not block the sequence.
bool Babble2Sequence::EmitterPlaying() const { return m_pEmitter != nullptr && m_pEmitter->IsPlaying(); }

void Babble2Sequence::EndCurrentElement() {
    if (Babble2Element* e = GetCurrentElement()) {
        for (u32 i = 0; i < e->GetNEvents(); ++i) {
            if (Babble2Event* event = e->GetEvent(i)) event->Stop();
        }
    }
    ++m_CurrentElementIdx;
    SetStatus(m_CurrentElementIdx < m_ElementCount ? MIDPLAY : PLAYED);
}

void Babble2Sequence::StartElement(Babble2Element* e) {
    Babble2DataSet* set = m_CallState.m_pDataSet;
    const Babble2BabblePatch* patches = set != nullptr ? set->m_pBabblePatches : nullptr;
    const u32 expire = e->GetBabblePatch(patches).m_ExpireTime;
    // An expire time of 20 allows 2000 ms: at exactly 2000 the line still starts, at 2001 the
    // whole sequence ends, including any lines after this one.
    if (expire != 0 && static_cast<s64>(Now()) - m_QueueTime > static_cast<s64>(expire) * 100) {
        SetStatus(PLAYED);
        return;
    }
    switch (e->GetType()) {
        case Babble2Element::SPEECH:
            // Returns without a status change, so the start is tried again at the next Process
            // until the emote is over or the line expires.
            if (m_pQueue != nullptr && m_pQueue->IsCurrentlyEmoting(e->m_Speaker)) return;
            SetStatus(PLAYING);
            e->m_LastPlayedTime = Now();
            m_pEmitter = set != nullptr ? Babble2ExternalLinkage::PlaySpeechEvent(e, set->m_pVorskPatches, set->GetBankName(),
                                                                                  set->GetBankId())
                                        : nullptr;
            if (set != nullptr && set->m_pManager != nullptr && m_pEmitter != nullptr) ++set->m_pManager->mLinesPlayed;
            return;
        case Babble2Element::EMOTE:
            // The reverse of the speech case: an emote does not wait but fades speech out. The
            // search has to come before SetStatus(PLAYING), or GetPlayingSequence could return
            // this very sequence.
            if (m_pQueue != nullptr && m_pQueue->IsCurrentlySpeaking(e->m_Speaker)) {
                if (Babble2Sequence* speaking = m_pQueue->GetPlayingSequence()) speaking->Abort(true);
            }
            SetStatus(PLAYING);
            e->m_LastPlayedTime = Now();
            if (set != nullptr) {
                m_pEmitter = Babble2ExternalLinkage::PlayEmoteEvent(set->m_CategoryHash, e->m_Id,
                                                                    static_cast<CharacterId::ECharacterId>(e->m_Speaker));
                if (set->m_pManager != nullptr && m_pEmitter != nullptr) ++set->m_pManager->mEmotesPlayed;
            }
            return;
        default:
            SetStatus(PLAYING);
            // Lines without sound have just this stamp to go by; for SILENCE it is the start of
            // the measured pause.
            e->m_LastPlayedTime = Now();
            return;
    }
}

void Babble2Sequence::Process() {
    if (Babble2ExternalLinkage::IsGamePaused()) return;
    Babble2Element* e = GetCurrentElement();
    // Also the way out for a request that matched no playable line: its list is empty, so the slot
    // is freed here.
    if (e == nullptr) {
        // Past the last element (or never filled).
        if (m_Status != CLEAR) Clear();
        return;
    }
    switch (m_Status) {
        case CLEAR:
        case PREPARED:
            return;
        case UNPLAYED:
        case MIDPLAY:
            StartElement(e);
            return;
        case PLAYING: {
            bool ended = true;
            switch (e->GetType()) {
                case Babble2Element::SPEECH:
                case Babble2Element::EMOTE:
                    ended = !EmitterPlaying();
                    break;
                case Babble2Element::SILENCE:
                    // A silence keeps its length in milliseconds in m_Id: started at 12000 with
                    // 500, it ends at 12500.
                    ended = static_cast<s64>(Now()) >= static_cast<s64>(static_cast<s32>(e->m_LastPlayedTime)) +
                                                          static_cast<s64>(e->GetSilenceDuration());
                    break;
                // A TRIGGER has nothing to wait for, so it ends at the first Process after the one
                // that started it.
                default:
                    break;
            }
            if (ended) EndCurrentElement();
            return;
        }
        case ABORTING:
            if (e->GetType() == Babble2Element::SPEECH || e->GetType() == Babble2Element::EMOTE) {
                Stop(1000);
                SetStatus(WAITINGFORABORT);
            } else {
                SetStatus(PLAYED);
            }
            return;
        case WAITINGFORABORT:
            if (!EmitterPlaying()) SetStatus(PLAYED);
            return;
        case WAITINGFORTRINITY_MID:
            SetStatus(MIDPLAY);
            return;
        case WAITINGFORTRINITY_END:
        // The slot is freed one step after the end, so the status can still be read as PLAYED
        // until then.
        case PLAYED:
            Clear();
            return;
    }
}

// [SECTION] Queue

Babble2Sequence* Babble2Queue::GetFreeSequence() {
    for (Babble2Sequence& s : m_pSequences) {
        if (s.GetStatus() == IBabble2Sequence::CLEAR) return &s;
    }
    return nullptr;
}

// Must run before the set is deinitialised, as the sequences point at elements inside its block.
// Their callbacks get no OnSequenceEnded.
void Babble2Queue::ClearDataSet(const Babble2DataSet* set) {
    for (Babble2Sequence& s : m_pSequences) {
        if (s.GetCallState().m_pDataSet != set) continue;
        if (s.GetStatus() == IBabble2Sequence::PLAYING) s.Stop(0);
        s.Clear();
    }
}

// Sequences keep the raw pointer, so an owner calls this before its callback object goes away. The
// lines play on without further reports.
void Babble2Queue::ClearCallback(const Babble2Callback* callback) {
    for (Babble2Sequence& s : m_pSequences) {
        if (s.GetCallState().m_pCallback == callback) s.ForgetCallback();
    }
}

bool Babble2Queue::IsCurrentlySpeaking(u32 speaker) const {
    for (const Babble2Sequence& s : m_pSequences) {
        const Babble2Element* e = s.GetCurrentElement();
        if (s.GetStatus() == IBabble2Sequence::PLAYING && e != nullptr && e->m_Speaker == speaker) return true;
    }
    return false;
}

bool Babble2Queue::IsCurrentlyEmoting(u32 speaker) const {
    for (const Babble2Sequence& s : m_pSequences) {
        const Babble2Element* e = s.GetCurrentElement();
        // Any status but CLEAR counts, so an emote that is merely queued already holds back speech
        // by the same speaker.
        if (s.GetStatus() != IBabble2Sequence::CLEAR && e != nullptr && e->GetType() == Babble2Element::EMOTE &&
            e->m_Speaker == speaker) {
            return true;
        }
    }
    return false;
}

Babble2Sequence* Babble2Queue::GetPlayingSequence() {
    for (Babble2Sequence& s : m_pSequences) {
        if (s.GetStatus() == IBabble2Sequence::PLAYING) return &s;
    }
    return nullptr;
}

// Compares addresses without reading through the handle; null gives false.
bool Babble2Queue::Owns(const IBabble2Sequence* sequence) const {
    for (const Babble2Sequence& s : m_pSequences) {
        if (&s == sequence) return true;
    }
    return false;
}

void Babble2Queue::Process() {
    Babble2Sequence* candidate = nullptr;
    Babble2Sequence* active = nullptr;
    u32 best = 0;
    for (Babble2Sequence& s : m_pSequences) {
        const IBabble2Sequence::Status status = s.GetStatus();
        if (status == IBabble2Sequence::CLEAR) continue;
        const Babble2Element* e = s.GetCurrentElement();
        // Emotes advance here and take no part in the priority contest. The test looks at the
        // current element, so a sequence that mixes types changes sides as it moves along.
        if (e != nullptr && e->GetType() == Babble2Element::EMOTE) {
            s.Process();
            continue;
        }
        if (status == IBabble2Sequence::UNPLAYED) {
            const u32 priority = s.GetCurrentPriority();
            // The strict comparison gives equal priorities to the lower slot, whichever was
            // requested first. The null test lets a sequence of priority 0 become candidate.
            if (candidate == nullptr || priority > best) {
                candidate = &s;
                best = priority;
            }
        } else if (status >= IBabble2Sequence::PLAYING) {
            active = &s;
        }
    }
    if (active != nullptr) {
        // A candidate interrupts with a lead of at least 100: 180 against 70 aborts the active
        // sequence, 160 against 70 waits. The signed casts matter, as 10 minus 70 in u32 would
        // wrap to a huge lead. The candidate itself starts in a later call, once the active
        // sequence has been cleared.
        if (candidate != nullptr && candidate != active &&
            static_cast<s32>(best) - static_cast<s32>(active->GetCurrentPriority()) >= 100) {
            active->Abort(true);
        }
        active->Process();
    } else if (candidate != nullptr) {
        candidate->Process();
    }
}

// [SECTION] Manager

Babble2Manager& Babble2Manager::operator=(const Babble2Manager& other) {
    if (this == &other) return *this;
    // The queue's own assignment binds the copied sequences to the new queue, but their call
    // states still name the other manager's sets; the MoveDataSet calls below redirect them.
    m_Queue = other.m_Queue;
    for (u32 i = 0; i < kMaxDataSets; ++i) {
        m_DataSetBucket[i] = other.m_DataSetBucket[i];
        if (m_DataSetBucket[i].m_pManager == &other) m_DataSetBucket[i].m_pManager = this;
        for (Babble2Sequence& s : m_Queue.m_pSequences) s.MoveDataSet(&other.m_DataSetBucket[i], &m_DataSetBucket[i]);
    }
    for (u32 i = 0; i < kMaxDataSets; ++i) {
        // The list points into the other manager's bucket, so the pointer is turned into an index
        // there and applied to this bucket. Copying it as it is would tie this manager to the
        // other's sets.
        m_ppDataSets[i] = other.m_ppDataSets[i] != nullptr ? &m_DataSetBucket[other.m_ppDataSets[i] - other.m_DataSetBucket] : nullptr;
    }
    m_DataSetsLoaded = other.m_DataSetsLoaded;
    mPlayRequests = other.mPlayRequests;
    mLinesPlayed = other.mLinesPlayed;
    mEmotesPlayed = other.mEmotesPlayed;
    mLastHash = other.mLastHash;
    return *this;
}

void Babble2Manager::Init() {
    gRillAssetManager.AssetHandlerAdd(&m_ResourceHandler, BabbleResourceHandler::kTypeName);
    Clear();
}

// Takes back the handler registration and nothing else; loaded sets and queued sequences stay
// until Clear.
void Babble2Manager::Deinit() { gRillAssetManager.AssetHandlerRemove(&m_ResourceHandler); }

void Babble2Manager::Clear() {
    m_DataSetsLoaded = 0;
    for (Babble2DataSet& set : m_DataSetBucket) set.Deinit();
    for (Babble2DataSet*& slot : m_ppDataSets) slot = nullptr;
    for (Babble2Sequence& s : m_Queue.m_pSequences) s.Clear();
}

// The bucket stores the sets in any free place, while m_ppDataSets records the load order with the
// newest last. Lookups run from its end, so a newer set hides equal ids in older ones.
void Babble2Manager::AddDataSet(const char* name, void* data, s32 size) {
    if (m_DataSetsLoaded >= kMaxDataSets) return;
    for (Babble2DataSet& set : m_DataSetBucket) {
        if (set.IsUsed()) continue;
        m_ppDataSets[m_DataSetsLoaded++] = &set;
        set.Init(name, data, size, this);
        return;
    }
}

void Babble2Manager::RemoveDataSet(const void* data) {
    for (u32 i = 0; i < m_DataSetsLoaded; ++i) {
        Babble2DataSet* set = m_ppDataSets[i];
        if (set->m_pData != data) continue;
        // The queue goes first, while the set's elements can still be read.
        m_Queue.ClearDataSet(set);
        set->Deinit();
        // Closes the gap without changing the load order: removing B from A, B, C leaves A, C and
        // a null third entry.
        for (u32 j = i + 1; j < m_DataSetsLoaded; ++j) m_ppDataSets[j - 1] = m_ppDataSets[j];
        m_ppDataSets[--m_DataSetsLoaded] = nullptr;
        return;
    }
}

Babble2Sequence* Babble2Manager::QueueSequence(u32 id, Babble2InputData* input, Babble2Callback* callback,
                                               IBabble2Sequence* sequence) {
    // A handle from outside is used only when it is one of this queue's sequences.
    auto* own = m_Queue.Owns(sequence) ? static_cast<Babble2Sequence*>(sequence) : nullptr;
    // Counts down with an unsigned index: three sets are visited as 2, 1, 0, and with none loaded
    // the body is not entered.
    for (u32 i = m_DataSetsLoaded; i-- > 0;) {
        Babble2DataSet* set = m_ppDataSets[i];
        if (set->m_pData == nullptr || set->FindElement(id) == nullptr) continue;
        // The newest set that has the id decides alone; if it returns null, older sets are not
        // tried.
        return set->QueueSequence(id, input, callback, own);
    }
    return nullptr;
}

Babble2Sequence* Babble2Manager::QueueSequence(Babble2Element* e, Babble2DataSet* set, Babble2InputData* input,
                                               Babble2Callback* callback, Babble2Sequence* sequence) {
    return set != nullptr ? set->QueueSequence(e, input, callback, sequence) : nullptr;
}

// Counts requests that fail as well. A queued sequence becomes UNPLAYED here and starts in a later
// Process, when the queue picks it.
Babble2Sequence* Babble2Manager::Play(u32 id, Babble2InputData* input, Babble2Callback* callback, IBabble2Sequence* sequence) {
    ++mPlayRequests;
    mLastHash = id;
    Babble2Sequence* queued = QueueSequence(id, input, callback, sequence);
    if (queued != nullptr) queued->Play();
    return queued;
}

// Writes the set through the pointer on success only; on a null result the caller's variable keeps
// its old value.
Babble2Element* Babble2Manager::FindElement(u32 id, Babble2DataSet** set) {
    for (u32 i = m_DataSetsLoaded; i-- > 0;) {
        Babble2DataSet* candidate = m_ppDataSets[i];
        if (candidate->m_pData == nullptr) continue;
        if (Babble2Element* e = candidate->FindElement(id)) {
            if (set != nullptr) *set = candidate;
            return e;
        }
    }
    return nullptr;
}

void Babble2Manager::Process() {
    if (Babble2ExternalLinkage::IsCutscenePlaying()) return;
    m_Queue.Process();
}

// True says that the size was not 0, not that the set was registered: AddDataSet ignores it when
// the manager is full.
bool BabbleResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    if (size == 0) return false;
    gAudioManager.mBabbleManager.AddDataSet(id != nullptr ? id->mpFileName : nullptr, data, static_cast<s32>(size));
    return true;
}

bool BabbleResourceHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    gAudioManager.mBabbleManager.RemoveDataSet(data);
    return true;
}

// [SECTION] Outside services that reach the game

u32 Babble2ExternalLinkage::GetRandom(u32 n) {
    if (n == 0) return 0;
    // The modulo holds a replacement source to the promised range: 135 for n = 100 becomes 35. The
    // weighted draw relies on this, since an r at or above the sum would match no child.
    if (ms_Random != nullptr) return ms_Random(n) % n;
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Without a generator the result is 0, which makes the weighted draw take the first marked
    // child whose weight is not 0.
    return random != nullptr ? static_cast<u32>(random->NonCriticalRand(0, static_cast<s32>(n))) % n : 0;
}

bool Babble2ExternalLinkage::IsGamePaused() { return GameState::IsPaused(); }

SpeechEmitter* Babble2ExternalLinkage::PlaySpeechEvent(Babble2Element* e, const Babble2VorskPatch* table, const char* bankName,
                                                      s32 bankId) {
    // An installed hook replaces the speech player completely; a null from it is passed on and
    // does not fall back to the player.
    if (ms_PlaySpeech != nullptr) return ms_PlaySpeech(e, table, bankName, bankId);
    return gAudioManager.mSpeechPlayer.PlaySpeechLine(e, table, bankName, bankId);
}

SpeechEmitter* Babble2ExternalLinkage::PlayEmoteEvent(u32 categoryHash, u32 id, CharacterId::ECharacterId speaker) {
    if (ms_PlayEmote != nullptr) return ms_PlayEmote(categoryHash, id, speaker);
    return gAudioManager.mSpeechPlayer.PlayEmote(categoryHash, id, speaker);
}
