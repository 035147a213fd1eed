// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t APPEARANCE_COMPONENTS = 5;
constexpr uint32_t ART_HIGHLIGHT = 152636;
constexpr uint32_t CHANNEL_SPEECH = 11;
constexpr uint32_t CHAPTER_FIVE = 5;
constexpr uint32_t CLASS_BASE_FLAG = 0x20;
constexpr uint32_t COMMANDER_DOLL_MSG_AGENT = 84;
constexpr uint32_t COMMANDER_DOLL_MSG_CAMERA = 90;
constexpr uint32_t COMMANDER_DOLL_MSG_VIEW = 88;
constexpr uint32_t EFFECTS_MSG_SIZE = 71;
constexpr uint32_t EFFECTS_STYLE = 0x4100;
constexpr float HEAD_HEIGHT = 0.92f;
constexpr uint32_t HEALTH_STYLE = 0xA0100;
constexpr uint32_t HOT_KEYS = 8;
constexpr uint32_t LINE_TEXT_STYLE = 0;
constexpr uint32_t MISSION_TYPE_GUILD_HALL = 4;
// Equal to NOTIFY_PRESSED, so the number alone can't tell the two apart, and one switch can't have
// both as cases.
constexpr uint32_t NOTIFY_CLICKED = 6;
constexpr uint32_t NOTIFY_PRESSED = 6;
// The largest signed 32-bit value, used as a mark and not as a time. GmCtlSkillStatGetColumns has
// its own constant of this name and value; keep the two equal.
constexpr uint32_t NO_RECHARGE = 0x7FFFFFFF;
constexpr uint32_t OWN_PARTY = 0;
constexpr uint32_t STYLE_EDIT = 0x800000;
constexpr uint32_t STYLE_SPINNER = 0x8000;
constexpr uint32_t TEXT_BUTTON_NO = 26;
constexpr uint32_t TEXT_BUTTON_YES = 25;
constexpr uint32_t TEXT_NAME = 8;
// The stat control and its test use the same id under their own constants.
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_SOMETHING = 704;
constexpr uint32_t TEXT_STYLES = 0x300;
constexpr uint32_t TEXT_TARGET_LOCKED = 56286;
constexpr uint32_t TEXT_TARGET_NONE = 56287;
constexpr uint32_t TEXT_TARGET_OFFER = 56285;
constexpr uint32_t TIP_GOLD = 765;
constexpr uint32_t TIP_PLATINUM = 766;
constexpr uint32_t TITLE_TEXT_STYLE = 8;
// EFFECTS_STYLE with the bit 0x2000 added.
constexpr uint32_t UPKEEP_STYLE = 0x6100;
constexpr uint32_t VIEW_KIND_CHAR = 219;
constexpr uint32_t VIS_COSTUME_HEAD = 0x80;
