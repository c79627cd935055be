#pragma once
// The console's settings and identity in the framework's own terms: the game's language code, the
// console menu's language code, the television's aspect and the calendar time. No state of its
// own apart from the last time read.
//  - GetLanguageCode and GetOSLanguageCode read platform state only and may be called from the
//    disc-error thread too; they answer the very pointers of the language table
//    (Morwel::Modules::gpEnglish ...), so callers may compare codes by pointer.
//  - GetTime writes Morwel::System::eTime: main thread only.
#include "NGC/Screen.h"
#include "platform/types.h"

namespace Morwel::System {

// Calendar time as the framework passes it; Month counts from 1, DayOfWeek from Sunday = 0.
struct ETime {
    s32 Year;
    s32 Month;
    s32 DayOfWeek;
    s32 Day;
    s32 Hour;
    s32 Minute;
    s32 Second;
    s32 Milliseconds;
    s32 Microseconds;
};

// The last time read by GetTime.
extern ETime eTime;

// The signed-in user profiles of systems that have them; this one has none, so no listener is ever
// called.
class SystemUserProfile {
public:
    struct ProfileSettings {
        bool mbGamerYAxisInversion = false;
        u32 miRumble = 0;
    };
    enum EUserSigninState : s32 {
        E_USERSIGNINSTATE_NOTSIGNEDIN = 0,
        E_USERSIGNINSTATE_SIGNEDIN = 1,
    };
    virtual ~SystemUserProfile() = default;
};

// What a listener of the user profile hears, on the main thread.
class SystemUserProfileListener {
public:
    virtual ~SystemUserProfileListener() = default;
    virtual void UserNameChanged(u32 controller, const char* name) = 0;
    virtual void ProfileSettingsChanged(u32 controller, const SystemUserProfile::ProfileSettings& settings) = 0;
    virtual void SigninStateChanged(u32 controller, SystemUserProfile::EUserSigninState state) = 0;
    virtual void UIClosed() = 0;
};

// "EN-GB" or "EN-US", from the disc's game code or, failing that, the television format. Never null.
const char* GetLanguageCode();
// The code for the console menu's language, or null for a setting outside the ten known ones.
const char* GetOSLanguageCode();
// eTVASPECT_16_9 when the screen is set to 16:9, otherwise eTVASPECT_4_3.
eTvAspectType GetScreenAspectRatio();
// Reads the clock into eTime and answers a copy. The flag is not used.
ETime GetTime(bool flag = false);

}  // namespace Morwel::System
