/*
 * Turns trigger messages into audio mail. Init hashes the three line names and binds five mailbox
 * handles; SimUpdate then drains the private mailbox and passes each enter, exit or inside message
 * to its own handler, which sends that event's line through SendLine. The mailbox pointers and
 * sent counts are static and shared by all audio triggers, while the handles belong to each one. A
 * line id of 0 ends the handler before any mail goes out or the music conductor is told.
 */
#include "hybrids/HybridAudioTrigger.h"

#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "audio/AudioMailMessage.h"
#include "audio/AudioManager.h"
#include "hybrids/HybridKind.h"

namespace {

using Seed = HybridSeedAudioTrigger;
using Trigger = cHybridAudioTrigger;

constinit auto gAudioTriggerOffsets = HybridPluginTable<1>({{offsetof(Trigger, mTriggerBox), ePLUGIN_TRIGGER}});

constexpr HybridAttributeEntry gAudioTriggerMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {4, 1, offsetof(Seed, mLineOnEnter), 1, "LineOnEnter"},
    {4, 1, offsetof(Seed, mLineOnExit), 2, "LineOnExit"},
    {4, 1, offsetof(Seed, mLineOnInside), 3, "LineOnInside"},
    {},
};
constexpr HybridAttributeTable gAudioTriggerAttributeTable(gAudioTriggerMetaTags);

}  // namespace

constinit HybridInfo gHybridAudioTriggerInfo("HybridAudioTrigger", HybridConstruct<Trigger>, gAudioTriggerOffsets.data(),
                                             &Trigger::mBaseID, sizeof(Trigger), sizeof(Seed), &gAudioTriggerAttributeTable,
                                             nullptr);

// The order must match kMailboxNames, because one index picks the handle, the name, the looked-up
// mailbox and the count. The index is not checked here, so callers stay below kMailboxes.
cMailboxHandle* cHybridAudioTrigger::Handle(u32 mailbox) {
    cMailboxHandle* handles[kMailboxes] = {&m_SfxMailboxHandle, &m_MusicMailboxHandle, &m_ReverbMailboxHandle,
                                           &m_AmbienceMailboxHandle, &m_MixerMailboxHandle};
    return handles[mailbox];
}

void cHybridAudioTrigger::Init(HybridSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    if (own != nullptr) {
        m_AudioTriggerAttributes.m_LineOnEnterId = audio::helper::MakeHash(own->mLineOnEnter.Get());
        m_AudioTriggerAttributes.m_LineOnExitId = audio::helper::MakeHash(own->mLineOnExit.Get());
        m_AudioTriggerAttributes.m_LineOnInsideId = audio::helper::MakeHash(own->mLineOnInside.Get());
    }
    if (!msMailboxesLookedUp) {
        msMailboxesLookedUp = true;
        for (u32 i = 0; i < kMailboxes; ++i) {
            msMailboxes[i] = gPostOffice.GetMailboxByName(kMailboxNames[i]);
        }
    }
    // The handles are created even where the lookup found no mailbox, so DeInit can take down all
    // five without asking which were bound.
    for (u32 i = 0; i < kMailboxes; ++i) {
        cMailboxHandle* handle = Handle(i);
        handle->Create();
        if (msMailboxes[i] != nullptr) {
            handle->Init(msMailboxes[i], false, true);
        }
    }
}

void cHybridAudioTrigger::DeInit() {
    for (u32 i = 0; i < kMailboxes; ++i) {
        Handle(i)->Deinit();
        Handle(i)->Destroy();
    }
}

void cHybridAudioTrigger::SimUpdate(const cTime&) {
    while (const cMailMessage* mail = m_MailBox.GetMail()) {
        // The class id and size are checked before the cast; mail that fails either test is
        // removed below without any effect.
        if (mail->muID == cTriggerMessage::suMailMessageClassID && mail->muSize >= sizeof(cTriggerMessage)) {
            const auto* trigger = static_cast<const cTriggerMessage*>(mail);
            HybridRef thing;
            thing.Register(trigger->m_HybridRef);
            switch (trigger->m_MessageType) {
                case ENTER:
                    // Filtering covers entering alone: the exit and inside lines of the same
                    // trigger still go out. A filtered entry skips OnThingEnter as a whole, so the
                    // music conductor does not hear of it either.
                    if (!FilterMessage()) {
                        OnThingEnter(thing);
                    }
                    break;
                case EXIT: OnThingExit(thing); break;
                case INSIDE: OnThingInside(thing); break;
                default: break;
            }
        }
        // Runs for each mail, handled or not, and comes after the last use of the mail's data,
        // since the trigger pointer points into it.
        m_MailBox.SetMailAsReadAndDelete();
    }
}

bool cHybridAudioTrigger::FilterMessage() const {
    // Just the hash of the enter line is kept after Init, so the names are hashed again and
    // compared as numbers.
    const u32 line = m_AudioTriggerAttributes.m_LineOnEnterId;
    return line == audio::helper::MakeHash("amb_swt_stadium_external") || line == audio::helper::MakeHash("stadium_ext");
}

void cHybridAudioTrigger::SendLine(u32 line, const char* event) {
    for (u32 i = 0; i < kMailboxes; ++i) {
        // Each mailbox gets a message of its own, because its readers delete mail once read. If
        // one cannot be created, just that mailbox goes without and the loop carries on.
        cAudioMailMessage* message = cAudioMailMessage::CreateNewMessage();
        if (message == nullptr) {
            continue;
        }
        message->m_MessageId = line;
        cMailboxHandle* handle = Handle(i);
        // Only the count and the trace depend on a bound mailbox; the message is handed to
        // SendMail in either case.
        if (handle->mpMailbox != nullptr) {
            ++msMailsSent[i];
            PlatformTrace("Audio trigger %s: %s line %08x to %s\n", mpEntityName != nullptr ? mpEntityName : "?", event, line,
                          kMailboxNames[i]);
        }
        handle->SendMail(message);
    }
}

void cHybridAudioTrigger::OnThingEnter(const HybridRef&) {
    const u32 line = m_AudioTriggerAttributes.m_LineOnEnterId;
    if (line == 0) {
        return;
    }
    SendLine(line, "enter");
    if (MusicConductor* conductor = gAudioManager.mpMusicConductor) {
        conductor->ExitedTrigger(line);
    }
}

void cHybridAudioTrigger::OnThingExit(const HybridRef&) {
    const u32 line = m_AudioTriggerAttributes.m_LineOnExitId;
    if (line == 0) {
        return;
    }
    SendLine(line, "exit");
    if (MusicConductor* conductor = gAudioManager.mpMusicConductor) {
        conductor->ExitedTrigger(line);
    }
}

void cHybridAudioTrigger::OnThingInside(const HybridRef&) {
    const u32 line = m_AudioTriggerAttributes.m_LineOnInsideId;
    if (line != 0) {
        SendLine(line, "inside");
    }
}

// Triggers that are already initialised keep the bindings in their own handles; the new lookup
// serves those initialised afterwards.
void cHybridAudioTrigger::ResetForTests() {
    msMailboxesLookedUp = false;
    for (u32 i = 0; i < kMailboxes; ++i) {
        msMailboxes[i] = nullptr;
        msMailsSent[i] = 0;
    }
}
