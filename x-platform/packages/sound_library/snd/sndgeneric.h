#pragma once
// The generic player: plays whole sound files or memory images by handing them to pluggable format
// handlers, chosen by probing (the first to answer at least 95). No handler is registered here by
// default; the lists start empty. Calls come from the main thread; the start node runs as a
// variable-timer client on the driver thread and the parser where the stream's reads complete.
#include "file/TarnFileStream.h"
#include "snd/snd.h"

namespace Snd {

enum Status : s32 { STATUS_PLAYING = 0, STATUS_PAUSED = 1, STATUS_STOPPED = 2, STATUS_OVER = 3 };

class GenericPlayer;

// A handler's functions, by the slots the player uses.
struct FormatHandler {
    void* (*createMem)(GenericPlayer* player, const void* data, u32 size, s32 parameter);          // 0
    void* (*createStream)(GenericPlayer* player, const void* data, u32 size, void* parse, s32 parameter);  // 1
    void (*pause)(void* instance);                                                               // 3
    void (*resume)(void* instance);                                                              // 4
    void (*stopRelease)(void* instance);                                                         // 5
    void (*setVolume)(void* instance, f32 volume);                                               // 9
    Status (*status)(void* instance);                                                            // 12
    s32 (*feed)(void* instance, const void* data, u32 size);  // 15: the stream parse result
    void (*start)(void* instance);                                                               // 16
};

// A probe answers its confidence (0 .. 100) and names its handler.
using FormatProbe = s32 (*)(const void* data, u32 size, const FormatHandler** handler, s32* parameter);
struct FormatHandlerNode {
    FormatHandlerNode* next;
    FormatHandlerNode* previous;
    FormatProbe probe;
};
struct FormatHandlerList {
    FormatHandlerNode* head;
    FormatHandlerNode* tail;
};
extern FormatHandlerList memFormatHandlers;
extern FormatHandlerList fileFormatHandlers;
extern FormatHandlerList guidFormatHandlers;
void AddFormatHandler(FormatHandlerList* list, FormatHandlerNode* node);
void ClearFormatHandlers();

class GenericPlayer {
public:
    explicit GenericPlayer(TarnFile::Stream* stream = nullptr) : mStream(stream) {}

    // Each answers -4 for a null player.
    static Result PlayFile(GenericPlayer* player, const char* name, s32 offset = 0, s32 size = -1);
    static Result PlayMem(GenericPlayer* player, const void* data, u32 size);
    static Result Pause(GenericPlayer* player);
    static Result Resume(GenericPlayer* player);
    static Result Stop(GenericPlayer* player);
    static Result SetVolume(GenericPlayer* player, f32 volume);
    static Result GetPlayStatus(GenericPlayer* player, Status* status);

    const FormatHandler* mHandler = nullptr;
    void* mInstance = nullptr;
    f32 mVolume = 1.0f;
    u8* mParseBuffer = nullptr;
    VariableTimerNode mRampNode{};
    u8 mRampActive = 0;
    u8 mPaused = 0;
    TarnFile::Stream* mStream;
    Status mStatus = STATUS_STOPPED;
    s32 mRequest = 0;
    VariableTimerNode mStartNode{};
    const char* mName = nullptr;
    s32 mSize = -1;
    s32 mParameter = 0;

    void RefreshStatus();

private:
    void Cleanup();
};

TarnFile::Stream::ParseReturnValue gp_GenericParser(void* data, u32 bytes, int request, void* player,
                                                    TarnFile::Stream::FilterFunction, void*, u32* chunkBytes);
void VariableTimerServerInitParser(void* player);

// A stream channel's volume and its ramp (the streamed channels keep one per channel).
struct StreamVolState {
    f32 volume;
    f32 rate;  // per variable tick; 0.0 when no ramp runs
    VariableTimerNode node;
};
// Stores the volume; a running ramp is cancelled and its node unlinked.
void StreamVolSetState(StreamVolState* state, f32 volume);

}  // namespace Snd
