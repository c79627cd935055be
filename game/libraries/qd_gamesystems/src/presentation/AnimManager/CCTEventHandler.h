#pragma once
// The animation-event sink that the animation and animated-model plugins give each animated entity.
// The character-animation runtime calls HandleEvent when a running motion reaches a named event; the
// handler knows a fixed vocabulary (names matched case-insensitively through their ELF hash) and turns
// each into an action on the entity's plugins, a mail to the animation audio ("cctaudio"), a dialogue
// line or an effect. An event whose parameters are missing or of the wrong type is skipped with one
// trace; a missing plugin, mailbox or audio object makes its action do nothing.
// Main thread only (the runtime delivers events while it advances an instance).
#include "Common/Callback.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "mailbox/PostOffice.h"
#include "platform/types.h"

class Hybrid;

// Suffixes of surface effects by the surface id of the entity's last collision (null: no effect).
constexpr u32 kBefSurfaceCount = 22;
extern const char* const CCTEventHandler_BefSurfaces[kBefSurfaceCount];

class CCTEventHandler : public ICCTEventHandler {
public:
    // Longest effect or dialogue name formed from an event (longer ones are cut).
    static constexpr u32 kNameCapacity = 128;

    ~CCTEventHandler() override = default;
    void HandleEvent(char* name, ChrCntl_EventParamBlock* params) override;

    // Binds the handler to the entity; the first call of the program hashes the vocabulary and looks
    // the "cctaudio" mailbox up once.
    void Init(Hybrid& entity);
    void DeInit();

    // Fires once on the next "game:callback" event, then reverts to doing nothing.
    void SetCallback(const Callback0<void>& callback) { mCallbackEventCallback = callback; }

    Hybrid* mpHybrid = nullptr;
    cMailboxHandle mAudioMailboxHandle;
    Callback0<void> mCallbackEventCallback;

    static inline u32 msAudioEventId = 0;
    static inline u32 msInterruptAnimId = 0;
    static inline u32 msFootClampLeftId = 0;
    static inline u32 msFootClampRightId = 0;
    static inline u32 msFootReleaseLeftId = 0;
    static inline u32 msFootReleaseRightId = 0;
    static inline u32 msBabbleEventId = 0;
    static inline u32 msBrisaEventId = 0;
    static inline u32 msHeadTrackOffId = 0;
    static inline u32 msHeadTrackOnId = 0;
    static inline u32 msCharacterInAirId = 0;
    static inline u32 msSpellCastId = 0;
    static inline u32 msLeftArmIkOffId = 0;
    static inline u32 msRightArmIkOffId = 0;
    static inline u32 msGameFlammableEventId = 0;
    static inline u32 msGameCallbackEventId = 0;
    static inline u32 msSetExpressionId = 0;
    static inline bool msInitialisedHashes = false;
    // Looked up once per program; null when the program has no such mailbox.
    static inline cMailbox* msAudioMailbox = nullptr;
    static inline bool msAudioMailboxLookedUp = false;
    // State of the random numbers of surface effects.
    static inline u32 msRandomState = 0;

    // Tests only: the program's once-only look-ups and the random state start again.
    static void ResetForTests();

private:
    void HandleAudioEvent(const char* category, const char* event);
    void HandleBabbleEvent(const char* line);
    void HandleBrisaEvent(const char* effect, s32 kind, const char* locator, s32 attached);
    void HandleCallbackEvent();
};
