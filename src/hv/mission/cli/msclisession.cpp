#include "hv/mission/cli/msclisession.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

struct Identity {
    char16_t email[MISSION_EMAIL_CHARS] = {};
    char16_t name[MISSION_NAME_CHARS] = {};
};

Identity& Id() {
    static Identity s_identity;
    return s_identity;
}

void Copy(char16_t* dst, uint32_t chars, const char16_t* src) {
    StrCopy(dst, src ? src : u"", chars);
}

void Refuse(const char* what) {
    LogMsgA(1, "%s refused: the mission client is not available.", what);
}

} // namespace

// No game handler exists to register.
void MissionCliBeginGame() {}
void MissionCliEndGame() {}

void MissionCliSetEmail(const char16_t* email) {
    Copy(Id().email, MISSION_EMAIL_CHARS, email);
}

const char16_t* MissionCliGetEmail() {
    return Id().email;
}

void MissionCliSetCharacterName(const char16_t* name) {
    Copy(Id().name, MISSION_NAME_CHARS, name);
}

const char16_t* MissionCliGetCharacterName() {
    return Id().name;
}

void MissionCliSetCharacterKey(const uint8_t key[16]) {
    (void)key;
}

void MissionCliGetAccountKey(uint8_t key[16]) {
    for (int i = 0; i < 16; ++i)
        key[i] = 0;
}

void MissionCliConnect(uint32_t pvpKind) {
    (void)pvpKind;
    Refuse("Connect");
}

void MissionCliRetry() {
    Refuse("Retry");
}

// Nothing is pending to cancel.
void MissionCliCancelConnect() {}
void MissionCliCancelPending() {}

bool MissionCliIsBusy() {
    return false;
}

bool MissionCliIsConnected() {
    return false;
}

bool MissionCliIsObserver() {
    return false;
}

bool MissionCliReconnect() {
    return false;
}

bool MissionCliReconnectMatches(const uint8_t key[16]) {
    (void)key;
    return false;
}

void MissionCliDeleteReconnectFile() {}
void MissionCliResetContentMasks() {}

uint32_t MissionCliGetMap() {
    return MISSION_MAP_NONE;
}

uint32_t MissionCliGetMissionType() {
    return 0;
}

uint32_t MissionCliGetPlayerMissionId() {
    return MISSIONS;
}
