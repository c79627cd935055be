/*
 * Keeps a system exit request until the program is ready to act on it. HoldExitRequest, which Boot
 * installs as the exit hook, stores the request; TakeExitRequest copies it out, EndProcess carries
 * it out and ForgetExitRequest clears it. One mutex guards the flag and the request together.
 */
#include "startup/ProgramParts.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>


namespace Quorvane {

namespace {

std::mutex gExitLock;
bool gExitRequested = false;
Platform::SystemExitRequest gExitRequest{};

}  // namespace

// The first request wins: a Shutdown arriving after a Reset is dropped, yet both calls return
// true.
bool HoldExitRequest(const Platform::SystemExitRequest& request) {
    std::lock_guard<std::mutex> guard(gExitLock);
    if (!gExitRequested) {
        gExitRequested = true;
        gExitRequest = request;
    }
    return true;
}

// Copies without clearing, so repeated calls give the same request until ForgetExitRequest. When
// it returns false, the caller's request has still been overwritten, with the empty one.
bool TakeExitRequest(Platform::SystemExitRequest& request) {
    std::lock_guard<std::mutex> guard(gExitLock);
    request = gExitRequest;
    return gExitRequested;
}

const char* ExitName(Platform::SystemExit kind) {
    switch (kind) {
        case Platform::SystemExit::Shutdown:
            return "power off";
        case Platform::SystemExit::Reset:
            return "reset";
        case Platform::SystemExit::Restart:
            return "restart";
        case Platform::SystemExit::ReturnToMenu:
            return "return to the system menu";
        case Platform::SystemExit::ReturnToDataManager:
            return "return to the data manager";
        case Platform::SystemExit::HandOver:
            return "hand-over";
    }
    return "exit";
}

// Ends the process the way the system's request asks (flushing output, skipping static destructors
// while other threads still run).
[[noreturn]] void EndProcess(const Platform::SystemExitRequest& request) {
    // The hook goes first, so that the system calls below are not held as new requests.
    Platform::SetSystemExitHook(nullptr);
    std::fflush(nullptr);
    switch (request.kind) {
        case Platform::SystemExit::Reset:
            OSResetSystem(request.reset, request.resetCode, request.forceMenu);
            break;
        case Platform::SystemExit::Restart:
            OSRestart(request.resetCode);
            break;
        case Platform::SystemExit::ReturnToMenu:
            OSReturnToMenu();
            break;
        case Platform::SystemExit::ReturnToDataManager:
            OSReturnToDataManager();
            break;
        case Platform::SystemExit::Shutdown:
        case Platform::SystemExit::HandOver:
            break;
    }
    // Shutdown and HandOver come straight here; the other kinds do so only if their own call
    // returns.
    OSShutdownSystem();
    std::_Exit(Platform::ExitCodeFor(request.kind));
}

void ForgetExitRequest() {
    std::lock_guard<std::mutex> guard(gExitLock);
    gExitRequested = false;
    gExitRequest = {};
}

}  // namespace Quorvane
