#pragma once
// The disc-error handler: the watchdog that freezes the game while the drive needs the player.
// Other parts read m_inError to hold back their work while an error sequence is in progress.

namespace SAS {

class ErrorHandler {
public:
    ErrorHandler() = default;

    bool m_inError = false;  // from the start of an error sequence to the end of its recovery
};

}  // namespace SAS

// The one disc-error handler.
SAS::ErrorHandler* SAS_geterrorhandler();
