#pragma once
// The storage popup: everything the storage side must put before the player while a storage task
// runs, one screen at a time. The library's guideline messages (with the library's answer options),
// the storage tasks' own questions, the saving icon and the one-time autosave notice. A storage task
// starts the popup, steps it once per logic step and goes on only while its wait code allows.
//  - Wait codes, in this order: a screen still animating 2; a screen up less than 1000 ms 1; a forced
//    wait 6; the saving icon animating 3; otherwise 0.
//  - An answer from a screen of an older guideline message is dropped (the screen still goes).
//  - A screen that cannot be put up (package missing, no memory) gives one diagnostic line: the notice
//    counts as dismissed, and a question is answered with the option that neither deletes nor
//    overwrites (the game's own questions: their second answer, "continue without"), so a headless
//    run never waits for ever. A screen whose package never reports the end of its script is waited
//    for at most kScriptWaitMs, with one line.
// Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GenericMenuChoice.h"
#include "platform/types.h"

class cFeBase;
class cFeScreen;
class cFeAutoSaveScreen;
class cFeMemoryCardScreen;

enum MemoryCardScreenChoice : s32 {
    MEMORYCARDSCREENCHOICE_ITEM1 = 0,
    MEMORYCARDSCREENCHOICE_ITEM2 = 1,
    MEMORYCARDSCREENCHOICE_ENDED = 2,
    MEMORYCARDSCREENCHOICE_MAX = 3,
};

// The generic menu's answer as the popup's: item 1 and 2, anything else MAX.
s32 GetMemoryCardChoice(GenericMenuChoice choice);

namespace Presentation {

extern const char16_t EmptyString[1];

class PopupTRC {
public:
    static constexpr s32 kLayer = 2;
    static constexpr u32 kMinimumShowMs = 1000;
    static constexpr u32 kScriptWaitMs = 5000;

    enum State : s32 {
        eInactive = 0,
        eIdle = 1,
        eClosing = 2,
        eWaitingForScreenToGo = 3,
        eShowRequested = 4,
        eShowGuideline = 5,
        eShowAutoSaveNotice = 6,
    };
    template <typename T>
    struct Request {
        T m_RequestedMessage{};
        T m_RequestedResponse1{};
        T m_RequestedResponse2{};
    };
    struct RequestPair {
        enum Type : s32 { eID = 0, eSTRING = 1 };
        Type Type = eID;
        Request<GUIStringId> ID;
        Request<const char16_t*> String;
    };

    void Start();
    s32 Update();
    s32 WaitingOnGui() const;
    // Asks a memory-card screen that is up to leave.
    void Stopping();
    // Destroys the screen at once and switches the saving icon off.
    void Stop();
    void RequestGuiScreen(GUIStringId message, GUIStringId answer1, GUIStringId answer2,
                          const Callback1<MemoryCardScreenChoice>& callback);
    // False when the notice was requested before in this run.
    bool RequestAutoSaveScreen(const Callback1<u32>& callback);
    void CreateAutoSaveGui();
    void DestroyAutoSaveGui();
    void SetAutoSaveGuiOff();
    void RemoveScreen();

    static void HandlePopupInput(PopupTRC* popup, MemoryCardScreenChoice choice);
    static void OnUpdateGuildlineCallback();

    // Tests only: back to the state of a new run.
    void ResetForTests();

    u32 m_currentScreenId = 0;
    s32 m_State = eInactive;
    s32 m_NextState = 0;
    s32 m_numberOfResponses = 0;
    cFeAutoSaveScreen* m_autoSaveScreen = nullptr;
    cFeScreen* m_fengScreen = nullptr;
    bool m_ForcedWait = false;
    bool m_fengScreenisPrompt = false;
    u32 m_RequestedGuiPending = 0;
    bool m_Active = false;
    RequestPair m_MessageRequests;
    Callback1<MemoryCardScreenChoice> m_RequestedCallback;
    u32 m_timeStamp = 0;
    Callback1<u32> m_autoSaveScreenCallback;
    bool m_autoSaveScreenOn = false;
    bool m_autoSaveWarningScreenShown = false;

    static bool ms_bOnUpdateGuildlineCallback;

    // Screens that could not be put up (each gave its line).
    u32 m_Unshowable = 0;

private:
    void CreateGuiScreen(GUIStringId message, GUIStringId answer1, GUIStringId answer2,
                         const Callback1<MemoryCardScreenChoice>& callback);
    void CreateGuiScreen(const char16_t* message, const char16_t* answer1, const char16_t* answer2,
                         const Callback1<MemoryCardScreenChoice>& callback);
    void UpdateGuiScreen(GUIStringId message, GUIStringId answer1, GUIStringId answer2,
                         const Callback1<MemoryCardScreenChoice>& callback);
    void UpdateGuiScreen(const char16_t* message, const char16_t* answer1, const char16_t* answer2,
                         const Callback1<MemoryCardScreenChoice>& callback);
    template <typename Text>
    void RefillGuiScreen(Text message, Text answer1, Text answer2, const Callback1<MemoryCardScreenChoice>& callback,
                         bool libraryText);
    // A new memory-card screen, or null (with its line) when it cannot be put up.
    cFeMemoryCardScreen* PushMemoryCardScreen(u32 answers);
    void Fill(cFeMemoryCardScreen& screen, u32 answers, const Callback1<MemoryCardScreenChoice>& callback);
    void DestroyScreen();
    // Whether the screen up must be closed before one of `answers` answers is shown.
    bool MustCloseFor(u32 answers) const;
    bool ScreenAnimating() const;

    u32 mScriptWaitStart = 0;
    mutable bool mScriptWaitReported = false;
};

extern PopupTRC gPopupTRC;

// The popup's clock in milliseconds (the framework's time base).
u32 PopupNowMs();

}  // namespace Presentation
