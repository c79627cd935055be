#include "hybrids/LevelAudioReport.h"

#include <cstdio>

#include "hybrids/HybridAudioPlayers.h"
#include "hybrids/HybridAudioTrigger.h"
#include "hybrids/rfw/HybridBrisaEffectTimerTrigger.h"

std::string LevelAudioReportLine() {
    using Player = cHybridAudioPlayerBase;
    std::string text = "quorvane: level audio: mails";
    char part[96];
    for (u32 box = 0; box < cHybridAudioTrigger::kMailboxes; ++box) {
        std::snprintf(part, sizeof part, "%s %s %u", box == 0 ? "" : ",", cHybridAudioTrigger::kMailboxNames[box],
                      cHybridAudioTrigger::MailsSent(box));
        text += part;
    }
    static constexpr const char* kPlayers[Player::ePLAYER_KINDS] = {
        "ambience", "curve ambience", "crowd", "curve crowd", "sound effect", "music", "reverb", "mixer"};
    for (u32 kind = 0; kind < Player::ePLAYER_KINDS; ++kind) {
        const auto k = static_cast<Player::PlayerKind>(kind);
        std::snprintf(part, sizeof part, "%s %s %u/%u", kind == 0 ? "; plays/stops" : ",", kPlayers[kind], Player::Plays(k),
                      Player::Stops(k));
        text += part;
    }
    std::snprintf(part, sizeof part, "; effect timers %u, switches %u\n", cHybridBrisaEffectTimerTrigger::TimersStarted(),
                  cHybridBrisaEffectTimerTrigger::SwitchesMade());
    return text + part;
}
