#include "Profile/QuorvaneProfileManager.h"

#include <limits>

#include "Common/PlatformTrace.h"
#include "Profile/ISaveData.h"
#include "qd_core/MemoryStream.h"

// Constant-initialised: option records read it while the program's static objects are built.
constinit cQuorvaneProfileManager gQuorvaneProfileManager;

void cQuorvaneProfileManager::SetDefaults() { *this = cQuorvaneProfileManager(); }

s32 cQuorvaneProfileManager::CreateGuestProfile(const char16_t* name, s32 slot) {
    if (slot < 0 || static_cast<u32>(slot) >= kMaxProfiles) {
        return -1;
    }
    char16_t* target = m_ProfileName[slot];
    u32 length = 0;
    for (; name != nullptr && name[length] != u'\0' && length + 1 < kNameLength; ++length) {
        target[length] = name[length];
    }
    target[length] = u'\0';
    m_ProfileUsed[slot] = true;
    return slot;
}

bool cQuorvaneProfileManager::IsPlayerGuest(s32 slot) const {
    return slot >= 0 && static_cast<u32>(slot) < kMaxProfiles && m_ProfileUsed[slot];
}

bool cQuorvaneProfileManager::AddPlayer(u32 slot) {
    if (m_PlayerCount >= kMaxPlayers) {
        return false;
    }
    m_Player[m_PlayerCount++] = Player{slot, 0, -1};
    return true;
}

void cQuorvaneProfileManager::RemovePlayer(u32 index) {
    if (index >= m_PlayerCount) {
        return;
    }
    for (u32 i = index; i + 1 < m_PlayerCount; ++i) {
        m_Player[i] = m_Player[i + 1];
    }
    m_Player[--m_PlayerCount] = Player{};
}

void cQuorvaneProfileManager::AssignPlayerToController(u32 player, u32 controller) {
    if (player < m_PlayerCount) {
        m_Player[player].controller = controller;
    }
}

const char16_t* cQuorvaneProfileManager::GetPlayerName(u32 index) const {
    if (index >= m_PlayerCount || m_Player[index].profileSlot >= kMaxProfiles) {
        return u"";
    }
    return m_ProfileName[m_Player[index].profileSlot];
}

void cQuorvaneProfileManager::Serialise(OutputStream& out) const {
    for (const ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        record->Serialise(out);
    }
}

bool cQuorvaneProfileManager::Deserialise(InputStream& in) {
    for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        // A record left unread would make the next one read its bytes.
        if (!record->Deserialise(in)) {
            return false;
        }
    }
    return true;
}

void cQuorvaneProfileManager::SetDefaults_AllRecords() {
    for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        record->SetDefaults();
    }
}

u32 cQuorvaneProfileManager::GetProfileSize() {
    if (mProfileSize == 0) {
        // Unbounded, so a record past the ceiling is counted whole rather than dropped.
        MemoryOutputStream measure(nullptr, std::numeric_limits<s32>::max());
        Serialise(measure);
        mProfileSize = static_cast<u32>(measure.BytesWritten());
        if (mProfileSize > kProfileDataCeiling) {
            PlatformTrace("cQuorvaneProfileManager::GetProfileSize - ERROR the profile data takes %u bytes, above its ceiling of %u "
                          "bytes: it cannot be saved\n",
                          mProfileSize, kProfileDataCeiling);
        }
    }
    return mProfileSize;
}
