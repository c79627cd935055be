#pragma once
// "HybridAudioTrigger": a trigger volume that mails an audio line (its name hash) to the five audio
// mailboxes the sound players listen on ("AudioSFX", "Music", "AudioReverb", "Ambience", "AudioMixer",
// in that order) when something enters, leaves or stays inside, and tells the music conductor on
// entering and leaving. The mailboxes are looked up once per run, by the first audio trigger initialised;
// one missing then stays missing, and mail to it is dropped. Entering a stadium-exterior line sends
// nothing. Main thread only.
#include "Common/Endian.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "mailbox/PostOffice.h"
#include "plugins/region/PluginTrigger.h"

struct HybridSeedAudioTrigger : HybridSeed {
    Ptr32<const char> mLineOnEnter;   // "LineOnEnter": audio line name, or null
    Ptr32<const char> mLineOnExit;    // "LineOnExit"
    Ptr32<const char> mLineOnInside;  // "LineOnInside"
};

struct sAudioTriggerAttributes {
    u32 m_LineOnEnterId = 0;
    u32 m_LineOnExitId = 0;
    u32 m_LineOnInsideId = 0;
};

class cHybridAudioTrigger : public Hybrid {
public:
    static constexpr u32 kMailboxes = 5;
    static constexpr const char* kMailboxNames[kMailboxes] = {"AudioSFX", "Music", "AudioReverb", "Ambience", "AudioMixer"};

    void Create() override { m_MailBox.Init(); }
    void Destroy() override { m_MailBox.Deinit(); }
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    cPrivateMailbox* GetMailBox() override { return &m_MailBox; }

    void OnThingEnter(const HybridRef& thing);
    void OnThingExit(const HybridRef& thing);
    void OnThingInside(const HybridRef& thing);
    // Whether entering sends nothing: the enter line is a stadium-exterior line.
    bool FilterMessage() const;

    // Mails sent through bound handles since start (or the last reset), by mailbox in handle order.
    static u32 MailsSent(u32 mailbox) { return mailbox < kMailboxes ? msMailsSent[mailbox] : 0; }
    // Tests only: the next Init looks the mailboxes up again; the counts start afresh.
    static void ResetForTests();

    PluginTrigger mTriggerBox;
    sAudioTriggerAttributes m_AudioTriggerAttributes;
    cPrivateMailbox m_MailBox;
    cMailboxHandle m_SfxMailboxHandle;
    cMailboxHandle m_MusicMailboxHandle;
    cMailboxHandle m_ReverbMailboxHandle;
    cMailboxHandle m_AmbienceMailboxHandle;
    cMailboxHandle m_MixerMailboxHandle;

    static inline u32 mBaseID = 0;

private:
    cMailboxHandle* Handle(u32 mailbox);
    // One mail with the line to each bound handle, in handle order.
    void SendLine(u32 line, const char* event);

    static inline bool msMailboxesLookedUp = false;
    static inline cMailbox* msMailboxes[kMailboxes] = {};
    static inline u32 msMailsSent[kMailboxes] = {};
};

extern constinit HybridInfo gHybridAudioTriggerInfo;
