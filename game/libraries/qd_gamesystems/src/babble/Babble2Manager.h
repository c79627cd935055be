#pragma once
// The dialogue runtime: up to eight loaded data sets and one queue of sixteen sequences. A request for an
// element (by audio id) walks its tree by the authored play rules and collects the lines into a sequence
// of at most 20; the queue plays one sequence at a time by priority, lets emotes run beside it and drops
// lines that waited too long. Times are milliseconds of the active timeline; reset and expire times in
// the data are tenths of a second. Main thread only, inside the audio module's update.
#include "Rill/RillAssetManager.h"
#include "babble/Babble2DataSet.h"
#include "platform/types.h"

class Hybrid;

class Babble2InputData {
public:
    virtual ~Babble2InputData() = default;
};

// Handed through with a request by the entity side; keeps nothing.
class Babble2GameInputData : public Babble2InputData {
public:
    Babble2GameInputData(Hybrid*, Hybrid*) {}
};

struct Babble2CallState {
    Babble2Element* m_pCallingElement = nullptr;
    Babble2InputData* m_pInputData = nullptr;
    Babble2DataSet* m_pDataSet = nullptr;
    Babble2Callback* m_pCallback = nullptr;
};

class Babble2Callback {
public:
    virtual ~Babble2Callback() = default;
    virtual void OnElementAdded(Babble2Element* element, Babble2CallState* state) = 0;
    virtual void OnElementStarted(Babble2Element* element, Babble2CallState* state) = 0;
    virtual void OnSequenceEnded(Babble2Element* element, Babble2CallState* state) = 0;
};

class IBabble2Sequence {
public:
    enum Status : s32 {
        CLEAR = 0,
        PREPARED = 1,
        UNPLAYED = 2,
        PLAYING = 3,
        MIDPLAY = 4,
        ABORTING = 5,
        WAITINGFORABORT = 6,
        WAITINGFORTRINITY_MID = 7,
        WAITINGFORTRINITY_END = 8,
        PLAYED = 9,
    };
    virtual ~IBabble2Sequence() = default;
    virtual void Play() = 0;
    virtual void Abort(bool fade) = 0;
    virtual void SkipLine() = 0;
    virtual Status GetStatus() const = 0;
    virtual bool HasSpeech() const = 0;
    virtual s32 GetParticipants(CharacterId::ECharacterId* out, s32 max) const = 0;
    virtual s32 GetNumElements() const = 0;
    virtual bool GetSubtitleOverride() const = 0;
    virtual void SetSubtitleOverride(bool on) = 0;
};

class Babble2Queue;

class Babble2Sequence final : public IBabble2Sequence {
public:
    static constexpr s32 kMaxElements = 20;

    void Init(Babble2Queue* queue) {
        m_pQueue = queue;
        Clear();
    }
    constexpr void Bind(Babble2Queue* queue) { m_pQueue = queue; }
    // After a copy of the manager: the call state names the copy's data set.
    void MoveDataSet(const Babble2DataSet* from, Babble2DataSet* to) {
        if (m_CallState.m_pDataSet == from) m_CallState.m_pDataSet = to;
    }
    void Clear();
    void Prepare(const Babble2CallState& state);
    // Ignored when full.
    void Add(Babble2Element* element);
    void Play() override { m_Status = UNPLAYED; }
    void Stop(s32 fadeMs);
    void Abort(bool fade) override;
    void SkipLine() override;
    Status GetStatus() const override { return m_Status; }
    bool HasSpeech() const override;
    s32 GetParticipants(CharacterId::ECharacterId* out, s32 max) const override;
    s32 GetNumElements() const override { return m_ElementCount; }
    bool GetSubtitleOverride() const override { return m_SubtitleOverride; }
    void SetSubtitleOverride(bool on) override { m_SubtitleOverride = on; }
    void SetStatus(Status status);
    void Process();

    Babble2Element* GetCurrentElement() const {
        return m_CurrentElementIdx >= 0 && m_CurrentElementIdx < m_ElementCount ? m_ppElements[m_CurrentElementIdx] : nullptr;
    }
    // Patch priority of the current element; 0 without one.
    u32 GetCurrentPriority() const;
    const Babble2CallState& GetCallState() const { return m_CallState; }
    SpeechEmitter* GetEmitter() const { return m_pEmitter; }
    void ForgetCallback() { m_CallState.m_pCallback = nullptr; }

private:
    void EndCurrentElement();
    void StartElement(Babble2Element* e);
    bool EmitterPlaying() const;

    Babble2Queue* m_pQueue = nullptr;
    Babble2Element* m_ppElements[kMaxElements] = {};
    s32 m_CurrentElementIdx = 0;
    s32 m_ElementCount = 0;
    Babble2CallState m_CallState;
    s32 m_QueueTime = 0;
    Status m_Status = CLEAR;
    SpeechEmitter* m_pEmitter = nullptr;
    bool m_SubtitleOverride = false;
};

class Babble2Queue {
public:
    static constexpr u32 kSequences = 16;

    constexpr Babble2Queue() {
        for (Babble2Sequence& s : m_pSequences) s.Bind(this);
    }
    // A copy's sequences belong to the copy.
    Babble2Queue(const Babble2Queue& other) { *this = other; }
    Babble2Queue& operator=(const Babble2Queue& other) {
        for (u32 i = 0; i < kSequences; ++i) {
            m_pSequences[i] = other.m_pSequences[i];
            m_pSequences[i].Bind(this);
        }
        return *this;
    }
    Babble2Sequence* GetFreeSequence();
    void ClearDataSet(const Babble2DataSet* set);
    void ClearCallback(const Babble2Callback* callback);
    bool IsCurrentlySpeaking(u32 speaker) const;
    bool IsCurrentlyEmoting(u32 speaker) const;
    Babble2Sequence* GetPlayingSequence();
    void Process();
    // Whether the handle is one of this queue's sequences.
    bool Owns(const IBabble2Sequence* sequence) const;

    Babble2Sequence m_pSequences[kSequences];
};

// The "BAB" asset handler.
class BabbleResourceHandler final : public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "BAB";
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // Size 0: nothing (false); otherwise the set goes to the audio module's dialogue manager.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

class Babble2Manager {
public:
    static constexpr u32 kMaxDataSets = 8;

    constexpr Babble2Manager() = default;
    // A copy (tests reset the audio module by assignment) owns its sets and sequences.
    Babble2Manager(const Babble2Manager& other) { *this = other; }
    Babble2Manager& operator=(const Babble2Manager& other);

    // Registers the "BAB" handler, then Clear.
    void Init();
    void Deinit();
    void Clear();
    // Ignored with eight sets loaded.
    void AddDataSet(const char* name, void* data, s32 size);
    void RemoveDataSet(const void* data);
    // Newest set first; null when no set has the id or no sequence is free.
    Babble2Sequence* QueueSequence(u32 id, Babble2InputData* input, Babble2Callback* callback, IBabble2Sequence* sequence);
    Babble2Sequence* QueueSequence(Babble2Element* e, Babble2DataSet* set, Babble2InputData* input,
                                   Babble2Callback* callback, Babble2Sequence* sequence);
    // QueueSequence, then Play on the sequence; counted for the report.
    Babble2Sequence* Play(u32 id, Babble2InputData* input, Babble2Callback* callback, IBabble2Sequence* sequence);
    Babble2Element* FindElement(u32 id, Babble2DataSet** set);
    // Nothing while a cutscene plays.
    void Process();
    Babble2Queue& GetQueue() { return m_Queue; }
    u32 GetDataSetsLoaded() const { return m_DataSetsLoaded; }
    Babble2DataSet* GetDataSet(u32 index) const { return index < m_DataSetsLoaded ? m_ppDataSets[index] : nullptr; }

    Babble2Queue m_Queue;
    Babble2DataSet* m_ppDataSets[kMaxDataSets] = {};
    Babble2DataSet m_DataSetBucket[kMaxDataSets];
    u32 m_DataSetsLoaded = 0;
    BabbleResourceHandler m_ResourceHandler;

    // For the report: requests made, lines and emotes started.
    u32 mPlayRequests = 0;
    u32 mLinesPlayed = 0;
    u32 mEmotesPlayed = 0;
    u32 mLastHash = 0;  // the last id asked for
};
