/*
 * Animates, tints and places the pictures, and registers the four kinds with the hybrid system.
 * Each step a picture sets its colour and hands control to its current state, which steps a timer,
 * works out a scale and a turn and passes them to Place. States change either at once through
 * EnterState or through BlendTo, which puts the picture's one blend state in between. The states
 * are members of the picture and point at each other, so those pointers last as long as the
 * picture does. Game hooks called here are tested for null first.
 */
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"

#include <cmath>
#include <cstring>

#include "hybrids/HybridKind.h"
#include "random_number_manager/RandomNumberManager.h"

GlimsyGameHooks gGlimsyGameHooks;

namespace {

constexpr f32 kTwoPi = 6.28318530718f;
constexpr f32 kPi = 3.14159265359f;
// Serves both as the blend's countdown and as the divisor of its progress, so it must stay above
// zero.
constexpr f32 kBlendSeconds = 0.1f;

// A cosmetic random number; without the manager, the low end.
s32 CosmeticRand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->NonCriticalRand(lo, hi) : lo;
}

f32 CosmeticFRand(f32 lo, f32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->NonCriticalFRand(lo, hi) : lo;
}

}  // namespace

// [SECTION] States

void AnimState::Enter(cHybridGlimsyPicture*) {}

// PopOutState has no Update of its own and runs this one, so it keeps placing the picture at scale
// 0 until another state is entered.
void AnimState::Update(cHybridGlimsyPicture* picture) {
    mTimer.Update();
    picture->Place(mScale, mRotation);
}

// The timer counts in milliseconds: 50 left gives 0.05. A stopped timer gives exactly 0, which
// lets the callers' formulas land on their end values.
f32 AnimState::Remaining() const { return CountdownOver() ? 0.0f : static_cast<f32>(mTimer.m_Time) / 1000.0f; }

// The next state is entered first because its Enter sets the scale and turn that the blend aims
// for. Its side effects, such as the shout-out's sound, therefore happen when the blend starts. It
// gets no Update until the blend ends, so the target stands still meanwhile.
void BlendState::Enter(cHybridGlimsyPicture* picture) {
    mTimer.Reset();
    if (mNext != nullptr) {
        mNext->Enter(picture);
    }
    // When one blend interrupts another, mPrev is this object and mScale still holds the
    // half-blended value, so the picture carries on from the size it has.
    mFromScale = mPrev != nullptr ? mPrev->mScale : mScale;
    mFromRotation = mPrev != nullptr ? mPrev->mRotation : mRotation;
    mScale = mFromScale;
    mRotation = mFromRotation;
}

void BlendState::Update(cHybridGlimsyPicture* picture) {
    mTimer.Update();
    // Must be tested before the stopped case: a countdown that has run out also counts as stopped,
    // and would otherwise be started again without end.
    if (mTimer.TimedOut()) {
        if (mNext != nullptr) {
            mScale = mNext->mScale;
            mRotation = mNext->mRotation;
            // Switches without calling Enter, which already ran when the blend began. A second
            // call would draw a new idle phase or play the shout-out's sound again.
            picture->mCurrentState = mNext;
        }
    } else if (mTimer.m_State == GameTimer::STATE_STOPPED) {
        // Enter only resets the timer, so the first update starts the countdown and still shows
        // the starting values.
        mTimer.CountDownSeconds(kBlendSeconds);
    } else if (mNext != nullptr) {
        // Runs from 0 to 1. With 0.025 s left k is 0.75, so a blend from scale 1 to the
        // highlight's 1.125 stands at 1.09375.
        const f32 k = 1.0f - Remaining() / kBlendSeconds;
        mScale = mFromScale + k * (mNext->mScale - mFromScale);
        mRotation = mFromRotation + k * (mNext->mRotation - mFromRotation);
    }
    picture->Place(mScale, mRotation);
}

// The random delay staggers pictures that are told to pop in together. They stay at scale 0 while
// they wait; without a random number manager the delay is 0.
void PopInState::Enter(cHybridGlimsyPicture*) {
    mTimer.CountDownSeconds(CosmeticFRand(0.0f, kMaxDelay));
    mState = 0;
    mScale = 0.0f;
    mRotation = 0.0f;
}

void PopInState::Update(cHybridGlimsyPicture* picture) {
    mTimer.Update();
    switch (mState) {
        case 0:
            if (CountdownOver()) {
                mTimer.CountDownSeconds(kGrowSeconds);
                mState = 1;
            }
            break;
        case 1:
            // Grows to 1.25, exactly where the wobble starts.
            mScale = 1.25f * (1.0f - Remaining() / kGrowSeconds);
            // Tested after the scale is set, so the last growing step shows the full 1.25. The
            // wobble then begins with f at 1, which gives 1 + 0.25 * cos(0), the same 1.25.
            if (CountdownOver()) {
                mState = 2;
                mTimer.CountDownSeconds(kWobbleSeconds);
                if (gGlimsyGameHooks.playSFX != nullptr) {
                    gGlimsyGameHooks.playSFX("picture_popin");
                }
            }
            break;
        default: {
            // Settles on exactly 1 when the countdown is over.
            const f32 f = Remaining() / kWobbleSeconds;
            // f falls from 1 to 0 and shrinks the swing while the cosine goes through one and
            // three quarter turns. Halfway, f is 0.5 and the scale is 1 + 0.125 * cos(1.75 pi),
            // about 1.088.
            mScale = 1.0f + 0.25f * f * std::cos(3.5f * kPi * (1.0f - f));
            if (CountdownOver()) {
                // The highlight may have changed during the pop-in, so the flag is read only now.
                // The cast gives both arms of the conditional a common type. The blend takes its
                // first step on the next update; this one still places the picture at scale 1.
                picture->BlendTo(picture->mbHightlighted ? static_cast<AnimState*>(&picture->mHighlightedState)
                                                         : &picture->mIdleState);
            }
            break;
        }
    }
    picture->Place(mScale, mRotation);
}

// The size drops to 0 at once, with no shrinking; the picture disappears the next time it is
// placed.
void PopOutState::Enter(cHybridGlimsyPicture*) {
    mScale = 0.0f;
    mRotation = 0.0f;
}

// Scale follows the cosine and turn the sine of one phase, so the turn is zero where the scale
// peaks. For an idle picture, seed 51 is a fifth of a turn: scale 1 + 0.03 * 0.309, about 1.009,
// and turn 0.025 * 0.951, about 0.024 radians.
void PulseState::Apply() {
    const Pulse pulse = GetPulse();
    const f32 phase = kTwoPi * static_cast<f32>(mPulseSeed) / 255.0f;
    mScale = pulse.scale + pulse.scaleAmp * std::cos(phase);
    mRotation = pulse.turnAmp * std::sin(phase);
}

void PulseState::Update(cHybridGlimsyPicture* picture) {
    mTimer.Update();
    Apply();
    // The seed wraps as a byte, which keeps the pulse going: 250 steps to 255 and then to 4 when
    // idle. It moves once per update whatever the time passed, so an idle pulse takes about 51
    // updates and a highlighted one about 13.
    mPulseSeed = static_cast<u8>(mPulseSeed + GetPulse().seedStep);
    picture->Place(mScale, mRotation);
}

// A random phase keeps pictures that turn idle together from pulsing in step. Apply runs at once
// so that a blend into this state has a real target.
void IdleState::Enter(cHybridGlimsyPicture*) {
    mPulseSeed = static_cast<u8>(CosmeticRand(0, 255));
    Apply();
}

// Seed 0 starts the pulse at its peak, scale 1.125 with no turn, so blends into the highlight end
// at that size.
void HighlightedState::Enter(cHybridGlimsyPicture*) {
    mPulseSeed = 0;
    Apply();
}

void ShoutOutState::Enter(cHybridGlimsyPicture* picture) {
    mPulseSeed = 0;
    picture->mAudio.PlayStreamed(AudioPriority::HIGH, Callback0<void>());
    mTimer.CountDownSeconds(kSeconds);
    Apply();
}

// The base update comes first because it steps the timer that CountdownOver reads. Both conditions
// must hold, so a sound of two seconds keeps the picture here beyond the half second.
void ShoutOutState::Update(cHybridGlimsyPicture* picture) {
    PulseState::Update(picture);
    if (CountdownOver() && !picture->mAudio.IsPlaying()) {
        picture->BlendTo(picture->mbHightlighted ? static_cast<AnimState*>(&picture->mHighlightedState) : &picture->mIdleState);
    }
}

// [SECTION] Picture

void HybridSeedGlimsyPicture_Init(HybridSeed* seed) {
    // Static and Medium are both 1, so a seed that was merely zeroed would mean Windowed and Small
    // instead.
    auto* own = static_cast<HybridSeedGlimsyPicture*>(seed);
    own->mImageName = nullptr;
    own->mTile = 0u;
    own->mTileVariation = 0u;
    own->mPictureType = static_cast<u32>(Static);
    own->mSize = static_cast<u32>(Medium);
    own->mID = 0u;
}

// Without a seed only the image name is cleared; tile, type, size and identifier keep the values
// they had. The name is held as a pointer into the seed's data, not copied.
void cHybridGlimsyPicture::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedGlimsyPicture*>(seed);
        mImageName = own->mImageName.Get();
        mTile = static_cast<EGlimsyTiles>(static_cast<u32>(own->mTile));
        mTileVariation = static_cast<ETileVariation>(static_cast<u32>(own->mTileVariation));
        mIdentifier = own->mID;
        mType = static_cast<EGlimsyPictureType>(static_cast<u32>(own->mPictureType));
        mSize = static_cast<EGlimsyPictureSizes>(static_cast<u32>(own->mSize));
    } else {
        mImageName = nullptr;
    }
    SetOff(1);
    // The hook runs before navigation, selection, owner and state are reset below, so whatever it
    // writes to those is overwritten.
    if (gGlimsyGameHooks.registerPicture != nullptr) {
        gGlimsyGameHooks.registerPicture(this);
    }
    for (NavEntry& entry : mNavData) {
        entry = NavEntry{};
    }
    mbHightlighted = false;
    mSelected = eNotSet;
    mValid = 2;
    mOwnerPlayer = -1;
    // Place starts from this copy at every step, so it has to hold the resting transform before
    // the first update.
    mDefaultPosition = mPosition;
    EnterState(&mIdleState);
}

void cHybridGlimsyPicture::DeInit() {
    if (gGlimsyGameHooks.unRegisterPicture != nullptr) {
        gGlimsyGameHooks.unRegisterPicture(this);
    }
}

// An owner from 0 to 3 overrides everything else, the highlight included. Otherwise the verdict
// picks the colour, and any mValid other than 0 or 1 counts as neutral.
u32 cHybridGlimsyPicture::ColourWord() const {
    if (mOwnerPlayer >= 0 && mOwnerPlayer < 4) {
        return kOwnerColours[mOwnerPlayer];
    }
    u32 colour = mValid == 0 ? kAcceptedColour : (mValid == 1 ? kRejectedColour : kNeutralColour);
    if (mSelected == eNotSet && mbHightlighted) {
        // Adds to three bytes at once, which works because none of the three base colours
        // overflows a byte: neutral 0x80808080 becomes 0x80A0A0A0.
        colour += kHighlightAdd;
    }
    return colour;
}

void cHybridGlimsyPicture::SimUpdate(const cTime&) {
    mRender.SetColour(ColourWord());
    if (mCurrentState != nullptr) {
        mCurrentState->Update(this);
    }
}

// The colour set here lasts until the next SimUpdate, which works it out again from owner and
// verdict. The flag also decides where a pop-in or shout-out goes when it ends.
void cHybridGlimsyPicture::SetHighlighted(bool on) {
    mbHightlighted = on;
    mRender.SetColour(on ? 0x80A0A0A0u : kNeutralColour);
    BlendTo(on ? static_cast<AnimState*>(&mHighlightedState) : &mIdleState);
}

// The current state has to be saved before it is replaced, since the blend reads its starting
// values from it. During a running blend that saved state is the blend itself.
void cHybridGlimsyPicture::BlendTo(AnimState* state) {
    mBlendState.mPrev = mCurrentState;
    mBlendState.mNext = state;
    mCurrentState = &mBlendState;
    mBlendState.Enter(this);
}

// Cuts to the state with no blend; unlike in BlendTo, the state must not be null.
void cHybridGlimsyPicture::EnterState(AnimState* state) {
    mCurrentState = state;
    state->Enter(this);
}

void cHybridGlimsyPicture::Place(f32 scale, f32 rotation) {
    cMatrix rest = mDefaultPosition;
    const cVector translation = rest.GetAxisW();
    // The translation is set aside and put back at the end, so the product carries only size and
    // turn, and a scale of 0 leaves the picture at its spot.
    rest.SetAxisW(cVector(0.0f, 0.0f, 0.0f));
    cMatrix scaled;
    scaled.BuildScale(scale);
    cMatrix turned;
    turned.BuildRotateZ(rotation);
    cMatrix local;
    local.Mul(scaled, turned);
    mPosition.Mul(local, rest);
    mPosition.SetAxisW(translation);
}

// [SECTION] Placeholder, card and rail

void HybridSeedGlimsyPlaceholder_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedGlimsyPlaceholder*>(seed);
    own->mTile = 0u;
    own->mPictureType = static_cast<u32>(Static);
    own->mSize = static_cast<u32>(Medium);
}

void cHybridGlimsyPlaceholder::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedGlimsyPlaceholder*>(seed);
        mTile = static_cast<EGlimsyTiles>(static_cast<u32>(own->mTile));
        mType = static_cast<EGlimsyPictureType>(static_cast<u32>(own->mPictureType));
        mSize = static_cast<EGlimsyPictureSizes>(static_cast<u32>(own->mSize));
    }
    mpPicture = nullptr;
    // Registers last, so the game sees the slot with its seed values filled in and no picture.
    if (gGlimsyGameHooks.registerPlaceholder != nullptr) {
        gGlimsyGameHooks.registerPlaceholder(this);
    }
}

void cHybridGlimsyPlaceholder::DeInit() {
    if (gGlimsyGameHooks.unRegisterPlaceholder != nullptr) {
        gGlimsyGameHooks.unRegisterPlaceholder(this);
    }
}

// Null empties the slot. A picture held before is simply replaced, without popping out.
void cHybridGlimsyPlaceholder::AssignPicture(cHybridGlimsyPicture* picture, cVector& a, cVector& b, cVector& c) {
    mpPicture = picture;
    if (picture == nullptr) {
        return;
    }
    // With a slot whose y axis has length 1, s is 2, so unit vectors give axes of length 2. The
    // position comes from the slot, as the matrix starts as its copy.
    const f32 s = 1.0f + mPosition.GetAxisY().Length();
    cMatrix placed = mPosition;
    placed.SetAxisX(b * -s);
    placed.SetAxisY(a * s);
    placed.SetAxisZ(c * -s);
    // Both are written: the resting transform for later steps, and the live one so that the
    // picture is in place before its next update.
    picture->mDefaultPosition = placed;
    picture->mPosition = placed;
}

void cHybridGlimsyPlaceholder::ResignPicture(cHybridGlimsyPicture* picture) {
    if (picture == nullptr || picture != mpPicture) {
        return;
    }
    picture->EnterState(&picture->mPopOutState);
    mpPicture = nullptr;
}

// Without a seed the tile and identifier are left alone. The image name stays a pointer, so its
// text must outlive the card.
void cHybridGlimsyCard::Init(HybridSeed* seed) {
    if (seed == nullptr) {
        mImageName = nullptr;
        return;
    }
    const auto* own = static_cast<const HybridSeedGlimsyCard*>(seed);
    mTile = static_cast<EGlimsyTiles>(static_cast<u32>(own->mTile));
    mIdentifier = own->mID;
    mImageName = own->mImageName.Get();
}

// The curve is taken as a count and a pointer to the seed's points; without a seed it keeps what
// it had.
void cHybridGlimsyPictureRail::Init(HybridSeed* seed) {
    mAttributes.mbActive = false;
    mClosestIndex = -1;
    mbDontSleep = 1;
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedGlimsyPictureRail*>(seed);
        mBezier.mCount = own->mBezierCount;
        mBezier.mpData = own->mpBezier.Get();
    }
}

void cHybridGlimsyPictureRail::DeInit() {
    mhMailbox.Deinit();
    mAttributes.mbActive = false;
}

void cHybridGlimsyPictureRail::Tweak(u32 field, const void* value) {
    // Field 1 is the number that "Bezier" has in the rail's attribute table below, so the two must
    // change together.
    if (field == 1 && value != nullptr) {
        mBezier = HybridTweakValue<BezierAttribute>(value);
    }
}

// [SECTION] Registration

namespace {

constinit auto gHybridGlimsyPictureOffsetEntries = HybridPluginTable<2>({
    {offsetof(cHybridGlimsyPicture, mRender), ePLUGIN_RENDER},
    {offsetof(cHybridGlimsyPicture, mAudio), ePLUGIN_AUDIO},
});
constinit auto gHybridGlimsyNoPluginsOffsetEntries = HybridPluginTable<0>({});

// Offsets point into the seed, not the live picture. Field numbers belong to one kind: ImageName
// is 0 here but 1 for the card.
constexpr HybridAttributeEntry gHybridGlimsyPictureMetaTags[] = {
    {4, 1, offsetof(HybridSeedGlimsyPicture, mImageName), 0, "ImageName"},
    {4, 0, offsetof(HybridSeedGlimsyPicture, mTile), 1, "Tile"},
    {4, 0, offsetof(HybridSeedGlimsyPicture, mTileVariation), 2, "TileVariation"},
    {4, 0, offsetof(HybridSeedGlimsyPicture, mPictureType), 3, "PictureType"},
    {4, 0, offsetof(HybridSeedGlimsyPicture, mSize), 4, "Size"},
    {4, 0, offsetof(HybridSeedGlimsyPicture, mID), 5, "ID"},
    {},
};
constexpr HybridAttributeTable gHybridGlimsyPictureAttributeTable(gHybridGlimsyPictureMetaTags);

constexpr HybridAttributeEntry gHybridGlimsyPlaceholderMetaTags[] = {
    {4, 0, offsetof(HybridSeedGlimsyPlaceholder, mTile), 0, "Tile"},
    {4, 0, offsetof(HybridSeedGlimsyPlaceholder, mPictureType), 1, "PictureType"},
    {4, 0, offsetof(HybridSeedGlimsyPlaceholder, mSize), 2, "Size"},
    {},
};
constexpr HybridAttributeTable gHybridGlimsyPlaceholderAttributeTable(gHybridGlimsyPlaceholderMetaTags);

constexpr HybridAttributeEntry gHybridGlimsyCardMetaTags[] = {
    {4, 0, offsetof(HybridSeedGlimsyCard, mTile), 0, "Tile"},
    {4, 1, offsetof(HybridSeedGlimsyCard, mImageName), 1, "ImageName"},
    {4, 0, offsetof(HybridSeedGlimsyCard, mID), 2, "ID"},
    {},
};
constexpr HybridAttributeTable gHybridGlimsyCardAttributeTable(gHybridGlimsyCardMetaTags);

// The curve's entry starts at the count, with the pointer right behind it in the seed. Init reads
// these two and leaves picture and speed unread.
constexpr HybridAttributeEntry gHybridGlimsyPictureRailMetaTags[] = {
    {16, 0, offsetof(HybridSeedGlimsyPictureRail, mPicture), 0, "Picture"},
    {8, 0, offsetof(HybridSeedGlimsyPictureRail, mBezierCount), 1, "Bezier", eHYBRIDFIELD_VECTORS},
    {4, 0, offsetof(HybridSeedGlimsyPictureRail, mSpeed), 2, "Speed"},
    {},
};
constexpr HybridAttributeTable gHybridGlimsyPictureRailAttributeTable(gHybridGlimsyPictureRailMetaTags);

// The rail's seed-defaults hook sets nothing: a rail placed without a curve has an empty one.
void HybridSeedGlimsyPictureRail_Init(HybridSeed*) {}

}  // namespace

constinit HybridInfo gHybridGlimsyPictureInfo("HybridGlimsyPicture", HybridConstruct<cHybridGlimsyPicture>,
                                              gHybridGlimsyPictureOffsetEntries.data(), &cHybridGlimsyPicture::mBaseID,
                                              sizeof(cHybridGlimsyPicture), sizeof(HybridSeedGlimsyPicture),
                                              &gHybridGlimsyPictureAttributeTable, HybridSeedGlimsyPicture_Init);
constinit HybridInfo gHybridGlimsyPlaceholderInfo("HybridGlimsyPlaceholder", HybridConstruct<cHybridGlimsyPlaceholder>,
                                                  gHybridGlimsyNoPluginsOffsetEntries.data(),
                                                  &cHybridGlimsyPlaceholder::mBaseID, sizeof(cHybridGlimsyPlaceholder),
                                                  sizeof(HybridSeedGlimsyPlaceholder),
                                                  &gHybridGlimsyPlaceholderAttributeTable, HybridSeedGlimsyPlaceholder_Init);
// The card passes no seed-defaults function, unlike the other three kinds.
constinit HybridInfo gHybridGlimsyCardInfo("HybridGlimsyCard", HybridConstruct<cHybridGlimsyCard>,
                                           gHybridGlimsyNoPluginsOffsetEntries.data(), &cHybridGlimsyCard::mBaseID,
                                           sizeof(cHybridGlimsyCard), sizeof(HybridSeedGlimsyCard),
                                           &gHybridGlimsyCardAttributeTable, nullptr);
constinit HybridInfo gHybridGlimsyPictureRailInfo("HybridGlimsyPictureRail", HybridConstruct<cHybridGlimsyPictureRail>,
                                                  gHybridGlimsyNoPluginsOffsetEntries.data(),
                                                  &cHybridGlimsyPictureRail::mBaseID, sizeof(cHybridGlimsyPictureRail),
                                                  sizeof(HybridSeedGlimsyPictureRail),
                                                  &gHybridGlimsyPictureRailAttributeTable, HybridSeedGlimsyPictureRail_Init);
