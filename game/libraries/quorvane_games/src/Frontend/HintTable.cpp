/*
 * Holds the storage of the hints and the steps that build and destroy them. Building a hint runs
 * the HintMessage constructor, which takes the next gNumHints, so the sequence of build calls
 * below decides each index. The destroy steps run the other way round and set the counter back, so
 * that building again gives the same indexes.
 */
#include "Frontend/HintTable.h"

StartUpObject<HintMessageFrontEnd> gQuadrelHintDropChip;
StartUpObject<HintMessageFrontEnd> gQuadrelHintBlocker;
StartUpObject<HintMessageFrontEnd> gQuadrelHintCamera;
StartUpObject<HintMessageFrontEnd> gQuadrelHintTeleport;
StartUpObject<HintMessageFrontEnd> gHintHowToPlay;
StartUpObject<HintMessageFrontEnd> gVimboHintMakeGesture;
StartUpObject<HintMessageFrontEnd> gVimboHintSpeedAndPrecision;
StartUpObject<HintMessageFrontEnd> gVimboHintWatchKrp;
StartUpObject<HintMessageFrontEnd> gVimboHintWarmUp;
StartUpObject<HintMessageGesture> gTorrelHintMoveCamera;
StartUpObject<HintMessageFrontEnd> gTorrelHintDetachBlocks;
StartUpObject<HintMessageGesture> gTorrelHintPlaceBlocks;
StartUpObject<HintMessageOverlay> gTorrelHintNotPlacedBlocks;
StartUpObject<HintMessageOverlay> gTorrelHintOtherNotPlacedBlocks;
StartUpObject<HintMessageOverlay> gTorrelHintSteadyHand;
StartUpObject<HintMessageOverlay> gTorrelHintTapBlocks;
StartUpObject<HintMessageOverlay> TorrelHintsManager::m_sRemixCardHints[kRemixCardCount];

namespace {

// The hint never freezes the game, and a count of 0 would mean no limit. Without an action the
// hint carries the empty text in that place.
void BuildFrontEnd(StartUpObject<HintMessageFrontEnd>& hint, GUIStringId text, u32 count,
                   GUIStringId action = GUISTRINGID_EMPTY) {
    hint.Build(HintMessageArgs(action, text, false, kHintPackageFrontEnd), count);
}

// Overlay hints are built with count 0, so PlayLimit gives 0 and they can be shown any number of
// times.
void BuildOverlay(StartUpObject<HintMessageOverlay>& hint, GUIStringId text) {
    hint.Build(HintMessageArgs(GUISTRINGID_EMPTY, text, false, kHintPackageOverlay), 0u);
}

// Entry i is the text of m_sRemixCardHints[i], so the order must stay that of the card types.
constexpr const char* kRemixCardTexts[TorrelHintsManager::kRemixCardCount] = {
    "$TorrelHintRemixRedCard",     "$TorrelHintRemixYellowCard", "$TorrelHintRemixBlueCard",
    "$TorrelHintRemixWildCard",    "$TorrelHintRemixPassCard",   "$TorrelHintRemixDoubleCard",
    "$TorrelHintRemixRainbowCard", "$TorrelHintRemixBombCard",   "$TorrelHintRemixFollowLeaderCard",
    "$TorrelHintRemixHammertimeCard",
};

}  // namespace

// Expects the counter at 0. Run twice without DestroyQuadrelHints between, it would rebuild the
// four hints with later indexes, since destroying a hint does not give its index back.
void BuildQuadrelHints() {
    BuildFrontEnd(gQuadrelHintDropChip, "$QuadrelHintDropChip", 3);
    BuildFrontEnd(gQuadrelHintBlocker, "$QuadrelHintBlocker", 3);
    BuildFrontEnd(gQuadrelHintCamera, "$QuadrelHintCamera", 3);
    BuildFrontEnd(gQuadrelHintTeleport, "$QuadrelHintTeleport", 3);
}

void BuildHowToPlayHint() { BuildFrontEnd(gHintHowToPlay, "$GamePodHintHowToPlay", 1, StringId_HintTitleContinue); }

void BuildVimboAndTorrelHints() {
    // The four hints of this game ask for 4 plays, which PlayLimit cuts to 3.
    BuildFrontEnd(gVimboHintMakeGesture, "$VimboHintMakeGesture", 4);
    BuildFrontEnd(gVimboHintSpeedAndPrecision, "$VimboHintSpeedAndPrecision", 4);
    BuildFrontEnd(gVimboHintWatchKrp, "$VimboHintWatchKrp", 4);
    // Takes index 8 even with the empty text; leaving it out would move every later hint down by
    // one and onto another hint's saved count.
    BuildFrontEnd(gVimboHintWarmUp, GUISTRINGID_EMPTY, 4);
    // Count 0 leaves this gesture without a limit, while the placing gesture below stops after 3
    // plays.
    gTorrelHintMoveCamera.Build(HintGestureArgsButtonWiimote{HINTBUTTONTYPE_B, HINTBUTTONANIMATION_HOLD,
                                                             HINTWIIMOTEANIMATION_POINTING, "$TorrelGestureMoveCamera"},
                                0u);
    BuildFrontEnd(gTorrelHintDetachBlocks, "$TorrelHintDetachBlocks", 3);
    gTorrelHintPlaceBlocks.Build(HintGestureArgsButtonWiimote{HINTBUTTONTYPE_A, HINTBUTTONANIMATION_HOLD,
                                                              HINTWIIMOTEANIMATION_POINTING, "$TorrelGesturePlaceBlocks"},
                                 3u);
    BuildOverlay(gTorrelHintNotPlacedBlocks, "$TorrelHintNotPlacedBlocks");
    BuildOverlay(gTorrelHintOtherNotPlacedBlocks, "$TorrelHintIncorrectlyPlacedBlocks");
    BuildOverlay(gTorrelHintSteadyHand, "$TorrelHintSteadyHand");
    BuildOverlay(gTorrelHintTapBlocks, "$TorrelHintTapBlocks");
    // The cards come last: card 0 takes index 16 and card 9 takes 25, which leaves the counter at
    // 26.
    for (u32 card = 0; card < TorrelHintsManager::kRemixCardCount; ++card) {
        BuildOverlay(TorrelHintsManager::m_sRemixCardHints[card], kRemixCardTexts[card]);
    }
}

void DestroyVimboAndTorrelHints() {
    for (StartUpObject<HintMessageOverlay>& hint : TorrelHintsManager::m_sRemixCardHints) {
        hint.Destroy();
    }
    for (StartUpObject<HintMessageOverlay>* hint :
         {&gTorrelHintTapBlocks, &gTorrelHintSteadyHand, &gTorrelHintOtherNotPlacedBlocks, &gTorrelHintNotPlacedBlocks}) {
        hint->Destroy();
    }
    gTorrelHintPlaceBlocks.Destroy();
    gTorrelHintDetachBlocks.Destroy();
    gTorrelHintMoveCamera.Destroy();
    for (StartUpObject<HintMessageFrontEnd>* hint :
         {&gVimboHintWarmUp, &gVimboHintWatchKrp, &gVimboHintSpeedAndPrecision, &gVimboHintMakeGesture}) {
        hint->Destroy();
    }
    // Destroying hints leaves the counter alone; without this line a rebuild of this step would
    // start at 26 instead of 5.
    HintMessage::gNumHints = kFirstVimboHint;
}

void DestroyHowToPlayHint() {
    gHintHowToPlay.Destroy();
    HintMessage::gNumHints = kHowToPlayHint;
}

void DestroyQuadrelHints() {
    for (StartUpObject<HintMessageFrontEnd>* hint :
         {&gQuadrelHintTeleport, &gQuadrelHintCamera, &gQuadrelHintBlocker, &gQuadrelHintDropChip}) {
        hint->Destroy();
    }
    HintMessage::gNumHints = 0;
}

// Each step sets the counter to its own first index, so it goes 5, 4, 0. The first-built hints
// must go last, or the counter would end above 0.
void DestroyHints() {
    DestroyVimboAndTorrelHints();
    DestroyHowToPlayHint();
    DestroyQuadrelHints();
}
