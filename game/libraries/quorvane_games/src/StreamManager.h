#pragma once
// The party game's named streams. A request to load a named stream of a type into a slot becomes one
// or two slot loads of the streamed-asset system: the main file into the type's slot group (sub-type
// 0) and, for most types, a localised companion for the game's language (sub-type 1, same slot index).
// Each requested stream is remembered, in request order, until it is unloaded; its callback runs once
// every file has arrived. A new stream of the same type and slot replaces the old one.
// - Names compare without regard to letter case (SDBM over the lower-cased name).
// - A missing localised companion counts as loaded; a main file that fails ends the stream.
// - Paths are cut at 127 characters. Main thread only: the streamed-asset system calls back while
//   its queue is served on the main thread.
#include "ModuleSystem/iModule.h"
#include "SAS/SASTypes.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

class StreamManager : public iModule, public KVS::CEventHandler, public SAS::cStreamCBs {
public:
    enum StreamType : s32 {
        eINVALID = -1,
        eDPR = 0,
        eGAME = 1,
        eTHEME = 2,
        eWII = 3,
        eKRPVLARGE = 4,
        eKRPLARGE = 5,
        eKRPMEDIUM = 6,
        eKRPSMALL = 7,
        eKRPTINY = 8,
        eGAMESHOW = 9,
        eTUTORIAL = 10,
        eNUM_STREAM_TYPES = 11,
    };

    enum StreamLocalisation : s32 {
        eNEUTRAL = 0,
        eLOCALISED = 1,            // the game's language
        eLOCALISED_TO_SYSTEM = 2,  // the console menu's language
    };

    static constexpr s32 kPathSize = 128;
    static constexpr s32 kMaxStreams = 64;

    // Called with the stream's name and slot once all its files are in. The requester owns it and
    // keeps it alive until then.
    struct Callback {
        void* object;
        void (*func)(void* object, const char* name, s32 slot);
    };

    static constexpr u32 kNameSize = 32;

    struct StreamInfo {
        StreamType type = eINVALID;
        u32 nameHash = 0;
        s32 pendingLoads = 0;
        s32 slot = 0;
        Callback* callback = nullptr;
        char name[kNameSize] = {};  // as requested, cut to 31 characters; for reports only
        // Reports only: the files asked for, and those that came in with nothing (could not be opened,
        // or were cancelled: a trace line says why). Such a file still counts as loaded.
        s32 files = 0;
        s32 failedFiles = 0;

        // One file is in; at the last one the callback runs.
        void OnLoadComplete(const char* name);
    };

    // True when the stream is loaded or loading, or a file load was started; false (nothing kept)
    // when no file load could be started.
    bool Load(StreamType type, const char* name, s32 slot, Callback* callback);
    // The first stream of the type and slot with that name (any name for null) is unloaded.
    void Unload(StreamType type, const char* name, s32 slot);
    bool IsLoaded(StreamType type, const char* name, s32 slot) const;
    bool IsLoading(StreamType type, const char* name, s32 slot) const;

    const char* GetpModuleName() const override { return "StreamManager"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    void HandleEvents(KVS::CMsg&) override {}

    void OnStreamLoaded(SAS::StreamBufferId buffer, void* userData, const char* fileName) override;
    void OnSlotOperationFailed(SAS::StreamBufferId buffer, void* userData, const char* fileName,
                               SAS::StreamSlotError error) override;

    // SDBM over the name with A to Z lower-cased; 0 for null.
    static u32 HashName(const char* name);
    // The main file's and the companion's paths of a stream (the companion's is empty when the type
    // has none); false for a type outside the table.
    static bool BuildPaths(StreamType type, const char* name, char (&mainPath)[kPathSize],
                           char (&localisedPath)[kPathSize]);

    // The enumerator's name of a type ("eDPR"); "eINVALID" for a value outside the table.
    static const char* GetTypeName(StreamType type);

    s32 GetStreamCount() const { return mStreamCount; }
    const StreamInfo& GetStream(s32 index) const { return mStreams[index]; }

private:
    StreamInfo* Find(StreamType type, const char* name, s32 slot);
    const StreamInfo* Find(StreamType type, const char* name, s32 slot) const;
    void Remove(StreamInfo* info);
    // Unloads the stream's main slot and, for a type with companions, its companion slot, and forgets it.
    void Release(StreamInfo* info);
    // The record a loaded buffer belongs to, and the slot index of that buffer within its group.
    StreamInfo* FindByBuffer(StreamType type, SAS::StreamBufferId buffer, s32* slotIndex);

    StreamInfo mStreams[kMaxStreams];
    s32 mStreamCount = 0;
};

extern StreamManager gStreamManager;

// Named-stream requests as the hub's managers and the mascot's wardrobe make them. This base passes
// them to the stream manager; tests may install one that completes streams on demand.
class StreamRequests {
public:
    virtual ~StreamRequests() = default;
    virtual bool Load(StreamManager::StreamType type, const char* name, s32 slot, StreamManager::Callback* callback) {
        return gStreamManager.Load(type, name, slot, callback);
    }
    virtual void Unload(StreamManager::StreamType type, const char* name, s32 slot) { gStreamManager.Unload(type, name, slot); }
    virtual bool IsLoaded(StreamManager::StreamType type, const char* name, s32 slot) const {
        return gStreamManager.IsLoaded(type, name, slot);
    }
    virtual bool IsLoading(StreamManager::StreamType type, const char* name, s32 slot) const {
        return gStreamManager.IsLoading(type, name, slot);
    }
};

// Where the requests go: the stream manager, or what SetHubStreams installed (null restores it).
StreamRequests& HubStreams();
void SetHubStreams(StreamRequests* streams);

struct StreamMapping {
    SAS::SlotGroupId stream;
    const char* pathFormat;  // printed with the data root
    bool hasLocalisedStream;
    StreamManager::StreamLocalisation localisation;
};

extern const StreamMapping gStreamMapping[StreamManager::eNUM_STREAM_TYPES];

