/*
 * Hands out rows of constant tables by index and the archive paths of world-map images by cell.
 * Small tables are written out here, and the larger ones come from the ConstGen functions. The
 * three map getters share one path table, built on the first request for a world with images and
 * kept until the process ends. Costume lookups turn set, column and slot into one flat index, and
 * the costume searches go through those same lookups. Sets count from 1 while the flat tables
 * count from 0, hence the set - 1 throughout.
 */
#include "hv/const/constworld.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/constcursor.h"
#include "hv/const/constgenrows.h"

namespace {

// Worlds with map images must come first, since the image code walks rows 0 to 6 and multiplies
// their grid sides. Width and height are not the grid times the chunk size: world 0 has 32 chunk
// rows of 512, which is 16384, but a height of 9216.
const ConstWorldRow s_worldData[WORLDS] = {
    {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
    {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
    {1, 12, 16, 3, 4, 512, 2, 2, 0, 0, 6144, 8192},
    {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
    {1, 12, 16, 3, 4, 512, 2, 2, 0, 0, 6144, 8192},
    {0, 4, 8, 2, 4, 512, 1, 2, 160, 128, 2048, 4096},
    {1, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 8192},
    {2, 0, 0, 0, 0, 512, 0, 0, 0, 0, 0, 0},
    {2, 0, 0, 0, 0, 512, 0, 0, 0, 0, 0, 0},
};

// Lookup goes by position, so a row's index field has to equal its place in the table.
const ConstGlowRow s_glow[CONST_GLOWS] = {
    {0, 0x5E94},   {1, 0x409400}, {2, 0xC00000}, {3, 0x8000},   {4, 0x800080},  {5, 0xC0},
    {6, 0xE987A7}, {7, 0xC8C800}, {8, 0x848EB5}, {9, 0x8CF7F7}, {10, 0x606000},
};
// Different rows may name the same files, as 0 and 5 do, so a file does not identify its row.
const ConstNpcBangRow s_npcBang[CONST_NPC_BANGS] = {
    {0, {22568, 330414, 330418}},  {1, {266103, 330415, 330419}}, {2, {266104, 330416, 330420}},
    {3, {275832, 330417, 330421}}, {4, {275832, 330417, 330421}}, {5, {22568, 330414, 330418}},
    {6, {333482, 333484, 333486}}, {7, {333483, 333485, 333487}},
};

// Aura indices of the costume sets: 44 means none.
uint32_t BodyAura(unsigned set) {
    // Set 22 and above give 0, which is a real aura row and not "none"; set 21 gives 44. Compare
    // with CONST_AURAS to find out whether there is an aura.
    return set >= 22 ? 0 : CONST_AURAS;
}
uint32_t HatAura(unsigned set) {
    switch (set) {
    case 12:
        return 41;
    case 49:
        return 43;
    case 50:
        return 42;
    default:
        return CONST_AURAS;
    }
}

// These values index the path and count tables and are also passed to ConstWorldImageFileId, so a
// new order would change which ids are asked for.
enum ImageKind : unsigned { IMAGE_CHUNK, IMAGE_PARCHMENT, IMAGE_SATELLITE, IMAGE_KINDS };

// Holds, for a world and kind, a pointer to a block of fixed-size path buffers and the number of
// buffers in it.
struct WorldImages {
    // Paths of each world's images of each kind, row by row.
    char16_t (*paths[CONST_WORLD_IMAGE_WORLDS][IMAGE_KINDS])[FILE_ID_PATH_CHARS];
    unsigned counts[CONST_WORLD_IMAGE_WORLDS][IMAGE_KINDS];
};

// Used both to build the paths and to look them up, so the two agree on the row length. A kind
// other than the first two is taken as satellite.
void Grid(const ConstWorldRow& w, unsigned kind, uint32_t* cx, uint32_t* cy) {
    *cx = kind == IMAGE_CHUNK ? w.chunkCX : kind == IMAGE_PARCHMENT ? w.parchmentCX : w.satelliteCX;
    *cy = kind == IMAGE_CHUNK ? w.chunkCY : kind == IMAGE_PARCHMENT ? w.parchmentCY : w.satelliteCY;
}

// Turns every image id into a path up front: world 0 alone takes 512 + 32 + 8 = 552 buffers. They
// are never freed, so a path pointer handed out stays valid.
WorldImages* BuildImages() {
    static WorldImages images;
    for (unsigned world = 0; world < CONST_WORLD_IMAGE_WORLDS; ++world) {
        for (unsigned kind = 0; kind < IMAGE_KINDS; ++kind) {
            uint32_t cx, cy;
            Grid(s_worldData[world], kind, &cx, &cy);
            const unsigned count = cx * cy;
            images.counts[world][kind] = count;
            images.paths[world][kind] = new char16_t[count][FILE_ID_PATH_CHARS];
            for (unsigned i = 0; i < count; ++i)
                FileIdToPath(ConstWorldImageFileId(world, kind, i), images.paths[world][kind][i]);
        }
    }
    return &images;
}

const char16_t* ImageFile(unsigned world, ConstWorldChunk chunk, unsigned kind) {
    ASSERTMSG(world < WORLDS, "world < WORLDS");
    // Has to come before the cell checks: worlds 7 and 8 have 0 by 0 grids, where any cell would
    // fail the assertion instead of giving null.
    if (world >= CONST_WORLD_IMAGE_WORLDS)
        return nullptr;
    // A function-local static is initialised once, even when several threads arrive together.
    static WorldImages* images = BuildImages();
    uint32_t cx, cy;
    Grid(s_worldData[world], kind, &cx, &cy);
    ASSERTMSG(chunk.x < cx, "chunk.x < worldData.chunkCX");
    ASSERTMSG(chunk.y < cy, "chunk.y < worldData.chunkCY");
    // Cells are numbered row by row: in world 0, chunk {15, 31} is 31 * 16 + 15 = 511, the last of
    // 512.
    const unsigned offset = chunk.y * cx + chunk.x;
    ASSERTMSG(offset < images->counts[world][kind], "offset < files.count");
    return images->paths[world][kind][offset];
}

} // namespace

const ConstTitleRow* ConstTitleGetClientData(unsigned title) {
    ASSERTMSG(title < CONST_TITLES, "index < arrsize(s_titleClientData)");
    return &ConstGenTitles()[title];
}
const ConstHeroRow* ConstHeroGetClientData(unsigned hero) {
    ASSERTMSG(hero < CONST_HEROES, "index < arrsize(s_heroClientData)");
    return &ConstGenHeroes()[hero];
}
const ConstWorldRow* ConstWorldGetData(unsigned world) {
    ASSERTMSG(world < WORLDS, "index < arrsize(s_worldData)");
    return &s_worldData[world];
}
const char16_t* ConstWorldMapGetChunkFile(unsigned world, ConstWorldChunk chunk) {
    return ImageFile(world, chunk, IMAGE_CHUNK);
}
const char16_t* ConstWorldMapGetParchmentFile(unsigned world, ConstWorldChunk chunk) {
    return ImageFile(world, chunk, IMAGE_PARCHMENT);
}
const char16_t* ConstWorldMapGetSatelliteFile(unsigned world, ConstWorldChunk chunk) {
    return ImageFile(world, chunk, IMAGE_SATELLITE);
}

const ConstGlowRow* ConstGlowGet(unsigned index) {
    ASSERTMSG(index < CONST_GLOWS, "index < arrsize(s_glow)");
    return &s_glow[index];
}
const ConstNpcBangRow* ConstNpcBangGet(unsigned index) {
    ASSERTMSG(index < CONST_NPC_BANGS, "index < arrsize(s_npcBang)");
    return &s_npcBang[index];
}
const uint32_t* ConstMarkerGet(uint32_t id) {
    return id < CONST_NPC_BANGS ? s_npcBang[id].files : nullptr;
}
const ConstEffectRow* ConstEffectGet(unsigned effect) {
    ASSERTMSG(effect < CONST_EFFECTS, "index < arrsize(s_effect)");
    return &ConstGenEffects()[effect];
}
const ConstAuraRow* ConstAuraGet(unsigned aura) {
    ASSERTMSG(aura < CONST_AURAS, "index < arrsize(s_aura)");
    return &ConstGenAuras()[aura];
}

const ConstKeyedTextRow* ConstFindKeyedTexts(uint32_t key, unsigned* cursor) {
    const ConstKeyedTextRow* rows = ConstGenKeyedTexts();
    // The search reads keys only through the lambda, and a result at or past CONST_KEYED_TEXTS
    // means no further row. Keep one cursor for one key from the first call to the null.
    const unsigned at =
        ConstCursorNext(key, cursor, CONST_KEYED_TEXTS, [rows](unsigned i) { return rows[i].key; });
    return at < CONST_KEYED_TEXTS ? &rows[at] : nullptr;
}
const ConstKeyedTextRow* ConstCreditsNext(uint32_t key, unsigned* cursor) {
    return ConstFindKeyedTexts(key, cursor);
}

const ConstFeatRow* ConstFeatGet(unsigned index) {
    ASSERTMSG(index < CONST_FEATS, "index < arrsize(s_featData)");
    return &ConstGenFeats()[index];
}
const ConstStreakRow* ConstStreakGet(unsigned index) {
    ASSERTMSG(index < CONST_STREAKS, "index < arrsize(s_streakClass)");
    return &ConstGenStreaks()[index];
}
const ConstPair* ConstGetPair(unsigned index) {
    // Bounded here: an index past the table would read whatever follows it.
    ASSERTMSG(index < CONST_PAIRS, "index < arrsize(s_pairs)");
    return &ConstGenPairs()[index];
}
const ConstMusicRow* ConstMusicGet(unsigned index) {
    ASSERTMSG(index < CONST_MUSIC, "index < arrsize(s_music)");
    return &ConstGenMusic()[index];
}

uint32_t ConstCostumeGetBodyValue(unsigned set) {
    // The subtraction is unsigned, so set 0 wraps to a huge number and fails this single check
    // just as set 24 does.
    ASSERTMSG(set - 1 < COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT");
    return BodyAura(set);
}
uint32_t ConstCostumeGetBodyPiece(unsigned set, unsigned slot, unsigned column) {
    ASSERTMSG(set - 1 < COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT");
    ASSERTMSG(slot < CONST_COSTUME_SLOTS, "slot < COSTUME_SLOTS");
    ASSERTMSG(column < 11, "profession < CHAR_PROFESSIONS");
    // Column 10 passes the check but no set holds it: it has no item.
    if (column >= CONST_COSTUME_COLUMNS)
        return 0;
    // Ordered by set, then column, then slot: set 5, column 2, slot 1 is (4 * 10 + 2) * 4 + 1 =
    // 169.
    return ConstGenCostumeBodies()[((set - 1) * CONST_COSTUME_COLUMNS + column) *
                                       CONST_COSTUME_SLOTS +
                                   slot];
}
// Compares slot 3 alone, so a set is recognised by that piece and not by its other three.
unsigned ConstCostumeFindBody(uint32_t item, unsigned column) {
    ASSERTMSG(column < 11, "profession < CHAR_PROFESSIONS");
    for (unsigned set = 1; set <= COSTUME_BODY_COUNT; ++set)
        if (ConstCostumeGetBodyPiece(set, 3, column) == item)
            return set;
    return 0;
}
uint32_t ConstCostumeGetHatValue(unsigned set) {
    ASSERTMSG(set - 1 < COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT");
    return HatAura(set);
}
uint32_t ConstCostumeGetHat(unsigned set, unsigned column) {
    ASSERTMSG(set - 1 < COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT");
    ASSERTMSG(column < 11, "profession < CHAR_PROFESSIONS");
    if (column >= CONST_COSTUME_COLUMNS)
        return 0;
    // A hat has no slots, so a set takes ten entries: set 40, column 9 is 39 * 10 + 9 = 399.
    return ConstGenCostumeHats()[(set - 1) * CONST_COSTUME_COLUMNS + column];
}
unsigned ConstCostumeFindHat(uint32_t item, unsigned column) {
    ASSERTMSG(column < 11, "profession < CHAR_PROFESSIONS");
    for (unsigned set = 1; set <= COSTUME_HAT_COUNT; ++set)
        if (ConstCostumeGetHat(set, column) == item)
            return set;
    return 0;
}
// Item 0 is turned away because empty pieces are stored as 0 and would match. The column is tested
// here because the getters assert on 11 and above, while a column from a record must simply give
// 0.
uint32_t ConstCostumePreload(uint32_t item, unsigned column) {
    // The column is a profession less one, read from character records.
    if (!item || column >= CONST_COSTUME_COLUMNS)
        return 0;
    // The item may belong to any column, so all ten are searched; the requested column matters
    // only once set and slot are known. Bodies come before hats and the first match wins. An
    // unknown item costs 23 * 10 * 4 + 59 * 10 = 1510 comparisons.
    for (unsigned set = 1; set <= COSTUME_BODY_COUNT; ++set)
        for (unsigned c = 0; c < CONST_COSTUME_COLUMNS; ++c)
            for (unsigned slot = 0; slot < CONST_COSTUME_SLOTS; ++slot)
                if (ConstCostumeGetBodyPiece(set, slot, c) == item)
                    return ConstCostumeGetBodyPiece(set, slot, column);
    for (unsigned set = 1; set <= COSTUME_HAT_COUNT; ++set)
        for (unsigned c = 0; c < CONST_COSTUME_COLUMNS; ++c)
            if (ConstCostumeGetHat(set, c) == item)
                return ConstCostumeGetHat(set, column);
    return 0;
}
