#pragma once
// The disc-error handler: a watchdog thread that polls the drive every 10 ms while its status may be
// other than idle or busy, and otherwise sleeps until it may be.
//  - When the drive needs the player (no disc, wrong disc, a read to retry) the game is frozen: the
//    simulation paused through the program's run-time hook (SetRunTimeHooks), rendering stopped, the main
//    thread suspended (it stops at its next freeze point: Platform::ThreadFreezePoint once per
//    main-loop pass), all rumble stopped; the picture is saved and a text message drawn over it.
//  - While the drive reads again a "reading" line with a moving dot is shown; any other status puts
//    the picture back, resumes the main thread and the game runs on where it stopped.
//  - A fatal drive error is terminal: reset is inhibited and its message stays.
//  - An error that arises while reset is inhibited (saving) is acted on once the inhibit is lifted.
// Other parts read m_inError, from their own threads, to hold back their work while an error sequence
// is in progress; it is written only by the handler's thread.
#include <atomic>

#include "platform/os.h"
#include "platform/types.h"

namespace SAS {

class ErrorHandler {
public:
    static constexpr u32 kStackSize = 16384;
    static constexpr s32 kThreadPriority = 16;

    // Message languages, as GetLanguage answers them.
    enum Language : int {
        kEnglish = 0,
        kFrench = 2,
        kGerman = 3,
        kItalian = 4,
        kSpanish = 5,
        kSwedish = 8,
        kDutch = 10,
        kJapanese = 11,
    };

    ErrorHandler() = default;
    ~ErrorHandler();
    ErrorHandler(const ErrorHandler&) = delete;
    ErrorHandler& operator=(const ErrorHandler&) = delete;

    // Records the calling thread as the main thread and starts the disc-error thread. Once.
    void Init();
    // Freezes the game; nothing when an error sequence is already in progress.
    void BeginErrorHandler();
    // Draws the message for one drive status.
    void PrintDVDErrorMsg(s32 status);
    // Draws the fatal-error message in one of the message languages.
    void PrintDVDFatalError(int language);
    // The message language of a language code (compared by identity with the language table's codes);
    // null or empty: the game's language code.
    static int GetLanguage(const char* code);
    // Puts the calling thread to sleep for that many time-base ticks.
    static void ThreadSleep(s64 ticks);

    // What freezing and unfreezing the game means beyond the thread (rumble, simulation, platform pause,
    // movie), installed by the program; none: nothing more. Called on the disc-error thread while the
    // main thread is frozen.
    static void SetRunTimeHooks(void (*begin)(), void (*end)()) {
        msRunTimeBegin = begin;
        msRunTimeEnd = end;
    }
    static inline void (*msRunTimeBegin)() = nullptr;
    static inline void (*msRunTimeEnd)() = nullptr;

    // Host: ends the disc-error thread at its next poll and waits for it (the console never ends it).
    // A frozen main thread is resumed first.
    void Shutdown();
    bool IsRunning() const { return mRunning; }

    alignas(32) u8 mErrorThreadStack[kStackSize] = {};
    OSThread mErrorThread{};
    OSThread* mMainThread = nullptr;
    std::atomic<bool> m_inError{false};  // from the start of an error sequence to the end of its recovery

    // The thread's loop; returns only after Shutdown.
    void Run();

private:
    // Reads the drive status; false when the thread is asked to end.
    bool Poll(s32& status);
    void Recover();
    void WaitWhileResetInhibited();
    // Between two polls while the drive is fine: sleeps until its status may have changed.
    void AwaitNextPoll();

    std::atomic<bool> mQuit{false};
    bool mRunning = false;
    bool mMainSuspended = false;
};

// The body of the disc-error thread; `handler` is the ErrorHandler.
void* DVDErrorThread(void* handler);
// The alarm of ThreadSleep: resumes the thread recorded beside the alarm.
void ThreadAlarmHandler(OSAlarm* alarm, OSContext* context);

// The reading screen's dot: passes since it last moved, and its position (0 to 9). Never reset.
extern int dottycounter;
extern int numdots;

}  // namespace SAS

// The one disc-error handler.
SAS::ErrorHandler* SAS_geterrorhandler();

