#pragma once
// Curve-animation assets (asset type "ANIM"): the module "TheAnimManager" registers the handler that
// checks each loaded block, turns it into the host's byte order and resolves its channel table, and
// game code finds an animation by its file name.
//  - An asset block is big-endian on the disc: a 20-byte header ("ANIM", version 1.0, start and end
//    time, channel count), a table of 12-byte channel entries (name offset, name hash, curve offset),
//    then zero-terminated names and curves. Every count and offset is checked against the block before
//    anything is converted; a block that fails gets one diagnostic line and no client.
//  - Once converted, channel offsets stay offsets from the header, so a header built in memory
//    (followed by its channels, curves and names) is read the same way.
// Main thread only.
#include <cstddef>

#include "ModuleSystem/iModule.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"
#include "presentation/AnimManager/animCurve.h"

constexpr u32 kAnimMagic = 0x414E494Du;  // "ANIM"

struct animChannel {
    u32 channel;      // offset of the zero-terminated name from the header
    u32 channelHash;  // ELF hash of the name
    u32 curve;        // offset of the curve from the header
};
static_assert(sizeof(animChannel) == 12);

struct animDataHeader {
    u32 Magic;
    float Version;
    float StartTime;
    float EndTime;
    u32 numChannels;
    animChannel channels[1];

    animChannel* Channels() { return channels; }
    const animChannel* Channels() const { return channels; }
};
static_assert(offsetof(animDataHeader, channels) == 20 && sizeof(animDataHeader) == 32);

constexpr u32 kAnimHeaderSize = offsetof(animDataHeader, channels);

class AnimAssetClient : public cRillAssetClient {
public:
    ~AnimAssetClient() override = default;

    float GetStartTime() const;
    float GetEndTime() const;
    // The curve of the first channel with that name hash, or null.
    animCurve* FindCurve(u32 nameHash) const;
    const char* FindCurveName(u32 nameHash) const;
    u32 GetCurveCount() const;
    animCurve* GetCurveAt(u32 index) const;
    const char* GetCurveNameAt(u32 index) const;

    animDataHeader* Header() const { return static_cast<animDataHeader*>(mpData); }

private:
    const animChannel* FindChannel(u32 nameHash) const;
};

class AnimAssetHandler final : public cRillAssetHandler {
public:
    static constexpr u32 kMaxAnims = 256;

    bool IsType(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Checks, converts and registers the block; false (with a diagnostic) when it is refused.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    // The first client registered under the file name's key, or null.
    AnimAssetClient* GetAnimData(const char* fileName);

    // Tests only: forgets every registered client and the count of refused blocks.
    void ResetForTests();

    // What is loaded: assets, their channels and how many of those are weighted curves.
    struct Summary {
        u32 assets = 0;
        u32 channels = 0;
        u32 weightedCurves = 0;
    };
    Summary Summarise() const;
    // Blocks refused since start-up.
    u32 GetRefusedCount() const { return mRefusedCount; }
    // The bare file name a client was loaded from, or null.
    const char* GetAnimName(const AnimAssetClient* client) const;

    struct Entry {
        u32 mKey = 0;
        u32 mOrder = 0;  // registration order, so that the first of a shared name is found
        bool mbUsed = false;
        char mName[64] = {};  // the bare file name
        AnimAssetClient mClient;
    };
    Entry m_Anims[kMaxAnims];
    u32 mNextOrder = 0;
    u32 mRefusedCount = 0;
};

// Checks a big-endian block and converts it in place to the host form; false, with the reason in
// `why`, when a count, offset or value does not fit the block (nothing is changed then).
bool AnimDataConvert(void* data, u32 size, const char** why);

// The key an animation is registered under: the ELF hash of the bare file name.
u32 AnimFileKey(const char* fileName);

class AnimManager final : public iModule {
public:
    const char* GetpModuleName() const override { return "TheAnimManager"; }
    int Init() override;
    int DeInit() override;

    AnimAssetClient* GetAnimData(const char* fileName);
};

extern AnimAssetHandler gAnimAssetHandler;
extern AnimManager g_AnimManager;
