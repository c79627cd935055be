#pragma once
// Screen code bound to a UI package. A cFeBase registers itself as its package's screen code, so the
// package's game messages reach its HandleEvent, and detaches when it goes; it never unloads the
// package (whoever pushed or loaded it does, after destroying the code). cFeScreen adds what full
// screens share: a sound map played on the engine's special events, a default button the package can
// ask to select, and the last button pressed; building one starts the package's intro. Main thread only.
#include "FEngModule/FEng/FEngine.h"
#include "FEngModule/FEngIntegration/FEngPackageCode.h"
#include "Frontend/GuiComponents.h"
#include "platform/types.h"

class FEPackage;
struct FEObject;

constexpr u32 FEMSG_Intro = 0x030009EB;             // "INTRO"
constexpr u32 FEMSG_Outro = 0x03707398;             // "OUTRO"
constexpr u32 FEMSG_Wobble = 0x83B1759A;            // "WOBBLE"
constexpr u32 FEMSG_SetDefaultButton = 0x4DB2C1CC;  // "SETDEFAULTBUTTON"
constexpr u32 FEMSG_Continue = 0xDE02CF84;          // "CONTINUE"
constexpr u32 FEMSG_Back = 0x001335F0;              // "BACK"

class cFeBase : public FEngPackageCode {
public:
    explicit cFeBase(FEPackage* package);
    ~cFeBase() override;
    cFeBase(const cFeBase&) = delete;
    cFeBase& operator=(const cFeBase&) = delete;

    FEPackage* GetPackage() const { return m_pPackage; }
    // Queues the message to the target of this package (an object, or a target code through
    // FETargetCode: FETARGET_Package for the package as a whole) and runs the engine's queue at once,
    // so the package has answered on return.
    void SendMessageTo(u32 message, FEObject* target) const;

    FEPackage* m_pPackage;
};

extern const GUISoundMapElement GLOBAL_FRONTEND_SOUND_MAP[11];

class cFeScreen : public cFeBase {
public:
    static constexpr u32 kNoButton = 0xFFFFFFFFu;

    explicit cFeScreen(FEPackage* package);
    ~cFeScreen() override = default;

    // A null first row switches sounds off.
    void SetSoundMap(const GUISoundMapElement* first, const GUISoundMapElement* last);
    void SetDefaultButton(u32 nameHash) { m_DefaultButtonHash = nameHash; }
    // True when the message asked for the default button and was consumed: the button became current,
    // or it is excluded from selection and nothing changed.
    bool HandleDefaultButtonMsg(u32 message);
    // Remembers a pressed button and plays the message's sound.
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    const GUISoundMapElement* m_soundMap_first;
    const GUISoundMapElement* m_soundMap_last;
    u32 m_DefaultButtonHash = 0;
    u32 m_LastButtonPressed = kNoButton;

    static u32 m_WiiActiveControllerState;
};
