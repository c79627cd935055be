#pragma once
// The picture-search game's entity kinds:
//  - "HybridGlimsyPicture": a picture on a board tile that animates itself (pop in, idle pulse,
//    highlight pulse, shout-out, pop out, short blends between them) and is tinted by its owner or by
//    the verdict of the last pick. Created switched off and idle.
//  - "HybridGlimsyPlaceholder": a slot on a tile that a picture is moved to.
//  - "HybridGlimsyCard": names a card image.
//  - "HybridGlimsyPictureRail": holds a curve; nothing in the game activates it.
// The kinds sit below the game library: registering pictures and placeholders, asking whether a
// picture-search game runs and playing a sound effect go through GlimsyGameHooks, which the games'
// start-up installs. Random pulse seeds and pop-in delays come from the cosmetic stream.
// Main thread only.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_system/BezierAttribute.h"
#include "hybrid_system/Hybrid.h"
#include "mailbox/PostOffice.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/render/PluginRender.h"
#include "plugins/shared/ResourceIdentifier.h"

class cHybridGlimsyPicture;
class cHybridGlimsyPlaceholder;

// What the kinds ask of the picture-search game. A null entry does nothing (nothing registered, no
// game running, no sound).
struct GlimsyGameHooks {
    void (*registerPicture)(cHybridGlimsyPicture*) = nullptr;
    void (*unRegisterPicture)(cHybridGlimsyPicture*) = nullptr;
    bool (*isGameRunning)() = nullptr;
    // Placeholders register whether or not a game runs: a show round's world loads before its game.
    void (*registerPlaceholder)(cHybridGlimsyPlaceholder*) = nullptr;
    void (*unRegisterPlaceholder)(cHybridGlimsyPlaceholder*) = nullptr;
    void (*playSFX)(const char* name) = nullptr;
};
extern GlimsyGameHooks gGlimsyGameHooks;

enum EGlimsyTiles : u32 { GlimsyTile_01 = 0, GlimsyTile_08 = 7 };
enum ETileVariation : u32 { TileVariation_01 = 0, TileVariation_02 = 1 };
enum EGlimsyPictureType : u32 { Windowed = 0, Static = 1, Flying = 2 };
enum EGlimsyPictureSizes : u32 { Small = 0, Medium = 1, Large = 2, X_Large = 3 };

// [SECTION] The picture's animation states

class AnimState {
public:
    virtual ~AnimState() = default;
    virtual void Enter(cHybridGlimsyPicture* picture);
    // Steps the timer and places the picture.
    virtual void Update(cHybridGlimsyPicture* picture);

    f32 mScale = 1.0f;
    f32 mRotation = 0.0f;  // radians about the picture's own z
    GameTimer mTimer;

protected:
    // Seconds left of the timer's countdown; 0 once it has run out.
    f32 Remaining() const;
    bool CountdownOver() const { return mTimer.m_State == GameTimer::STATE_STOPPED; }
};

class BlendState : public AnimState {
public:
    void Enter(cHybridGlimsyPicture* picture) override;
    void Update(cHybridGlimsyPicture* picture) override;

    AnimState* mPrev = nullptr;
    AnimState* mNext = nullptr;

private:
    // The values the blend starts from, taken at Enter: the previous state may be this blend itself.
    f32 mFromScale = 1.0f;
    f32 mFromRotation = 0.0f;
};

class PopInState : public AnimState {
public:
    static constexpr f32 kMaxDelay = 2.5f;
    static constexpr f32 kGrowSeconds = 0.2f;
    static constexpr f32 kWobbleSeconds = 0.5f;

    void Enter(cHybridGlimsyPicture* picture) override;
    void Update(cHybridGlimsyPicture* picture) override;

    u32 mState = 0;  // 0 waiting, 1 growing, 2 wobbling
};

class PopOutState : public AnimState {
public:
    void Enter(cHybridGlimsyPicture* picture) override;
};

// A state that pulses its scale and turn around a rest value.
class PulseState : public AnimState {
public:
    void Update(cHybridGlimsyPicture* picture) override;

    u8 mPulseSeed = 0;  // the phase: seed / 255 of a turn

protected:
    struct Pulse {
        f32 scale;      // rest scale
        f32 scaleAmp;   // of the cosine
        f32 turnAmp;    // of the sine, radians
        u8 seedStep;    // per update
    };
    virtual Pulse GetPulse() const = 0;
    void Apply();
};

class IdleState : public PulseState {
public:
    void Enter(cHybridGlimsyPicture* picture) override;

protected:
    Pulse GetPulse() const override { return {1.0f, 0.03f, 0.025f, 5}; }
};

class HighlightedState : public PulseState {
public:
    void Enter(cHybridGlimsyPicture* picture) override;

protected:
    Pulse GetPulse() const override { return {1.0f, 0.125f, 0.1f, 20}; }
};

class ShoutOutState : public PulseState {
public:
    static constexpr f32 kSeconds = 0.5f;

    void Enter(cHybridGlimsyPicture* picture) override;
    // Leaves when its time is over and the picture's sound has stopped.
    void Update(cHybridGlimsyPicture* picture) override;

protected:
    Pulse GetPulse() const override { return {1.15f, 0.01f, 0.05f, 50}; }
};

// [SECTION] The kinds

struct HybridSeedGlimsyPicture : HybridSeed {
    Ptr32<const char> mImageName;
    Zeph::Endian::BigU32 mTile;
    Zeph::Endian::BigU32 mTileVariation;
    Zeph::Endian::BigU32 mPictureType;
    Zeph::Endian::BigU32 mSize;
    Zeph::Endian::BigU32 mID;
};
void HybridSeedGlimsyPicture_Init(HybridSeed* seed);

class cHybridGlimsyPicture : public Hybrid {
public:
    enum SelectedPlayer : u32 { ePlayer1 = 0, ePlayer2 = 1, ePlayer3 = 2, ePlayer4 = 3, eNotSet = 4 };
    static constexpr u32 kOwnerColours[4] = {0x80111180u, 0x806E5F0Au, 0x80016A7Du, 0x80166822u};
    static constexpr u32 kAcceptedColour = 0x80166822u;
    static constexpr u32 kRejectedColour = 0x80111180u;
    static constexpr u32 kNeutralColour = 0x80808080u;
    static constexpr u32 kHighlightAdd = 0x00202020u;

    struct NavEntry {
        cHybridGlimsyPicture* pHybrid = nullptr;
        f32 fSqrDistance = 999.0f;
        cVector vector = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        cVector projectedvector = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    };

    // Fields from the seed; switched off, registered with the game, idle.
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    // The colour, then the current state's step.
    void SimUpdate(const cTime& time) override;

    void SetHighlighted(bool on);
    void OnClicked() { BlendTo(&mShoutOutState); }
    const char* GetImageName() const { return mImageName; }
    // Blends from the current state to `state` over 0.1 s.
    void BlendTo(AnimState* state);
    // Makes `state` current and enters it.
    void EnterState(AnimState* state);
    // The tint of this step: the owner's colour, else the verdict's (brighter while highlighted and not
    // picked).
    u32 ColourWord() const;
    // The rest transform scaled and turned about its own z; the translation kept.
    void Place(f32 scale, f32 rotation);

    NavEntry mNavData[4];
    PluginRender mRender;
    PluginAudio mAudio;
    cMatrix mDefaultPosition;
    const char* mImageName = nullptr;  // into the entity file
    u32 mIdentifier = 0;
    s32 mOwnerPlayer = -1;
    bool mbHightlighted = false;
    SelectedPlayer mSelected = eNotSet;
    u32 mValid = 2;  // 0 accepted, 1 rejected, 2 none
    EGlimsyTiles mTile = GlimsyTile_01;
    ETileVariation mTileVariation = TileVariation_01;
    EGlimsyPictureType mType = Static;
    EGlimsyPictureSizes mSize = Medium;
    BlendState mBlendState;
    PopInState mPopInState;
    PopOutState mPopOutState;
    IdleState mIdleState;
    HighlightedState mHighlightedState;
    ShoutOutState mShoutOutState;
    AnimState* mCurrentState = nullptr;

    static inline u32 mBaseID = 0;
};

struct HybridSeedGlimsyPlaceholder : HybridSeed {
    Zeph::Endian::BigU32 mTile;
    Zeph::Endian::BigU32 mPictureType;
    Zeph::Endian::BigU32 mSize;
};
void HybridSeedGlimsyPlaceholder_Init(HybridSeed* seed);

class cHybridGlimsyPlaceholder : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime&) override {}

    // Moves the picture onto this slot with its axes rebuilt from a, b and c; its state stays.
    void AssignPicture(cHybridGlimsyPicture* picture, cVector& a, cVector& b, cVector& c);
    // The assigned picture pops out and leaves the slot; any other picture is ignored.
    void ResignPicture(cHybridGlimsyPicture* picture);

    cHybridGlimsyPicture* mpPicture = nullptr;
    EGlimsyTiles mTile = GlimsyTile_01;
    EGlimsyPictureType mType = Static;
    EGlimsyPictureSizes mSize = Medium;

    static inline u32 mBaseID = 0;
};

struct HybridSeedGlimsyCard : HybridSeed {
    Zeph::Endian::BigU32 mTile;
    Ptr32<const char> mImageName;
    Zeph::Endian::BigU32 mID;
};

class cHybridGlimsyCard : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime&) override {}
    const char* GetImageName() const { return mImageName; }

    u32 mIdentifier = 0;
    const char* mImageName = nullptr;
    EGlimsyTiles mTile = GlimsyTile_01;

    static inline u32 mBaseID = 0;
};

struct HybridSeedGlimsyPictureRail : HybridSeed {
    ResourceIdentifierBE mPicture;
    Zeph::Endian::BigU32 mBezierCount;
    Ptr32<BezierVector> mpBezier;
    Zeph::Endian::BigU32 mSpeed;
};

// Keeps its curve; it is never activated, so it never moves.
class cHybridGlimsyPictureRail : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    // 1 replaces the curve; other fields are ignored.
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime&) override {}

    struct Attributes {
        u32 mPlayMsg = 0;
        u32 mStopMsg = 0;
        u32 mRetriggerTime = 0;
        u32 mTriggerTime = 0;
        u32 mTimeOfDay = 0;
        bool mbSnapToControlPoints = false;
        bool mbActive = false;
        u32 mPriority = 0;
    };

    PluginAudio mAudio;  // not in the plugin table
    BezierAttribute mBezier;
    cMailboxHandle mhMailbox;
    Attributes mAttributes;
    s32 mClosestIndex = -1;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridGlimsyPictureInfo;
extern constinit HybridInfo gHybridGlimsyPlaceholderInfo;
extern constinit HybridInfo gHybridGlimsyCardInfo;
extern constinit HybridInfo gHybridGlimsyPictureRailInfo;
