/*
 * Writes one report line about dialogue from counters kept by the babble manager, the speech
 * player, the conversation module and the carrousel manager. Each figure goes out as a named fact
 * between pieces of plain text, so the order of the calls is the order of the words in the line.
 */
#include "babble/DialogueReport.h"

#include "audio/AudioManager.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "carrousel/CarrouselManager.h"
#include "report/ReportFacts.h"

void DialogueReportLine(Quorvane::ReportFacts& report) {
    const Babble2Manager& babble = gAudioManager.mBabbleManager;
    const SpeechUserDataHandler& data = gAudioManager.mSpeechPlayer.m_SpeechUserDataHandler;
    CarrouselManager& carrousels = TheCarrouselManager();
    // Counted before the text starts because the total comes first: 2 emote and 3 effect
    // carrousels read as 5 (emote 2, effect 3).
    const u32 emote = carrousels.m_EmoteCarrouselSet.LoadedCount();
    const u32 effect = carrousels.m_FXCarrouselSet.LoadedCount();
    Quorvane::ReportFacts::Line line = report.Start("dialogue");
    line.Say("dialogue: sets ").Fact("sets", babble.GetDataSetsLoaded()).Say(", requests ").Fact("requests", babble.mPlayRequests);
    line.Say(", lines ").Fact("lines", babble.mLinesPlayed);
    // Which take of a line with alternatives was chosen shows only in its id.
    if (babble.mLinesPlayed > 0) line.Say(" (last ").Hex("last_line", gAudioManager.mSpeechPlayer.m_MainEmitter.m_LastPlayedHash, 8).Say(")");
    line.Say(", emotes ").Fact("emotes", babble.mEmotesPlayed);
    line.Say(", user-data blocks ").Fact("user_data_blocks", data.mBlocks).Say(", lip syncs ").Fact("lip_syncs", data.mLipSyncs);
    line.Say(", conversations ").Fact("conversations", gGameBabbleInterface.mRequests).Say(", carrousels ");
    line.Fact("carrousels", emote + effect).Say(" (emote ").Fact("emote_carrousels", emote).Say(", effect ");
    line.Fact("effect_carrousels", effect).Say("), carrousel files asked ").Fact("carrousel_files", carrousels.mFilesRequested);
}
