#include "hv/mission/cli/msclisession.h"

#include <cstring>

#include "base/os/win32/exe/exeaddr.h"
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

struct ReconnectFile {
    bool valid = false;
    uint8_t key[16] = {};
    ExeAddr server = {};
};

ReconnectFile& Reconnect() {
    static ReconnectFile s_file;
    return s_file;
}

// A null source stores an empty string, and the copy is bounded by the size of the destination.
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

// Points into the stored buffer, so a later MissionCliSetEmail changes the text the caller holds.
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
    const ReconnectFile& file = Reconnect();
    // Without a valid entry nothing matches, not even a key equal to the entry's initial bytes.
    return file.valid && key && std::memcmp(file.key, key, sizeof(file.key)) == 0;
}

void MissionCliDeleteReconnectFile() {
    Reconnect() = ReconnectFile();
}

// The entry is reset first, so a null key clears it and a null server leaves a default address and
// not the previous one.
void MissionCliSetReconnectStandIn(const uint8_t key[16], const ExeAddr* server) {
    ReconnectFile& file = Reconnect();
    file = ReconnectFile();
    if (!key)
        return;
    file.valid = true;
    std::memcpy(file.key, key, sizeof(file.key));
    if (server)
        file.server = *server;
}

void MissionCliGetReconnectAddress(ExeAddr* out) {
    const ReconnectFile& file = Reconnect();
    *out = file.valid ? file.server : ExeAddr{};
}
void MissionCliResetContentMasks() {}

uint32_t MissionCliGetMap() {
    return MISSION_MAP_NONE;
}

uint32_t MissionCliGetMissionType() {
    return 0;
}

uint32_t MissionCliGetPlayerMissionId() {
    // One past the last mission id, so a caller's range check against MISSIONS rejects it.
    return MISSIONS;
}
