#pragma once
// The request front over the dialogue manager of the audio module. A handle names one of the queue's
// sequences (its place + 1); 0 is none.
#include "platform/types.h"

class Hybrid;
class Babble2Callback;
class Babble2InputData;
class IBabble2Sequence;
namespace CharacterId {
enum ECharacterId : s32;
}

namespace SpeechMapper {

// By the name's audio hash (null gives 0).
u32 RequestDialogue(const char* name, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback);
u32 RequestDialogue(const char* name, Babble2InputData* input, Babble2Callback* callback);
u32 RequestDialogue(u32 hash, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback);
// Hash 0: none; else the manager's queued sequence.
u32 RequestDialogue(u32 hash, Babble2InputData* input, Babble2Callback* callback);
bool StartDialogue(u32 handle);
bool CancelDialogue(u32 handle, bool fade);
// Also stops every running lip sync.
bool SkipDialogueLine(u32 handle);
bool IsCurrentlyPlayingOrQueued(u32 handle);
bool IsCurrentlyPlaying(u32 handle);
bool IsEmpty(u32 handle);
s32 GetParticipants(u32 handle, CharacterId::ECharacterId* ids, s32 max);
void SetSubtitleOverride(u32 handle, bool on);

IBabble2Sequence* FromHandle(u32 handle);
u32 ToHandle(const IBabble2Sequence* sequence);

}  // namespace SpeechMapper
