// The generic player and its format-handler lists.
#include "snd/sndgeneric.h"

#include <cstring>

#include "snd/sndpktplay.h"

namespace Snd {

// Plays a file or a memory image through whichever registered handler recognises its first bytes.
// PlayMem probes at once, whereas PlayFile queues a stream request and leaves the probing to
// gp_GenericParser, which creates the handler's instance from the first large enough chunk and
// feeds it the later ones. A timer client started by PlayFile waits for that handler to appear,
// starts it and removes itself. From then on the player forwards calls to the handler's function
// table, where a slot may be null, and caches the handler's answer in mStatus. Stop undoes all of
// this and comes before each new play on a used player.
FormatHandlerList memFormatHandlers{};
FormatHandlerList fileFormatHandlers{};
FormatHandlerList guidFormatHandlers{};

// Appends at the tail, so handlers added earlier are probed first. The node itself is linked, not
// a copy, so it must outlive its place in the list and can be in one list at a time.
void AddFormatHandler(FormatHandlerList* list, FormatHandlerNode* node) {
    node->next = nullptr;
    node->previous = list->tail;
    if (list->tail != nullptr) list->tail->next = node;
    else list->head = node;
    list->tail = node;
}

void ClearFormatHandlers() { memFormatHandlers = fileFormatHandlers = guidFormatHandlers = FormatHandlerList{}; }

namespace {

constexpr s32 kConfident = 95;
constexpr u32 kProbeBytes = 34;

// The first handler in list order confident enough, or null.
const FormatHandler* Probe(const FormatHandlerList& list, const void* data, u32 size, s32* parameter) {
    for (FormatHandlerNode* n = list.head; n != nullptr; n = n->next) {
        const FormatHandler* handler = nullptr;
        s32 p = 0;
        // The first match wins, not the best: with probes answering 94, 95 and 100, the second is
        // taken. A confident probe that names no handler is passed over.
        if (n->probe != nullptr && n->probe(data, size, &handler, &p) >= kConfident && handler != nullptr) {
            *parameter = p;
            return handler;
        }
    }
    return nullptr;
}

// A node that is alone in the timer list has two null links, so the list head has to be compared
// as well.
bool Linked(const VariableTimerNode& node) { return node.next != nullptr || node.previous != nullptr || gVariableTimerList == &node; }

void Unlink(VariableTimerNode& node) {
    if (Linked(node)) Util::RemoveVariableTimerClient(&node);
}

}  // namespace

void GenericPlayer::RefreshStatus() {
    // Without a handler, an instance or a status function the last known status stands.
    if (mHandler != nullptr && mInstance != nullptr && mHandler->status != nullptr) mStatus = mHandler->status(mInstance);
}

// Clearing the pointer makes a repeated call harmless, since the sound heap ignores a null free.
void GenericPlayer::Cleanup() {
    SNDSYS_entercritical();
    SNDMEMI_free(mParseBuffer);
    mParseBuffer = nullptr;
    SNDSYS_leavecritical();
}

Result GenericPlayer::PlayFile(GenericPlayer* player, const char* name, s32 offset, s32 size) {
    if (player == nullptr) return -4;
    if (player->mStream == nullptr) return -4;
    if (player->mHandler != nullptr || player->mRequest != 0) {
        player->RefreshStatus();
        if (player->mHandler == nullptr && player->mRequest != 0) {
            // A request without a handler may be replaced only once the parser has given up on it
            // and set STATUS_OVER; until then the file is still waiting to be recognised.
            if (player->mStatus != STATUS_OVER) return -5;
            Stop(player);
        }
    }
    if (player->mStatus == STATUS_PLAYING || player->mStatus == STATUS_PAUSED) return -5;
    Stop(player);
    player->mName = name;
    player->mSize = size;
    // Twelve ring entries give 12 * 32 + 160 = 544 bytes plus the platform's overhead, and 260
    // more bytes are added for the handler's createStream.
    const s32 bytes = SNDPKTPLAY_overhead(12) + 260;
    SNDSYS_entercritical();
    player->mParseBuffer = static_cast<u8*>(SNDMEMI_allocz(bytes));
    SNDSYS_leavecritical();
    if (player->mParseBuffer == nullptr) return -2;
    // The sound heap does not clear what it hands out, so the buffer is zeroed here.
    std::memset(player->mParseBuffer, 0, static_cast<std::size_t>(bytes));
    player->mRequest = player->mStream->QueueFile(name, offset, gp_GenericParser, player);
    player->mStatus = STATUS_PLAYING;
    player->mStartNode.function = VariableTimerServerInitParser;
    player->mStartNode.argument = player;
    SNDSYS_entercritical();
    Util::AddVariableTimerClient(&player->mStartNode);
    SNDSYS_leavecritical();
    return 0;
}

Result GenericPlayer::PlayMem(GenericPlayer* player, const void* data, u32 size) {
    if (player == nullptr) return -4;
    if (player->mHandler != nullptr) {
        player->RefreshStatus();
        if (player->mStatus == STATUS_PLAYING || player->mStatus == STATUS_PAUSED) return -5;
        Stop(player);
    }
    player->mStartNode.function = nullptr;
    // Null data is not an error: the player simply reads as over, and 0 is returned.
    if (data == nullptr) {
        player->mStatus = STATUS_OVER;
        return 0;
    }
    s32 parameter = 0;
    const FormatHandler* handler = Probe(memFormatHandlers, data, size, &parameter);
    if (handler == nullptr) {
        player->mStatus = STATUS_OVER;
        return -2;
    }
    player->mHandler = handler;
    player->mParameter = parameter;
    player->mInstance = handler->createMem != nullptr ? handler->createMem(player, data, size, parameter) : nullptr;
    player->RefreshStatus();
    return 0;
}

Result GenericPlayer::Pause(GenericPlayer* player) {
    if (player == nullptr) return -4;
    if (player->mRampActive) player->mPaused = 1;
    if (player->mHandler != nullptr) {
        if (player->mHandler->pause != nullptr) player->mHandler->pause(player->mInstance);
        player->RefreshStatus();
    } else if (player->mRequest != 0 && player->mStream != nullptr) {
        const int state = player->mStream->GetRequestState(player->mRequest);
        // With no handler to pause yet, only the player's own status changes, and only while the
        // request is in neither state 0 nor state 3.
        if (state != 0 && state != 3) player->mStatus = STATUS_PAUSED;
    }
    return 0;
}

Result GenericPlayer::Resume(GenericPlayer* player) {
    if (player == nullptr) return -4;
    player->mPaused = 0;
    if (player->mHandler != nullptr) {
        if (player->mHandler->resume != nullptr) player->mHandler->resume(player->mInstance);
        player->RefreshStatus();
    } else if (player->mStatus == STATUS_PAUSED) {
        player->mStatus = STATUS_STOPPED;
    }
    return 0;
}

Result GenericPlayer::Stop(GenericPlayer* player) {
    if (player == nullptr) return -4;
    SNDSYS_entercritical();
    // Both timer nodes come off first, inside the critical section, so that no timer callback
    // starts or ramps an instance that is about to be released.
    if (player->mRampActive) {
        Unlink(player->mRampNode);
        player->mRampActive = 0;
    }
    Unlink(player->mStartNode);
    SNDSYS_leavecritical();
    // Cancelled before the handler is released, because the parser feeds arriving chunks to that
    // same instance.
    if (player->mRequest != 0 && player->mStream != nullptr) player->mStream->CancelRequest(player->mRequest);
    player->mRequest = 0;
    if (player->mHandler != nullptr && player->mHandler->stopRelease != nullptr) player->mHandler->stopRelease(player->mInstance);
    player->mHandler = nullptr;
    player->mInstance = nullptr;
    // The parse buffer was lent to the instance by createStream, so it is freed only after
    // stopRelease.
    player->Cleanup();
    player->mStatus = STATUS_STOPPED;
    return 0;
}

Result GenericPlayer::SetVolume(GenericPlayer* player, f32 volume) {
    if (player == nullptr) return -4;
    // An explicit volume ends a running ramp, which would otherwise go on changing it.
    if (player->mRampActive) {
        SNDSYS_entercritical();
        Unlink(player->mRampNode);
        SNDSYS_leavecritical();
        player->mRampActive = 0;
    }
    player->mVolume = volume;
    if (player->mHandler != nullptr && player->mHandler->setVolume != nullptr) player->mHandler->setVolume(player->mInstance, volume);
    return 0;
}

Result GenericPlayer::GetPlayStatus(GenericPlayer* player, Status* status) {
    if (player == nullptr) return -4;
    if (player->mHandler != nullptr) {
        player->RefreshStatus();
    } else if (player->mRequest != 0 && player->mStream != nullptr) {
        const int state = player->mStream->GetRequestState(player->mRequest);
        // The request has ended and no handler took the file. Stop writes STATUS_STOPPED, so
        // STATUS_OVER has to be set after it.
        if (state == 3 || state == 0) {
            Stop(player);
            player->mStatus = STATUS_OVER;
        }
    }
    *status = player->mStatus;
    return 0;
}

TarnFile::Stream::ParseReturnValue gp_GenericParser(void* data, u32 bytes, int, void* context,
                                                    TarnFile::Stream::FilterFunction, void*, u32* chunkBytes) {
    auto* player = static_cast<GenericPlayer*>(context);
    if (player->mHandler != nullptr) {
        *chunkBytes = bytes;
        // The feed function's answer is passed straight back to the stream, so it must use the
        // numbers of ParseReturnValue.
        const s32 more = player->mHandler->feed != nullptr ? player->mHandler->feed(player->mInstance, data, bytes) : 2;
        return static_cast<TarnFile::Stream::ParseReturnValue>(more);
    }
    // Too little to probe: 33 bytes are left unconsumed, 34 are enough.
    if (bytes < kProbeBytes) return TarnFile::Stream::kParseNone;
    s32 parameter = 0;
    const FormatHandler* handler = Probe(fileFormatHandlers, data, bytes, &parameter);
    if (handler == nullptr) {
        // mRequest stays set, and together with STATUS_OVER it lets the next PlayFile clear this
        // request away.
        player->mStatus = STATUS_OVER;
        *chunkBytes = bytes;
        return TarnFile::Stream::kParseLast;
    }
    player->mParameter = parameter;
    // The probed chunk goes to createStream and is not fed again, so the handler must take its
    // sound data from here too.
    player->mInstance = handler->createStream != nullptr ? handler->createStream(player, data, bytes, player->mParseBuffer, parameter) : nullptr;
    // Set after mInstance, because the timer client takes a non-null mHandler as its sign to start
    // the instance.
    player->mHandler = handler;
    player->RefreshStatus();
    *chunkBytes = bytes;
    return TarnFile::Stream::kParseChunk;
}

void VariableTimerServerInitParser(void* context) {
    auto* player = static_cast<GenericPlayer*>(context);
    // The node stays linked, so the check repeats on later ticks until the parser has found a
    // handler or Stop removes the node.
    if (player->mHandler == nullptr) return;
    if (player->mHandler->start != nullptr) player->mHandler->start(player->mInstance);
    Unlink(player->mStartNode);
}

void StreamVolSetState(StreamVolState* state, f32 volume) {
    state->volume = volume;
    // A rate of 0 marks that no ramp runs, so there is no node to unlink.
    if (state->rate == 0.0f) return;
    Unlink(state->node);
    state->rate = 0.0f;
}

}  // namespace Snd
