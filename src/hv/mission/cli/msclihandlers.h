// The handlers of the mission channel's received rows, by file; each returns 1: a message
// that does not fit the client's tables is logged and dropped, never the connection.
#pragma once

#include <cstdint>

// clang-format off
int MissionCliOnAltContent(const uint8_t* record, void* user);
int MissionCliOnAsk393(const uint8_t* record, void* user);
int MissionCliOnCharCreateResult(const uint8_t* record, void* user);
int MissionCliOnCharCreated(const uint8_t* record, void* user);
int MissionCliOnCharacterName(const uint8_t* record, void* user);
// Reads nothing from the record. The clock is dropped before listeners are told, so one that asks
// for the time during the broadcast finds no clock. The broadcast goes out even if none existed.
int MissionCliOnClockRemove(const uint8_t* record, void* user);
// Reads a text, then the flags, elapsed and limit words, in that order. Times are in milliseconds.
// A clock already present is announced as removed before the new one is shown.
int MissionCliOnClockStart(const uint8_t* record, void* user);
// Reads one word, the elapsed milliseconds at which the clock freezes. It sends no broadcast;
// MissionCliGetClockTime works from the frozen value from then on.
int MissionCliOnClockStop(const uint8_t* record, void* user);
// Reads one word, the elapsed milliseconds. A stopped clock takes any different value, a running
// one just a correction backwards, and listeners are told when something changed.
int MissionCliOnClockSync(const uint8_t* record, void* user);
// Reads a text, then a word of which bit 0 counts. The time and the running state are left alone,
// and without a clock the message is ignored.
int MissionCliOnClockText(const uint8_t* record, void* user);
int MissionCliOnConfigFloat(const uint8_t* record, void* user);
int MissionCliOnConfigInt(const uint8_t* record, void* user);
int MissionCliOnConfigText(const uint8_t* record, void* user);
int MissionCliOnContentMasksMsg(const uint8_t* record, void* user);
int MissionCliOnEnvFade(const uint8_t* record, void* user);
int MissionCliOnEnvOverride(const uint8_t* record, void* user);
int MissionCliOnErrorRedirect(const uint8_t* record, void* user);
// Reads category, a value, group, index, another value and the text, then a name count and that
// many names. The group is created on its first entry, and nothing is broadcast until the group is
// done.
int MissionCliOnFeat(const uint8_t* record, void* user);
// Reads category and group, in that order. It closes a group that MissionCliOnFeat has created and
// tells listeners; for an unknown group it does nothing, so the entries have to come first.
int MissionCliOnFeatGroupDone(const uint8_t* record, void* user);
int MissionCliOnFileEvents(const uint8_t* record, void* user);
int MissionCliOnFlag403(const uint8_t* record, void* user);
int MissionCliOnManifestData(const uint8_t* record, void* user);
int MissionCliOnManifestPhase(const uint8_t* record, void* user);
int MissionCliOnManifestStart(const uint8_t* record, void* user);
int MissionCliOnManifestVersions(const uint8_t* record, void* user);
int MissionCliOnMessage411(const uint8_t* record, void* user);
int MissionCliOnNothing(const uint8_t* record, void* user);
int MissionCliOnObserveEnd(const uint8_t* record, void* user);
int MissionCliOnObserveGame(const uint8_t* record, void* user);
int MissionCliOnPlayerFlags(const uint8_t* record, void* user);
int MissionCliOnProgressAdd(const uint8_t* record, void* user);
int MissionCliOnProgressRemove(const uint8_t* record, void* user);
int MissionCliOnProgressTexts(const uint8_t* record, void* user);
int MissionCliOnProgressValues(const uint8_t* record, void* user);
int MissionCliOnResumable(const uint8_t* record, void* user);
int MissionCliOnScorePause(const uint8_t* record, void* user);
int MissionCliOnScoreRemove(const uint8_t* record, void* user);
int MissionCliOnScoreResume(const uint8_t* record, void* user);
int MissionCliOnScoreSet(const uint8_t* record, void* user);
int MissionCliOnServerPerf(const uint8_t* record, void* user);
int MissionCliOnTeamAccount(const uint8_t* record, void* user);
int MissionCliOnTeamGuild(const uint8_t* record, void* user);
int MissionCliOnTeamNotice(const uint8_t* record, void* user);
int MissionCliOnTeamParty(const uint8_t* record, void* user);
int MissionCliOnTextAppend(const uint8_t* record, void* user);
int MissionCliOnTextEnd(const uint8_t* record, void* user);
int MissionCliOnTextNotice(const uint8_t* record, void* user);
int MissionCliOnTournAdd(const uint8_t* record, void* user);
int MissionCliOnTournBatchBegin(const uint8_t* record, void* user);
int MissionCliOnTournBatchEnd(const uint8_t* record, void* user);
int MissionCliOnTournFreeRounds(const uint8_t* record, void* user);
int MissionCliOnTournMatch(const uint8_t* record, void* user);
int MissionCliOnTournPartyAdd(const uint8_t* record, void* user);
int MissionCliOnTournPartyRemove(const uint8_t* record, void* user);
int MissionCliOnTournPartyUpdate(const uint8_t* record, void* user);
int MissionCliOnTournRemove(const uint8_t* record, void* user);
int MissionCliOnTournReplace(const uint8_t* record, void* user);
int MissionCliOnTournRound(const uint8_t* record, void* user);
int MissionCliOnValue395(const uint8_t* record, void* user);
int MissionCliOnValues432(const uint8_t* record, void* user);
int MissionCliOnVictory(const uint8_t* record, void* user);
int MissionCliOnViewValue(const uint8_t* record, void* user);
// clang-format on
