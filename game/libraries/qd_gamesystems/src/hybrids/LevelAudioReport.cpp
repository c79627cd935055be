/*
 * Builds the run report's line on level audio from totals that the trigger, player and effect
 * timer classes hand out through static calls, so no level object is needed here. Each number is
 * passed along with a key, which names the figure apart from the wording around it.
 */
#include "hybrids/LevelAudioReport.h"

#include <string>

#include "hybrids/HybridAudioPlayers.h"
#include "hybrids/HybridAudioTrigger.h"
#include "hybrids/rfw/HybridBrisaEffectTimerTrigger.h"
#include "report/ReportFacts.h"

void LevelAudioReportLine(Quorvane::ReportFacts& report) {
    using Player = cHybridAudioPlayerBase;
    Quorvane::ReportFacts::Line line = report.Start("level_audio");
    line.Say("level audio: mails");
    for (u32 box = 0; box < cHybridAudioTrigger::kMailboxes; ++box) {
        const char* name = cHybridAudioTrigger::kMailboxNames[box];
        line.Say(box == 0 ? " " : ", ").Say(name).Say(" ").Fact(std::string("mails.") + name, cHybridAudioTrigger::MailsSent(box));
    }
    // Names are matched to PlayerKind by position, so a change in the enum's order needs the same
    // change here. A missing name would compile and leave a null pointer for ReportKey.
    static constexpr const char* kPlayers[Player::ePLAYER_KINDS] = {
        "ambience", "curve ambience", "crowd", "curve crowd", "sound effect", "music", "reverb", "mixer"};
    for (u32 kind = 0; kind < Player::ePLAYER_KINDS; ++kind) {
        const auto k = static_cast<Player::PlayerKind>(kind);
        const std::string key = Quorvane::ReportKey(kPlayers[kind]);
        line.Say(kind == 0 ? "; plays/stops " : ", ").Say(kPlayers[kind]).Say(" ");
        line.Fact("plays." + key, Player::Plays(k)).Say("/").Fact("stops." + key, Player::Stops(k));
    }
    line.Say("; effect timers ").Fact("effect_timers", cHybridBrisaEffectTimerTrigger::TimersStarted());
    line.Say(", switches ").Fact("switches", cHybridBrisaEffectTimerTrigger::SwitchesMade());
}
