// Every archive file the constant tables name, by kind, so that the content writer and the
// loopback file server can hold each of them. Ids may repeat where tables share a file.
#pragma once

#include <cstdint>

enum class ConstFileKind : unsigned {
    MissionMap, // a mission's map
    MapImage,   // a mission's whole-map image
    SkillIcon,
    StorePicture,
    LicenceText, // UTF-16 text
    GuildEmblem,
    GuildCape,  // cape shapes, patterns and trims
    WorldImage, // world-map chunk, parchment and satellite images
    Effect,
    Aura,
    Hero,
    PvpModel, // PvP items and unlocks
    Streak,
    NpcBang,
    Manifest,         // content the downloader fetches ahead of need
    StarterComponent, // the components starter items dress a new character with
};

// clang-format off
void ConstEnumFileIds(void (*visit)(uint32_t fileId, ConstFileKind kind, void* context), void* context);
// clang-format on
