#pragma once
// The runtime's only fatal report: the message on the alert channel, then the platform panic.
// The abort handler may be replaced (tests install one that returns).

typedef void (*ABORTHANDLERFN)(const char* format, ...);

constexpr int ABORT_BUFFER_SIZE = 200;

extern "C" {
// Default SYSTEM_abortmessage.
extern ABORTHANDLERFN abort_handler_fn;
extern char AbortMsgBuffer[ABORT_BUFFER_SIZE];
extern char SystemAbortBuffer[ABORT_BUFFER_SIZE];

// Formats the message (empty for a null format) and hands it to the abort handler as "%s".
void TARN_abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints "ERROR: <message>" on the alert channel and breaks.
[[noreturn]] void SYSTEM_abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Stops the program through the platform panic.
[[noreturn]] void DEBUG_break();
}
