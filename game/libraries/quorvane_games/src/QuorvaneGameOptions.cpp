/*
 * Defines the global option records and turns the signed-in players into seat values. The
 * FillInPlayers variants share one order: TakeSignedInPlayers sets the local count, a derived
 * record may then work out its computer count from it, and FillSeats writes the seats from both
 * counts. The controller checks read the result, one from the seats and one straight from the
 * profile manager.
 */
#include "QuorvaneGameOptions.h"

#include "Games/Quadrel/Quadrel.h"
#include "Profile/QuorvaneProfileManager.h"

QuadrelOptions gQuadrelOptions;
TorrelOptions gTorrelOptions;
GlimsyOptions gGlimsyOptions;
SurjoOptions gSurjoOptions;
VimboOptions gVimboOptions;
GameShowOptions gGameShowOptions;
WrindleOptions gWrindleOptions;
LintuOptions gLintuOptions;
LintuStackersOptions gLintuStackersOptions;
TesseltOptions gTesseltOptions;
PellmarkOptions gPellmarkOptions;
PellmarkSlidersOptions gPellmarkSlidersOptions;
DovettaOptions gDovettaOptions;
DovettaFFAOptions gDovettaFFAOptions;
BroadsyOptions gBroadsyOptions;
TarvelOptions gTarvelOptions;

QuadrelOptions gQuadrelOptionsOriginal;
QuadrelOptions gQuadrelOptionsRemix;
TorrelOptions gTorrelOptionsOriginal;
TorrelOptions gTorrelOptionsRemix;
VimboOptions gVimboOptionsOriginal;
VimboOptions gVimboOptionsRemix;
GlimsyOptions gGlimsyOptionsOriginal;
GlimsyOptions gGlimsyOptionsRemix;
SurjoOptions gSurjoOptionsOriginal;
SurjoOptions gSurjoOptionsRemix;

void QuorvaneGameOptions::TakeSignedInPlayers() {
    numNetworkPlayers = 0;
    numLocalPlayers = gQuorvaneProfileManager.m_PlayerCount;
}

void QuorvaneGameOptions::FillSeats() {
    u32 seat = 0;
    for (; seat < numLocalPlayers && seat < kSeats; ++seat) {
        // A seat past the profile manager's player array falls back to controller 0 instead of
        // reading beyond it.
        const u32 controller = seat < cQuorvaneProfileManager::kMaxPlayers ? gQuorvaneProfileManager.m_Player[seat].controller : 0;
        playerTypes[seat] = controller + kLocalPlayerType;
    }
    // Any difficulty other than 1 or 2 gives an easy player. With local players on controllers 0
    // and 1 and one computer player at difficulty 2, the seats become 4, 5, 3, 0, 0, 0.
    const u32 computerType = aiDifficulty == 1 ? 2 : aiDifficulty == 2 ? 3 : 1;
    for (; seat < numLocalPlayers + numAiPlayers && seat < kSeats; ++seat) {
        playerTypes[seat] = computerType;
    }
    for (; seat < kSeats; ++seat) {
        playerTypes[seat] = 0;
    }
}

// numAiPlayers stays as the caller set it; only the local and network counts are replaced.
void QuorvaneGameOptions::FillInPlayers() {
    TakeSignedInPlayers();
    FillSeats();
}

bool QuorvaneGameOptions::ControllerSharing() const {
    for (u32 i = 0; i < numLocalPlayers && i < kSeats; ++i) {
        // Computer seats are skipped because two of the same difficulty hold equal values without
        // sharing anything. Seats 4, 5, 4 answer true through seats 0 and 2.
        if (playerTypes[i] < kLocalPlayerType) {
            continue;
        }
        for (u32 j = i + 1; j < numLocalPlayers && j < kSeats; ++j) {
            if (playerTypes[j] == playerTypes[i]) {
                return true;
            }
        }
    }
    return false;
}

bool QuorvaneGameOptions::ControllerSharing(u32 controller) const {
    u32 users = 0;
    for (u32 i = 0; i < numLocalPlayers && i < gQuorvaneProfileManager.m_PlayerCount; ++i) {
        if (gQuorvaneProfileManager.m_Player[i].controller == controller) {
            ++users;
        }
    }
    return users > 1;
}

void QuorvaneGameOptions::ReadOptionsFile(const char*) {}

void QuadrelOptions::FillInPlayers() {
    TakeSignedInPlayers();
    if (gameMode == 1) {
        // The counts are unsigned, so the test must precede the subtraction: 2 - 3 would wrap to a
        // huge number and fill the remaining seats with computer players.
        numAiPlayers = numLocalPlayers < 2 ? 2 - numLocalPlayers : 0;
    } else if (gameShowMiniGameID == 0 && Quadrel::m_cliGameShowType == 0) {
        numAiPlayers = numLocalPlayers < 4 ? 4 - numLocalPlayers : 0;
    } else {
        numAiPlayers = 0;
    }
    FillSeats();
}

void SignedInPlayersOptions::FillInPlayers() {
    TakeSignedInPlayers();
    // With nobody signed in there is no computer opponent either, and every seat ends up 0.
    numAiPlayers = numLocalPlayers == 1 ? 1 : 0;
    FillSeats();
}

void BuildGameOptionRecords() {
    // Assigning into the existing globals keeps pointers to them valid but drops chosen settings.
    // The Lintu and Broadsy constructors call FillInPlayers, so their seats follow whoever is
    // signed in at this moment.
    gWrindleOptions = WrindleOptions();
    gLintuOptions = LintuOptions();
    gQuadrelOptions = QuadrelOptions();
    gLintuStackersOptions = LintuStackersOptions();
    gTesseltOptions = TesseltOptions();
    gPellmarkOptions = PellmarkOptions();
    gPellmarkSlidersOptions = PellmarkSlidersOptions();
    gTarvelOptions = TarvelOptions();
    gDovettaOptions = DovettaOptions();
    gDovettaFFAOptions = DovettaFFAOptions();
    gBroadsyOptions = BroadsyOptions();
    gTorrelOptions = TorrelOptions();
    gGlimsyOptions = GlimsyOptions();
    gSurjoOptions = SurjoOptions();
    gVimboOptions = VimboOptions();
    gGameShowOptions = GameShowOptions();
    gQuadrelOptionsOriginal = QuadrelOptions();
    gQuadrelOptionsRemix = QuadrelOptions();
    gTorrelOptionsOriginal = TorrelOptions();
    gTorrelOptionsRemix = TorrelOptions();
    gVimboOptionsOriginal = VimboOptions();
    gVimboOptionsRemix = VimboOptions();
    gGlimsyOptionsOriginal = GlimsyOptions();
    gGlimsyOptionsRemix = GlimsyOptions();
    gSurjoOptionsOriginal = SurjoOptions();
    gSurjoOptionsRemix = SurjoOptions();
}

void ResetGameOptionsForTests() { BuildGameOptionRecords(); }

