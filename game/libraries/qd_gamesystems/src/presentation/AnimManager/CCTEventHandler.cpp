/*
 * Turns named events from a character's motion into actions: plugin flags and calls, audio mail,
 * dialogue lines, particle effects and a one-shot callback. Init binds the handler to its entity,
 * builds the event ids and opens the mailbox handle; until the ids exist, HandleEvent ignores
 * everything. HandleEvent hashes the name, picks a branch by id and reads parameters through
 * EventParams, which refuses missing or mistyped values before an action starts. The ids, the
 * mailbox pointer and the random state are shared by all handlers, while the entity, mailbox
 * handle and callback belong to one.
 */
#include "presentation/AnimManager/CCTEventHandler.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "audio/CCTAudioManager.h"
#include "babble/Babble2Manager.h"
#include "head_manager/HeadManager.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Characters.h"
#include "AudioMain.h"
#include "platform/console_memory.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/character_ai/PluginCharacterAI.h"
#include "plugins/collision_audio/PluginCollisionAudio.h"
#include "plugins/flammable/PluginFlammable.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "plugins/information/PluginInformation.h"
#include "plugins/physics/PluginPhysics.h"

// Indexed by the physics plugin's last collision id to give the suffix of a surface effect's name.
// The order is therefore fixed, and the null at index 10 means that no effect is played on that
// surface.
const char* const CCTEventHandler_BefSurfaces[kBefSurfaceCount] = {
    "OLD_SYSTEM", "DUSTLIGHT", "DUSTLIGHT", "DUSTLIGHT", "DUSTLIGHT", "GRASS",     "GRASS",     "SWAMP",
    "DUSTLIGHT",  "DUSTLIGHT", nullptr,     "DUSTLIGHT", "DUSTHEAVY", "DUSTLIGHT", "DUSTLIGHT", "DUSTHEAVY",
    "DUSTLIGHT",  "DUSTLIGHT", "GRASS",     "DUSTLIGHT", "DUSTLIGHT", "SYSTEM",
};

namespace {

// [SECTION] Parameters

// The host bytes of [address, address + size) when that range lies inside one arena of console memory.
const u8* ConsoleRange(u32 address, u64 size, u64* room) {
    const struct {
        u32 base;
        u8* begin;
        u32 size;
    } arenas[2] = {{Platform::kMem1ConsoleBase, Platform::Mem1Begin(), Platform::Mem1Size()},
                   {Platform::kMem2ConsoleBase, Platform::Mem2Begin(), Platform::Mem2Size()}};
    for (const auto& arena : arenas) {
        // Subtracting the base before comparing avoids computing base + size, which could wrap in
        // 32 bits. For a base of 0x1000 and a size of 0x100, address 0x10F0 gives offset 0xF0, so
        // 0x10 bytes fit and 0x11 are refused.
        if (address >= arena.base && address - arena.base < arena.size) {
            const u64 offset = address - arena.base;
            if (offset + size > arena.size) {
                return nullptr;
            }
            // The bytes left up to the arena's end, which String uses to limit its search for a
            // terminator.
            if (room != nullptr) {
                *room = arena.size - offset;
            }
            return arena.begin + offset;
        }
    }
    return nullptr;
}

// Reads an event's parameters by position, each read checking the count and the type. The runtime
// hands the block over from loaded motion data, so nothing in it is trusted.
class EventParams {
public:
    // Keeps the name and block by reference, so both must outlive the reader. An array outside
    // console memory leaves mParams null; nothing is reported until a parameter is actually
    // requested, so events that take none stay silent.
    EventParams(const char* eventName, const ChrCntl_EventParamBlock& block) : mEventName(eventName), mBlock(block) {
        if (block.numParams > 0) {
            mParams = reinterpret_cast<const ChrCntl_EventParam*>(
                ConsoleRange(block.params.Address(), u64{block.numParams} * sizeof(ChrCntl_EventParam), nullptr));
        }
    }

    // A string parameter (null text allowed); false, with one trace, when it is missing or not a string.
    bool String(u32 index, const char*& text) {
        const ChrCntl_EventParam* param = At(index, "a string");
        if (param == nullptr) {
            return false;
        }
        if (param->type != CHRCNTL_EVENT_PARAM_STRING) {
            return Refuse(index, "a string");
        }
        u32 address = 0;
        std::memcpy(&address, param->paramVal, 4);
        // A zero address is a valid parameter without text, so it succeeds with null and the
        // callers have to cope with a null string.
        if (address == 0) {
            text = nullptr;
            return true;
        }
        u64 room = 0;
        const u8* bytes = ConsoleRange(address, 1, &room);
        // The length is unknown, so one byte is range-checked first and the terminator is then
        // sought within the rest of the arena. Text that runs to the arena's end without one is
        // refused.
        if (bytes == nullptr || std::memchr(bytes, 0, static_cast<std::size_t>(room)) == nullptr) {
            return Refuse(index, "a string");
        }
        text = reinterpret_cast<const char*>(bytes);
        return true;
    }

    // An integer (or enumerator) parameter; false, with one trace, when missing or of another type.
    bool Int(u32 index, s32& value) {
        const ChrCntl_EventParam* param = At(index, "an integer");
        if (param == nullptr) {
            return false;
        }
        if (param->type != CHRCNTL_EVENT_PARAM_INT && param->type != CHRCNTL_EVENT_PARAM_ENUM) {
            return Refuse(index, "an integer");
        }
        value = param->IntValue();
        return true;
    }

private:
    // After one refusal all further reads fail, so an event whose first parameter is bad cannot go
    // on with the others.
    const ChrCntl_EventParam* At(u32 index, const char* what) {
        if (mRefused) {
            return nullptr;
        }
        if (index >= mBlock.numParams || mParams == nullptr) {
            Refuse(index, what);
            return nullptr;
        }
        return &mParams[index];
    }

    // Returns false so that a reader can report and fail in one statement. The flag limits an
    // event to one trace however many reads follow.
    bool Refuse(u32 index, const char* what) {
        if (!mRefused) {
            PlatformTrace("CCTEventHandler - WARNING event \"%s\" has no %s as parameter %u; the event is skipped\n",
                          mEventName, what, index);
        }
        mRefused = true;
        return false;
    }

    const char* mEventName;
    const ChrCntl_EventParamBlock& mBlock;
    const ChrCntl_EventParam* mParams = nullptr;
    bool mRefused = false;
};

// The cast relies on the manager holding an object of type T under T::kKind. A null entity gives
// null, so callers can pass an optional one and test just the result.
template <typename T>
T* Plugin(const Hybrid* entity) {
    return entity != nullptr ? static_cast<T*>(gHybridManager.GetpPlugin(entity, T::kKind)) : nullptr;
}

// The next surface-effect random number in [0, 1): the low 23 bits of the state as a mantissa.
float NextSurfaceRandom() {
    u32& state = CCTEventHandler::msRandomState;
    // Each number takes two steps of the generator, wrapping modulo 2^32. From state 0 the steps
    // give 41 and then 41 * 69069 + 41 = 2831870, and 2831870 / 2^23 is about 0.3376.
    state = state * 69069u + 41u;
    state = state * 69069u + 41u;
    // The constant supplies the exponent of 1.0, so the bits form a float in [1, 2); subtracting 1
    // moves it to [0, 1).
    return std::bit_cast<float>(0x3F800000u | (state & 0x007FFFFFu)) - 1.0f;
}

}  // namespace

// [SECTION] Set-up

void CCTEventHandler::ResetForTests() {
    // Clears the shared state only. Events are ignored afterwards until some handler runs Init
    // again and rebuilds the ids.
    msInitialisedHashes = false;
    msAudioMailbox = nullptr;
    msAudioMailboxLookedUp = false;
    msRandomState = 0;
}

void CCTEventHandler::Init(Hybrid& entity) {
    mpHybrid = &entity;
    // The ids are shared, so the first handler to be set up builds them and later ones skip the
    // hashing.
    if (!msInitialisedHashes) {
        msAudioEventId = ELFHASH::BuildHash("vorsk:audio");
        msInterruptAnimId = ELFHASH::BuildHash("anim:interrupt");
        msFootClampLeftId = ELFHASH::BuildHash("anim:left_foot_clamp");
        msFootClampRightId = ELFHASH::BuildHash("anim:right_foot_clamp");
        msFootReleaseLeftId = ELFHASH::BuildHash("anim:left_foot_release");
        msFootReleaseRightId = ELFHASH::BuildHash("anim:right_foot_release");
        msBabbleEventId = ELFHASH::BuildHash("babble");
        msBrisaEventId = ELFHASH::BuildHash("particle_trigger");
        msHeadTrackOffId = ELFHASH::BuildHash("anim:head_track_off");
        msHeadTrackOnId = ELFHASH::BuildHash("anim:head_track_on");
        msCharacterInAirId = ELFHASH::BuildHash("anim:character_in_air");
        msSpellCastId = ELFHASH::BuildHash("anim:spell_cast");
        msLeftArmIkOffId = ELFHASH::BuildHash("anim:arm_ik_off_left");
        msRightArmIkOffId = ELFHASH::BuildHash("anim:arm_ik_off_right");
        msGameFlammableEventId = ELFHASH::BuildHash("game:flammable");
        msGameCallbackEventId = ELFHASH::BuildHash("game:callback");
        msSetExpressionId = ELFHASH::BuildHash("anim:set_expression");
        msInitialisedHashes = true;
    }
    if (!msAudioMailboxLookedUp) {
        msAudioMailbox = gPostOffice.GetMailboxByName("cctaudio");
        // Recorded even when no mailbox was found, so a failed lookup is not repeated by later
        // handlers; the mailbox must exist before the first Init.
        msAudioMailboxLookedUp = true;
    }
    mAudioMailboxHandle.Create();
    if (msAudioMailbox != nullptr) {
        mAudioMailboxHandle.Init(msAudioMailbox, false, false);
    }
}

// Undoes Init in reverse order, closing the handle before destroying it. The shared mailbox
// pointer stays for the other handlers.
void CCTEventHandler::DeInit() {
    mAudioMailboxHandle.Deinit();
    mAudioMailboxHandle.Destroy();
    mAudioMailboxHandle.mpMailbox = nullptr;
}

// [SECTION] Events

void CCTEventHandler::HandleEvent(char* name, ChrCntl_EventParamBlock* params) {
    if (params == nullptr || name == nullptr) {
        return;
    }
    const u32 hash = ELFHASH::BuildHash(name);
    if (hash == 0 || !msInitialisedHashes) {
        return;
    }
    EventParams read(name, *params);
    PluginAnimate* animate = Plugin<PluginAnimate>(mpHybrid);
    if (hash == msAudioEventId) {
        const char* category = nullptr;
        const char* event = nullptr;
        // The reads stop at the first failure, so the audio event is sent only when both strings
        // were accepted, either of which may be null.
        if (read.String(0, category) && read.String(1, event)) {
            HandleAudioEvent(category, event);
        }
    } else if (hash == msInterruptAnimId) {
        if (animate != nullptr) {
            animate->m_IsInterruptable = true;
        }
    } else if (hash == msFootClampLeftId || hash == msFootClampRightId || hash == msFootReleaseLeftId ||
               hash == msFootReleaseRightId) {
        if (animate != nullptr) {
            // Two flags cover the four foot events: a right release gives right = true and clamp =
            // false, a left clamp the opposite.
            const bool right = hash == msFootClampRightId || hash == msFootReleaseRightId;
            const bool clamp = hash == msFootClampLeftId || hash == msFootClampRightId;
            animate->SetFootClamp(right ? PluginAnimate::eFOOT_RIGHT : PluginAnimate::eFOOT_LEFT, clamp);
        }
    } else if (hash == msHeadTrackOffId || hash == msHeadTrackOnId) {
        if (PluginHeadTracking* head = Plugin<PluginHeadTracking>(mpHybrid)) {
            if (hash == msHeadTrackOffId) {
                head->DisabledByAnim(PluginHeadTracking::DISABLE_SPEED_FAST);
            } else {
                head->EnabledByAnim();
            }
        }
    } else if (hash == msCharacterInAirId) {
        if (animate != nullptr) {
            animate->m_IsCharacterInAir = true;
        }
    } else if (hash == msSpellCastId) {
        if (PluginCharacterAI* ai = Plugin<PluginCharacterAI>(mpHybrid)) {
            ai->mSpellCastCCTEvent = true;
        }
    } else if (hash == msLeftArmIkOffId || hash == msRightArmIkOffId) {
        if (animate != nullptr) {
            animate->ArmIkOffUntilAnimEnd(hash == msLeftArmIkOffId);
        }
    } else if (hash == msBabbleEventId) {
        const char* line = nullptr;
        if (read.String(0, line)) {
            HandleBabbleEvent(line);
        }
    } else if (hash == msBrisaEventId) {
        const char* effect = nullptr;
        const char* locator = nullptr;
        s32 kind = 0;
        s32 attached = 0;
        // Parameters are positional: effect, kind, locator, attached. All four must be read before
        // the effect is started, so a bad last one drops the whole event.
        if (read.String(0, effect) && read.Int(1, kind) && read.String(2, locator) && read.Int(3, attached)) {
            HandleBrisaEvent(effect, kind, locator, attached);
        }
    } else if (hash == msGameFlammableEventId) {
        s32 value = 0;
        if (read.Int(0, value)) {
            if (PluginFlammable* flammable = Plugin<PluginFlammable>(mpHybrid)) {
                // 0 ignites and 1 extinguishes; another value leaves the fire alone. The character
                // AI flag is written in all cases, even without a flammable plugin, and becomes
                // true only for 0.
                if (value == 0) {
                    flammable->Ignite();
                } else if (value == 1) {
                    flammable->Extinguish();
                }
            }
            if (PluginCharacterAI* ai = Plugin<PluginCharacterAI>(mpHybrid)) {
                ai->mFlammableCCTEvent = value == 0;
            }
        }
    } else if (hash == msGameCallbackEventId) {
        HandleCallbackEvent();
    }
    // "anim:set_expression" and names outside the vocabulary do nothing.
}

// Gathers the facts a listener needs into one mail message, taken from whichever plugins the
// entity has. A missing plugin gives 0 or false instead of stopping the message; only a missing
// entity or a failed message allocation drops the event.
void CCTEventHandler::HandleAudioEvent(const char* category, const char* event) {
    if (mpHybrid == nullptr) {
        return;
    }
    cCCTAudioMailMessage* message = cCCTAudioMailMessage::CreateNewMessage();
    if (message == nullptr) {
        return;
    }
    message->m_MessageId = msAudioEventId;
    message->m_CategoryId = category != nullptr ? audio::helper::MakeHash(category) : 0;
    message->m_EventId = event != nullptr ? audio::helper::MakeHash(event) : 0;
    message->m_Position = mpHybrid->mPosition;
    const PluginInformation* information = Plugin<PluginInformation>(mpHybrid);
    message->m_CharacterId = information != nullptr ? static_cast<u32>(information->m_CharId) : 0u;
    const PluginAgent* agent = Plugin<PluginAgent>(mpHybrid);
    // True only for a character whose agent interface exists and is marked as player controlled;
    // the null tests must stay ahead of the last read.
    message->m_PlayerCharacter = IsACharacter(mpHybrid) && agent != nullptr && agent->m_pAgentInterface != nullptr &&
                                 agent->m_pAgentInterface->m_PlayerControlled;
    const PluginPhysics* physics = Plugin<PluginPhysics>(mpHybrid);
    message->m_SurfaceId = physics != nullptr ? physics->m_LastCollisionId : 0u;
    message->m_ObjectType = 0;
    // Surface 0 identifies no particular surface here, so the object last stood on is consulted
    // for its collision type instead. With a non-zero surface the object type remains 0.
    if (physics != nullptr && physics->m_LastCollisionId == 0) {
        const PluginAnimate* animate = Plugin<PluginAnimate>(mpHybrid);
        const Hybrid* stoodOn = animate != nullptr ? animate->GetHybridLastStoodOn() : nullptr;
        if (const PluginCollisionAudio* sound = Plugin<PluginCollisionAudio>(stoodOn)) {
            message->m_ObjectType = sound->GetCollisionType();
        }
    }
    mAudioMailboxHandle.SendMail(message);
}

void CCTEventHandler::HandleBabbleEvent(const char* line) {
    const PluginInformation* information = Plugin<PluginInformation>(mpHybrid);
    if (information == nullptr || line == nullptr) {
        return;
    }
    const s32 id = information->m_CharId;
    // The id indexes the name table directly, so negative and too large values must be turned away
    // before the lookup below.
    if (id < 0 || static_cast<u32>(id) >= CharacterId::kCharacterIdNameCount) {
        PlatformTrace("CCTEventHandler - WARNING character id %d has no name; the dialogue line \"%s\" is skipped\n", id,
                      line);
        return;
    }
    char text[kNameCapacity];
    // The line is found by the hash of character name, hyphen and line: "A" and "hello" give
    // "A-hello". Text beyond the buffer is cut off, and the hash is then taken of the shortened
    // text.
    std::snprintf(text, sizeof text, "%s-%s", CharacterId::gCharacterIdEnumNames[id], line);
    Babble2GameInputData input(mpHybrid, nullptr);
    gAudioManager.mBabbleManager.Play(audio::helper::MakeHash(text), &input, nullptr, nullptr);
}

void CCTEventHandler::HandleBrisaEvent(const char* effect, s32 kind, const char* locator, s32 attached) {
    PluginAnimate* animate = Plugin<PluginAnimate>(mpHybrid);
    if (animate == nullptr) {
        return;
    }
    float random = 0.0f;
    // Declared outside the surface branch because effect may point into it until the final call.
    char surfaceName[kNameCapacity];
    if (effect != nullptr && std::strncmp(effect, "EL_FF", 5) == 0) {
        // Drawn before the surface is looked up, so the shared sequence advances even when the
        // effect is then dropped. Effects without this prefix pass 0 and leave the sequence alone.
        random = NextSurfaceRandom();
        if (const PluginPhysics* physics = Plugin<PluginPhysics>(mpHybrid)) {
            // Ids beyond the table fall back to entry 0. An effect "EL_FF_X" on surface 5 becomes
            // "EL_FF_X_GRASS", and on an out-of-range surface "EL_FF_X_OLD_SYSTEM".
            const u32 surface = physics->m_LastCollisionId < kBefSurfaceCount ? physics->m_LastCollisionId : 0u;
            const char* suffix = CCTEventHandler_BefSurfaces[surface];
            if (suffix == nullptr) {
                return;
            }
            std::snprintf(surfaceName, sizeof surfaceName, "%s_%s", effect, suffix);
            effect = surfaceName;
        }
    }
    if (effect != nullptr) {
        // The fourth argument is the inverse of the event's parameter: attached = 0 passes true.
        animate->m_BrisaModule.ReceiveBrisaEvent(effect, kind, locator, attached == 0, random);
    }
}

void CCTEventHandler::HandleCallbackEvent() {
    // The callback is copied out and the member cleared before the call, so it fires once and a
    // new callback registered from inside it is kept. Clearing afterwards would erase that one.
    const Callback0<void> callback = mCallbackEventCallback;
    mCallbackEventCallback = Callback0<void>();
    callback();
}
