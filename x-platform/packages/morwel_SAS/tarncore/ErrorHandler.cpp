/*
 * Watches the disc drive from a thread of its own and, while the drive reports an error, holds the
 * game frozen behind a text message. Run is the loop: Poll reads a status, BeginErrorHandler
 * freezes the game, PrintDVDErrorMsg redraws the message on each pass, and Recover undoes the
 * freeze once the status names no error. m_inError stays set across errors that follow one
 * another, so the freeze is done once and undone once. Init must run on the thread that is to be
 * frozen. Shutdown raises mQuit, which Poll turns into the end of the loop, and then joins the
 * thread.
 */
#include "tarncore/ErrorHandler.h"

#include <cstring>

#include "NGC/RomFont.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "framework/core/input/NGCResetButton.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"
#include "platform/dvd.h"
#include "platform/pad.h"
#include "platform/vi.h"
#include "platform/wpad.h"

namespace {

// Constant-initialised, so it is ready before any constructor runs. At program exit its destructor
// ends a thread that is still running.
constinit SAS::ErrorHandler sErrorHandler;

// The time base ticks at a quarter of the bus clock. The division by 1000 comes before the
// multiplication, so ticks per millisecond are a whole number: at a bus clock of 243 MHz, 60750,
// and 10 ms are 607500 ticks.
constexpr s64 TicksFromMs(s64 ms) { return OS_BUS_CLOCK / 4 / 1000 * ms; }

constexpr s32 kStatusFatal = -1;
constexpr s32 kStatusBusy = 1;
constexpr s32 kStatusWaiting = 2;
constexpr s32 kStatusNoDisc = 4;
constexpr s32 kStatusWrongDisc = 6;
constexpr s32 kStatusRetry = 11;

// The console redraws its message screens with no pause between passes; here each pass waits a little
// so that the watchdog does not take a whole host core.
constexpr s64 kMessagePassMs = 10;

bool IsUserError(s32 status) { return status == kStatusNoDisc || status == kStatusWrongDisc || status == kStatusRetry; }

s16 CentreX() { return static_cast<s16>(Screen::current_ScreenWidth / 2); }

// A frozen main thread can no longer end a rumble it has started, so the handler does it.
void StopPadMotors() {
    for (s32 channel = 0; channel < 4; ++channel) {
        PADControlMotor(channel, 0);
    }
}

void StopRemoteMotors() {
    for (s32 channel = 0; channel < 4; ++channel) {
        WPADControlMotor(channel, WPAD_MOTOR_STOP);
    }
}

// Takes the message off the screen and prepares a fresh one.
void ReplaceScreen() {
    // The closing Store leaves things as BeginErrorHandler does, so the next Restore, here or in
    // Recover, again has a Store before it.
    GCROMFONT::Restore();
    GCROMFONT::RestoreFrameBuffer();
    GCROMFONT::Store();
}

// The disc's edition decides between the two English and Spanish texts (and one French line): the
// European game code is not US, the US code is, anything else goes by the television.
bool IsUSEdition() {
    if (const DVDDiskID* disc = DVDGetCurrentDiskID()) {
        if (std::memcmp(disc->gameName, "VK2P", 4) == 0) {
            return false;
        }
        if (std::memcmp(disc->gameName, "VK2E", 4) == 0) {
            return true;
        }
    }
    return Screen::m_TVSystemType == 1;
}

// One message as three screen lines. A sentence may run on from the second line into the third, as
// in the Spanish texts.
struct FatalText {
    const char* lines[3];
};

// Latin-1 bytes: the built-in font draws accented letters from single bytes.
constexpr FatalText kTextGerman = {{"Ein Fehler ist aufgetreten.",
                                "Dr\xFC" "cke den Ausgabeknopf, entnimm die Disc und schalte die Wii-Konsole aus.",
                                "Bitte lies die Wii-Bedienungsanleitung, um weitere Informationen zu erhalten."}};
// The literal is split after \xE9 because a hex escape takes in every hex digit that follows it:
// an "f" directly behind would become part of the number.
constexpr FatalText kTextFrenchUS = {{"Une erreur est survenue.",
                                  "Appuyez sur le bouton EJECT, retirez le disque et \xE9teignez la console.",
                                  "Veuillez vous r\xE9" "f\xE9rer au mode d'emploi de la Wii pour plus de d\xE9tails."}};
constexpr FatalText kTextFrench = {{"Une erreur est survenue.",
                                "Appuyez sur le bouton EJECT, retirez le disque et \xE9teignez la console.",
                                "Veuillez vous r\xE9" "f\xE9rer au mode d'emploi Wii pour plus de d\xE9tails."}};
constexpr FatalText kTextItalian = {{"Si \xE8 verificato un errore.",
                                 "Premi il pulsante EJECT, estrai il disco e spegni la console.",
                                 "Per maggiori informazioni, consulta il manuale di istruzioni della console Wii."}};
constexpr FatalText kTextSpanishUS = {{"Ocurri\xF3 un Error.",
                                   "Oprime el Bot\xF3n EJECT, saca el disco y apaga la consola. Consulta el ",
                                   "manual de operaciones de la consola Wii para obtener m\xE1s informaci\xF3n."}};
constexpr FatalText kTextSpanish = {{"Se ha producido un error.",
                                 "Pulsa el Bot\xF3n EJECT, extrae el disco y apaga la consola. Consulta el ",
                                 "manual de instrucciones de la consola Wii para obtener m\xE1s informaci\xF3n."}};
constexpr FatalText kTextDutch = {{"Er is een fout opgetreden.",
                               "Druk op de EJECT-knop, verwijder de disk en zet het Wii-systeem uit.",
                               "Lees de Wii-handleiding voor meer informatie."}};
constexpr FatalText kTextEnglishUS = {{"An error has occurred.",
                                   "Press the Eject Button, remove the disc, and turn off the power to the console.",
                                   "Please read the Wii Operations Manual for further instructions."}};
constexpr FatalText kTextEnglish = {{"An error has occurred.",
                                 "Press the EJECT Button, remove the disc, and turn off the power to the console.",
                                 "Please read the Wii Operations Manual for further instructions."}};

}  // namespace

SAS::ErrorHandler* SAS_geterrorhandler() { return &sErrorHandler; }

namespace SAS {

int dottycounter = 0;
int numdots = 0;

void ThreadAlarmHandler(OSAlarm* alarm, OSContext*) {
    OSResumeThread(static_cast<OSThread*>(OSGetAlarmUserData(alarm)));
}

// Suspends the caller and lets a one-shot alarm resume it, so only the calling thread stops.
void ErrorHandler::ThreadSleep(s64 ticks) {
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    OSSetAlarmUserData(&alarm, OSGetCurrentThread());
    // The alarm is set and the thread suspended with interrupts off: the wake-up cannot come first.
    const BOOL level = OSDisableInterrupts();
    OSSetAlarm(&alarm, ticks, ThreadAlarmHandler);
    OSSuspendThread(OSGetCurrentThread());
    OSRestoreInterrupts(level);
    // The alarm lives on this stack frame. Cancelling it keeps it from firing after the return if
    // something else resumed the thread first.
    OSCancelAlarm(&alarm);
}

// The thread runs on a stack inside this object and uses its members, so it must have ended before
// they go.
ErrorHandler::~ErrorHandler() {
    if (mRunning) {
        Shutdown();
    }
}

// Does nothing while the thread runs; after Shutdown it can start it again. If the thread cannot
// be created mRunning stays false, and Shutdown then has nothing to join.
void ErrorHandler::Init() {
    if (mRunning) {
        return;
    }
    mMainThread = OSGetCurrentThread();
    mQuit.store(false);
    // The stack is passed by its upper end, as it grows downwards. The thread is created suspended
    // and first runs at the resume below.
    if (!OSCreateThread(&mErrorThread, DVDErrorThread, this, mErrorThreadStack + kStackSize, kStackSize, kThreadPriority,
                        0)) {
        return;
    }
    mRunning = true;
    OSResumeThread(&mErrorThread);
}

void ErrorHandler::Shutdown() {
    if (!mRunning) {
        return;
    }
    // The flag is raised before the wake-up, so that a woken thread finds it set.
    mQuit.store(true);
    Platform::DvdWakeStatusWatchers();
    OSJoinThread(&mErrorThread, nullptr);
    mRunning = false;
    // Run can end in the middle of an error with the main thread still frozen. The flag is read
    // only after the join, when the disc-error thread can no longer change it.
    if (mMainSuspended) {
        OSResumeThread(mMainThread);
        mMainSuspended = false;
    }
}

void* DVDErrorThread(void* handler) {
    static_cast<ErrorHandler*>(handler)->Run();
    return nullptr;
}

// Also gives up when the thread is to end, as the join in Shutdown would otherwise wait for the
// inhibit to lift.
void ErrorHandler::WaitWhileResetInhibited() {
    while (NGCResetButton::ms_bInhibitReset && !mQuit.load()) {
        ThreadSleep(TicksFromMs(10));
    }
}

// On false `status` keeps its old value, so callers must leave without looking at it.
bool ErrorHandler::Poll(s32& status) {
    if (mQuit.load()) {
        return false;
    }
    status = DVDGetDriveStatus();
    return true;
}

void ErrorHandler::Run() {
    s32 status = 0;
    for (;;) {
        WaitWhileResetInhibited();
        if (!Poll(status)) {
            return;
        }
        if (status == kStatusFatal) {
            BeginErrorHandler();
            // Must follow BeginErrorHandler, which waits for the inhibit to be lifted and would
            // otherwise wait for this one.
            NGCResetButton::InhibitReset(true);
            // The status read here is not looked at: only a request to end leaves this loop.
            do {
                PrintDVDErrorMsg(kStatusFatal);
                ThreadSleep(TicksFromMs(kMessagePassMs));
            } while (Poll(status));
            return;
        }
        if (IsUserError(status)) {
            // Poll overwrites `status`, so the error is kept apart. With no disc (4), a change to
            // waiting (2) keeps the message, busy (1) leads to the reading screen, and wrong disc
            // (6) skips that screen and is taken up by the next round.
            const s32 errorStatus = status;
            BeginErrorHandler();
            while (status == errorStatus || status == kStatusWaiting) {
                PrintDVDErrorMsg(errorStatus);
                ThreadSleep(TicksFromMs(kMessagePassMs));
                if (!Poll(status)) {
                    return;
                }
            }
            ReplaceScreen();
            while (status == kStatusBusy) {
                if (!Poll(status)) {
                    return;
                }
                NGCResetButton::CheckResetStatus();
                GCROMFONT::Printf(CentreX(), 274, "Reading the Game Disc... ");
                // The dot moves on every tenth pass, about every 100 ms, and is back at the start
                // after ten moves.
                if (++dottycounter == 10) {
                    dottycounter = 0;
                    numdots = (numdots + 1) % 10;
                }
                // Ten spaces and the terminator. numdots stays within 0 to 9, so the terminator is
                // never overwritten and the text keeps its width: 3 gives three spaces, the dot
                // and six spaces.
                char dots[11] = "          ";
                dots[numdots] = '.';
                GCROMFONT::Printf(CentreX(), 230, "%s", dots);
                VISetBlack(FALSE);
                VIFlush();
                ThreadSleep(TicksFromMs(kMessagePassMs));
            }
            ReplaceScreen();
            continue;  // the next status decides: another error, or recovery
        }
        if (m_inError) {
            Recover();
        }
        AwaitNextPoll();
    }
}

void ErrorHandler::AwaitNextPoll() {
    const u32 seen = Platform::DvdStatusGeneration();
    if (mQuit.load()) {
        return;
    }
    // The host's drive leaves idle and busy only when its status is set or scripted: until then a poll
    // every 10 ms would only wake the process 100 times a second for nothing.
    if (Platform::DvdStatusIsItsOwn()) {
        Platform::DvdAwaitStatusGeneration(seen);
        return;
    }
    ThreadSleep(TicksFromMs(10));
}

// The picture is put back and the end hook called while the main thread is still frozen. m_inError
// is cleared last, so those who read it hold back until all is restored.
void ErrorHandler::Recover() {
    StopRemoteMotors();
    GCROMFONT::Restore();
    GCROMFONT::RestoreFrameBuffer();
    if (msRunTimeEnd != nullptr) {
        msRunTimeEnd();
    }
    if (mMainSuspended) {
        OSResumeThread(mMainThread);
        mMainSuspended = false;
    }
    Scene::rendering_enabled = true;
    m_inError = false;
}

void ErrorHandler::BeginErrorHandler() {
    if (m_inError) {
        return;
    }
    // Set before the waits below, so that other threads hold back their work from the first
    // moment.
    m_inError = true;
    WaitWhileResetInhibited();
    if (msRunTimeBegin != nullptr) {
        msRunTimeBegin();
    }
    // Rendering is stopped and waited for while the main thread still runs; it is suspended only
    // afterwards.
    if (Scene::init) {
        Scene::rendering_enabled = false;
        ThreadSleep(TicksFromMs(120));
        Scene::WaitRender(true);
        Scene::WaitRender(true);
        ThreadSleep(TicksFromMs(120));
    }
    // A caller on the main thread must not suspend itself. mMainSuspended records that a resume is
    // owed.
    if (mMainThread != nullptr && mMainThread != OSGetCurrentThread()) {
        OSSuspendThread(mMainThread);
        mMainSuspended = true;
    }
    // Leaves the main thread time to reach its freeze point before the motors are stopped and the
    // picture is stored.
    ThreadSleep(TicksFromMs(50));
    StopPadMotors();
    StopRemoteMotors();
    GCROMFONT::Store();
}

// Called again on every pass. It also checks the reset button, which the frozen main thread cannot
// do.
void ErrorHandler::PrintDVDErrorMsg(s32 status) {
    NGCResetButton::CheckResetStatus();
    StopPadMotors();
    const s16 x = CentreX();
    switch (status) {
        case kStatusNoDisc:
        case kStatusWrongDisc:
            GCROMFONT::Printf(x, 266, "Please insert the ");
            GCROMFONT::Printf(x, 294, "TOLLYVAR Gala Box disc.");
            break;
        case kStatusRetry:
            GCROMFONT::Printf(x, 256, "The disc could not be read.");
            GCROMFONT::Printf(x, 274, "Refer to the Wii Operations");
            GCROMFONT::Printf(x, 292, "Manual for details.");
            break;
        case kStatusFatal:
            PrintDVDFatalError(GetLanguage(Morwel::System::GetOSLanguageCode()));
            break;
        default:
            break;
    }
    // The screen may have been black when the error came. The change takes effect only through the
    // flush.
    VISetBlack(FALSE);
    VIFlush();
}

// A language without a text of its own, such as Swedish or Japanese, gets the English one.
void ErrorHandler::PrintDVDFatalError(int language) {
    const bool us = IsUSEdition();
    const FatalText* text = us ? &kTextEnglishUS : &kTextEnglish;
    switch (language) {
        case kGerman:
            text = &kTextGerman;
            break;
        case kFrench:
            text = us ? &kTextFrenchUS : &kTextFrench;
            break;
        case kItalian:
            text = &kTextItalian;
            break;
        case kSpanish:
            text = us ? &kTextSpanishUS : &kTextSpanish;
            break;
        case kDutch:
            text = &kTextDutch;
            break;
        default:
            break;
    }
    const s16 x = CentreX();
    GCROMFONT::Printf(x, 256, "%s", text->lines[0]);
    GCROMFONT::Printf(x, 274, "%s", text->lines[1]);
    GCROMFONT::Printf(x, 292, "%s", text->lines[2]);
}

// Pointers are compared, not letters: a copy of a code matches nothing and gives English. The
// codes must therefore come from the language table itself.
int ErrorHandler::GetLanguage(const char* code) {
    if (code == nullptr || code[0] == '\0') {
        code = Morwel::System::GetLanguageCode();
        if (code == nullptr) {
            return kEnglish;
        }
    }
    using namespace Morwel::Modules;
    if (code == gpEnglish) return kEnglish;
    if (code == gpFrench) return kFrench;
    if (code == gpSpanish) return kSpanish;
    if (code == gpGerman) return kGerman;
    if (code == gpItalian) return kItalian;
    if (code == gpDutch) return kDutch;
    if (code == gpSwedish) return kSwedish;
    if (code == gpJapanese) return kJapanese;
    return kEnglish;
}

}  // namespace SAS
