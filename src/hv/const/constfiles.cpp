/*
 * Walks the constant tables and hands the archive file ids found in them to a callback, together
 * with the kind of file. ConstEnumFileIds is the entry point: it runs one helper per group of
 * tables in a fixed order and passes the same visit function and context to each. Nothing is
 * stored or filtered for duplicates here, so a caller that needs distinct ids keeps its own set
 * behind the context pointer. All visits happen before ConstEnumFileIds returns.
 */
#include "hv/const/constfiles.h"

#include "base/file/fileapi.h"
#include "hv/const/consteula.h"
#include "hv/const/constfile.h"
#include "hv/const/constgenrows.h"
#include "hv/const/constguild.h"

namespace {

using Visit = void (*)(uint32_t, ConstFileKind, void*);

void VisitMissions(Visit visit, void* context) {
    for (unsigned m = 0; m < MISSIONS; ++m) {
        // The map word is passed on without a check, while an image word of 0 means the mission
        // has no image and is skipped.
        const uint32_t* w = ConstMissionGetClientData(m)->words;
        visit(w[CONST_MISSION_WORD_MAP_FILE], ConstFileKind::MissionMap, context);
        if (w[CONST_MISSION_WORD_IMAGE_FILE])
            visit(w[CONST_MISSION_WORD_IMAGE_FILE], ConstFileKind::MapImage, context);
    }
}

void VisitSkillsAndStore(Visit visit, void* context) {
    for (uint32_t s = 0; s < CONST_SKILLS; ++s) {
        const uint32_t* w = ConstGenSkillRows()[s].words;
        visit(w[CONST_SKILL_WORD_ICON], ConstFileKind::SkillIcon, context);
        if (w[CONST_SKILL_WORD_ICON_ALT])
            visit(w[CONST_SKILL_WORD_ICON_ALT], ConstFileKind::SkillIcon, context);
    }
    // Words 7 up to the end of a store row are picture ids. A 0 is skipped and not taken as the
    // end of the list, so a picture after a gap is still found.
    for (unsigned r = 0; r < CONST_STORE_ROWS; ++r)
        for (unsigned w = 7; w < CONST_STORE_WORDS; ++w)
            if (ConstGenStoreRows()[r].words[w])
                visit(ConstGenStoreRows()[r].words[w], ConstFileKind::StorePicture, context);
}

void VisitGuilds(Visit visit, void* context) {
    for (unsigned t = 0; t < CONST_EULA_TERRITORIES; ++t)
        for (unsigned l = 0; l < CONST_EULA_LANGUAGES; ++l)
            visit(ConstEulaGetFileId(t, l), ConstFileKind::LicenceText, context);
    // This runs up to CONST_GUILD_EMBLEMS and not the smaller valid count, so the last two emblem
    // images are reported as well.
    for (unsigned e = 0; e < CONST_GUILD_EMBLEMS; ++e)
        visit(*ConstGuildGetEmblem(e), ConstFileKind::GuildEmblem, context);
    for (unsigned c = 0; c < CONST_GUILD_CAPE_SHAPES; ++c) {
        visit(ConstGuildGetCapeShape(c)->base, ConstFileKind::GuildCape, context);
        visit(ConstGuildGetCapeShape(c)->pattern, ConstFileKind::GuildCape, context);
    }
    for (unsigned c = 0; c < CONST_GUILD_CAPE_TRIMS; ++c)
        visit(*ConstGuildGetCapeTrim(c), ConstFileKind::GuildCape, context);
}

void VisitWorlds(Visit visit, void* context) {
    using Get = const char16_t* (*)(unsigned, ConstWorldChunk);
    // The order here must match the rows of grids below, as k picks both the path function and the
    // size of its grid. A swap would ask one image set for the tiles of another.
    const Get kinds[3] = {ConstWorldMapGetChunkFile, ConstWorldMapGetParchmentFile,
                          ConstWorldMapGetSatelliteFile};
    for (unsigned world = 0; world < CONST_WORLD_IMAGE_WORLDS; ++world) {
        const ConstWorldRow* row = ConstWorldGetData(world);
        // Column count first, then row count. A grid with 0 in either place yields no visits.
        const uint32_t grids[3][2] = {{row->chunkCX, row->chunkCY},
                                      {row->parchmentCX, row->parchmentCY},
                                      {row->satelliteCX, row->satelliteCY}};
        for (unsigned k = 0; k < 3; ++k)
            for (uint32_t y = 0; y < grids[k][1]; ++y)
                for (uint32_t x = 0; x < grids[k][0]; ++x)
                    visit(ExtractArchiveFileId(kinds[k](world, {x, y})), ConstFileKind::WorldImage,
                          context);
    }
}

void VisitModels(Visit visit, void* context) {
    for (unsigned e = 0; e < CONST_EFFECTS; ++e)
        visit(ConstGenEffects()[e].file, ConstFileKind::Effect, context);
    for (unsigned a = 0; a < CONST_AURAS; ++a)
        visit(ConstGenAuras()[a].file, ConstFileKind::Aura, context);
    for (unsigned h = 1; h < CONST_HEROES; ++h)
        visit(ConstGenHeroes()[h].file, ConstFileKind::Hero, context);
    for (unsigned i = 0; i < ITEM_PVP_ITEM_COUNT; ++i)
        if (uint32_t file = ConstGenPvpItems()[i].file) // 0: an unused row
            visit(file, ConstFileKind::PvpModel, context);
    for (unsigned i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        if (uint32_t file = ConstGenPvpUnlocks()[i].file) // 0: an unused row
            visit(file, ConstFileKind::PvpModel, context);
    for (unsigned s = 0; s < CONST_STREAKS; ++s)
        visit(ConstGenStreaks()[s].textureFile, ConstFileKind::Streak, context);
    for (unsigned b = 0; b < CONST_NPC_BANGS; ++b)
        for (uint32_t file : ConstNpcBangGet(b)->files)
            visit(file, ConstFileKind::NpcBang, context);
    // Chapters count from 1, as the starter lookup refuses 0. It returns 0 for combinations
    // without an item, which are skipped, and the null last argument says that the colour mode is
    // not wanted. The profession goes before the type in the call although the loops nest the
    // other way round.
    for (unsigned chapter = 1; chapter <= ITEM_STARTER_CHAPTERS; ++chapter)
        for (unsigned type = 0; type < ITEM_STARTER_TYPES; ++type)
            for (unsigned p = 0; p < 11; ++p)
                if (uint32_t file = ConstItemGetStarterFile(chapter, p, type, nullptr))
                    visit(file, ConstFileKind::StarterComponent, context);
}

void VisitManifests(Visit visit, void* context) {
    for (unsigned m = 0; m < CONST_MANIFESTS; ++m) {
        unsigned count = 0;
        // The call supplies both the list and its length, so count has to be read after it
        // returns.
        const uint32_t* ids = ConstManifestGet(m, &count);
        for (unsigned i = 0; i < count; ++i)
            visit(ids[i], ConstFileKind::Manifest, context);
    }
}

} // namespace

void ConstEnumFileIds(Visit visit, void* context) {
    VisitMissions(visit, context);
    VisitSkillsAndStore(visit, context);
    VisitGuilds(visit, context);
    VisitWorlds(visit, context);
    VisitModels(visit, context);
    VisitManifests(visit, context);
}
