// The Environment chunk reader. Table rows are only located while reading; a selector decodes
// the rows it names. Every offset is checked against the body before a byte is read.
#include "engine/map/environment/envchunk.h"

#include "base/rtl/bytereader.h"
#include "base/rtl/log.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float HALF_PI = 1.5707963f;
constexpr float BYTE_SCALE = 1.0f / 256;
// One step of the wind strength byte: a row byte of 10 decodes to 39.0625.
constexpr float WIND_STRENGTH_STEP = 3.90625f;
constexpr uint32_t SKY_ROW_SHORT = 15, SKY_ROW_LONG = 16;
constexpr uint32_t SELECTOR_BYTES = 16;
constexpr uint32_t PLACED_ROW_BYTES = 32;
constexpr uint32_t TAG_ROW_BYTES = 5;
constexpr uint32_t HEAD_BYTES = 8;
// Indexed by part. The sky entry is not used as a length, since ReadTables puts 15 or 16 there.
constexpr uint32_t ROW_BYTES[ENV_PARTS] = {10, 6, 19, 8, 2, 0 /* by version */, 57, 4};

struct Table {
    const uint8_t* rows = nullptr;
    uint32_t count = 0, rowBytes = 0;
};

// A cursor over the body plus the tables found so far. The tables point into the body itself, so
// the body must stay alive until the last Fill; the records hold decoded values and do not need it
// afterwards.
struct Reader : ByteReader {
    Table tables[ENV_PARTS];

    // The section's tag byte, alone.
    bool Tag(EnvSection section) {
        // The byte is consumed only on a match. ReadPolygons relies on this: when its section is
        // absent, the end tag stays in place for EnvChunkRead.
        if (!Has(1) || *at != uint8_t(section))
            return false;
        ++at;
        return true;
    }
    // A u16 count, then count rows of rowBytes; false when they run past the body.
    bool Rows(uint32_t rowBytes, const uint8_t** rows, uint32_t* count) {
        if (!U16(count))
            return false;
        *rows = Take(uint64_t(*count) * rowBytes);
        return *rows != nullptr;
    }
};

// Maps 0..255 to 0..0.99609375, so 128 gives exactly 0.5 and 1 is out of reach.
float Unit(uint8_t b) {
    return float(b) * BYTE_SCALE;
}

void Copy3(uint8_t* to, const uint8_t* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// One part of a record from its table row.
bool DecodePart(uint32_t part, const uint8_t* r, uint32_t skyBytes, EnvRecord* e) {
    switch (part) {
    case 0:
        e->cloudOpacity = Unit(r[0]);
        e->cloudFade = Unit(r[1]);
        e->cloudHeight = float(LoadU32(r + 2));
        // Spans 1 to about 15.94; a byte of 128 gives 1 + 7.5 = 8.5.
        e->cloudTiling = 1 + float(r[6]) * 15 / 256;
        e->cloudSpeed = Unit(r[7]);
        e->cloudTexture = LoadU16(r + 8);
        return true;
    case 1:
        e->bloomStrength = Unit(r[0]);
        e->bloomPairB = Unit(r[1]);
        e->bloomPairA = Unit(r[2]);
        Copy3(e->bloomTint, r + 3);
        return true;
    case 2:
        Copy3(e->hazeColor, r);
        e->hazeNear = float(LoadU32(r + 3));
        e->hazeFar = float(LoadU32(r + 7));
        // This second pair is signed, unlike the two distances above, so it can hold values such
        // as -50.
        e->haze2Near = float(LoadI32(r + 11));
        e->haze2Far = float(LoadI32(r + 15));
        return true;
    case 3:
        Copy3(e->ambientColor, r);
        e->ambient = Unit(r[3]);
        Copy3(e->diffuseColor, r + 4);
        e->diffuse = Unit(r[7]);
        return true;
    case 4:
        e->auxTexture = LoadU16(r);
        return true;
    case 5:
        e->domeScale = Unit(r[0]);
        e->rampTexture = LoadU16(r + 1);
        e->cloudTexture1 = LoadU16(r + 3);
        e->cloudTexture2 = LoadU16(r + 5);
        e->sunTexture = LoadU16(r + 7);
        e->hazeRange = Unit(r[9]);
        // Maps the u16 to -1 up to just under 1, with 32768 as standstill: 49152 gives 0.5 and
        // 16384 gives -0.5.
        e->scrollSpeed1 = float(LoadU16(r + 10)) / 32768 - 1;
        e->scrollSpeed2 = float(LoadU16(r + 12)) / 32768 - 1;
        e->sunSize = Unit(r[14]);
        // A short row ends at byte 14. Reading byte 15 there would take the first byte of the next
        // row or section.
        e->hazeOffset = skyBytes == SKY_ROW_LONG ? Unit(r[15]) : 0;
        return true;
    case 6:
        // The one value that can make a decode fail. It is checked only for rows that a selector
        // names; an unused water row may hold any type.
        if (r[0] >= ENV_WATER_TYPES)
            return false;
        e->waterType = r[0];
        e->waterFlags = r[1] & 0x7;
        e->waterLevel = LoadF32(r + 5);
        for (uint32_t i = 0; i < ENV_WATER_PARAMS; ++i)
            e->waterParams[i] = LoadF32(r + 9 + 4 * i);
        for (uint32_t i = 0; i < 4; ++i) {
            e->waterColor1[i] = r[45 + i];
            e->waterColor2[i] = r[49 + i];
        }
        e->waterTexture1 = LoadU16(r + 53);
        e->waterTexture2 = LoadU16(r + 55);
        return true;
    default: {
        e->windAzimuth = float(r[0]) * (2 * std::numbers::pi_v<float>) / 256;
        float elevation = float(r[1]) * (2 * std::numbers::pi_v<float>) / 256;
        // Angles past a quarter turn are brought down by a full turn, so byte 128, which is pi,
        // becomes -pi.
        e->windElevation =
            elevation > HALF_PI ? elevation - (2 * std::numbers::pi_v<float>) : elevation;
        e->windGust = Unit(r[2]);
        e->windStrength = float(r[3]) * WIND_STRENGTH_STEP;
        return true;
    }
    }
}

// Every part from the selector's rows; flags gets the bits of the non-zero row numbers.
bool Fill(const Reader& rd, const uint8_t* selector, EnvRecord* e, uint32_t* flags) {
    *flags = 0;
    // The selector is eight u16 row numbers, one for each part in table order. On failure the
    // record stays partly written, and EnvChunkRead then discards everything.
    for (uint32_t part = 0; part < ENV_PARTS; ++part) {
        const uint16_t row = LoadU16(selector + 2 * part);
        const Table& table = rd.tables[part];
        // Even row 0 must exist, so an empty table makes the global selector fail and with it the
        // whole body.
        if (row >= table.count)
            return false;
        if (!DecodePart(part, table.rows + row * table.rowBytes, table.rowBytes, e))
            return false;
        // Row 0 is decoded like any other row but leaves its bit clear. The flags, not the values,
        // tell whether a part counts as overridden.
        if (row)
            *flags |= ENV_PART_FLAGS[part];
    }
    return true;
}

// Must run first, because the selectors of the later sections index these tables. Section tags 0
// to 7 equal the part numbers, which is what allows the cast from part to EnvSection.
bool ReadTables(Reader& rd, uint32_t skyBytes) {
    for (uint32_t part = 0; part < ENV_PARTS; ++part) {
        Table& t = rd.tables[part];
        t.rowBytes = part == uint32_t(EnvSection::Sky) ? skyBytes : ROW_BYTES[part];
        if (!rd.Tag(EnvSection(part)) || !rd.Rows(t.rowBytes, &t.rows, &t.count))
            return false;
    }
    return true;
}

bool ReadGlobal(Reader& rd, EnvChunkData* out) {
    // One check covers the 16 selector bytes and the light angle byte behind them.
    if (!rd.Tag(EnvSection::Global) || !rd.Has(SELECTOR_BYTES + 1))
        return false;
    const uint8_t* selector = rd.Take(SELECTOR_BYTES);
    out->global.lightAngle = float(rd.U8()) * (2 * std::numbers::pi_v<float>) / 256;
    uint32_t flags;
    if (!Fill(rd, selector, &out->global, &flags))
        return false;
    // The global environment owns every part whatever its row numbers are, so the bits from Fill
    // are dropped.
    out->global.flags = ENV_ALL_PARTS;
    out->global.index = -1;
    return true;
}

// Needs the finished global record, which each placed one starts from. Only the light angle keeps
// that copied value, since Fill decodes all eight parts anew.
bool ReadPlaced(Reader& rd, EnvChunkData* out) {
    const uint8_t* rows;
    uint32_t count;
    if (!rd.Tag(EnvSection::Placed) || !rd.Rows(PLACED_ROW_BYTES, &rows, &count))
        return false;
    out->placed.SetGrowChunk(count ? count : 1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = rows + i * PLACED_ROW_BYTES;
        EnvRecord* e = new EnvRecord(out->global);
        // Added before Fill can fail, so that Clear finds and deletes the record in that case.
        out->placed.Add(e);
        e->x = float(LoadI32(r + 16));
        e->y = float(LoadI32(r + 20));
        // The file stores plain radii; squaring them once here turns 100 and 400 into 10000 and
        // 160000.
        const float inner = float(LoadU32(r + 24)), outer = float(LoadU32(r + 28));
        e->innerSq = inner * inner;
        e->outerSq = outer * outer;
        e->index = int32_t(i);
        if (!Fill(rd, r, e, &e->flags))
            return false;
    }
    return true;
}

// Runs after ReadPlaced because the bound environment is checked against the final placed count.
bool ReadTags(Reader& rd, EnvChunkData* out) {
    const uint8_t* rows;
    uint32_t count;
    if (!rd.Tag(EnvSection::Tags) || !rd.Rows(TAG_ROW_BYTES, &rows, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = rows + i * TAG_ROW_BYTES;
        const uint16_t env = LoadU16(r + 2);
        // A tag bound past the placed environments has nothing to bind: the body is refused.
        if (env != ENV_GLOBAL_INDEX && env >= out->placed.Count())
            return false;
        out->tags.Add({LoadU16(r), env == ENV_GLOBAL_INDEX ? -1 : int32_t(env), bool(r[4] & 1)});
    }
    return true;
}

// The centre of a polygon environment is the mean of all its corners; outerSq reaches the
// farthest one.
void Recentre(EnvRecord* e) {
    // Needs at least one corner, or the means divide by zero; ReadPolygons checks that before
    // calling. The row's position and outer radius are replaced, while innerSq stays as read.
    const uint32_t corners = e->polygon.Count() / 2;
    double sx = 0, sy = 0;
    for (uint32_t i = 0; i < corners; ++i) {
        sx += e->polygon[2 * i];
        sy += e->polygon[2 * i + 1];
    }
    e->x = float(sx / corners);
    e->y = float(sy / corners);
    e->outerSq = 0;
    for (uint32_t i = 0; i < corners; ++i) {
        const float dx = e->polygon[2 * i] - e->x, dy = e->polygon[2 * i + 1] - e->y;
        e->outerSq = std::fmax(e->outerSq, dx * dx + dy * dy);
    }
}

bool ReadPolygons(Reader& rd, EnvChunkData* out) {
    if (!rd.Tag(EnvSection::Polygons))
        return true; // the section is optional
    if (!rd.Has(2))
        return false;
    const uint32_t count = rd.U16();
    for (uint32_t i = 0; i < count; ++i) {
        if (!rd.Has(3))
            return false;
        const uint32_t corners = rd.U8();
        const uint16_t env = rd.U16();
        // Eight bytes per corner are checked here, so the F32 reads below need no check of their
        // own. The global index 0xFFFF cannot pass, as a u16 count places at most 65535
        // environments.
        if (env >= out->placed.Count() || !rd.Has(corners * 8))
            return false;
        EnvRecord* e = out->placed[env];
        for (uint32_t k = 0; k < corners; ++k) {
            e->polygon.Add(rd.F32());
            e->polygon.Add(rd.F32());
        }
        // Several rows may name one environment; their corners add up and the centre is worked out
        // again over all of them. An environment that still has no corners keeps its circle.
        if (e->polygon.Count())
            Recentre(e);
    }
    return true;
}

// The array holds plain pointers, so the records are deleted before it is emptied. The destructor,
// the start of a read and a failed read all come through here.
void Clear(EnvChunkData* out) {
    for (uint32_t i = 0; i < out->placed.Count(); ++i)
        delete out->placed[i];
    out->placed.Clear();
    out->tags.Clear();
    out->global = EnvRecord{};
}

} // namespace

EnvChunkData::~EnvChunkData() {
    Clear(this);
}

bool EnvChunkRead(const uint8_t* body, uint32_t bytes, EnvChunkData* out) {
    Clear(out);
    // The length test comes first, since the two loads after it read eight bytes.
    if (bytes < HEAD_BYTES || LoadU32(body) != ENV_CHUNK_MAGIC ||
        (LoadU32(body + 4) & 0xFFFF) != ENV_CHUNK_VERSION) {
        LogMsgA(2, "Environment: not an environment body of version 16");
        return false;
    }
    // Any non-zero high half of the version word selects the long sky rows: 0x10010 is version 16
    // with 16-byte rows.
    const uint32_t skyBytes = LoadU32(body + 4) >> 16 ? SKY_ROW_LONG : SKY_ROW_SHORT;
    Reader rd{{body + HEAD_BYTES, body + bytes}, {}};
    // The order is the body's order, and && stops at the first failure, so no step runs on
    // unfinished data.
    const bool read = ReadTables(rd, skyBytes) && ReadGlobal(rd, out) && ReadPlaced(rd, out) &&
                      ReadTags(rd, out) && ReadPolygons(rd, out) && rd.Has(1) &&
                      rd.U8() == ENV_TAG_END;
    if (!read) {
        // The offset is where reading stopped. A bad row number shows up only when a selector is
        // decoded, so the offset then lies behind that selector, not in the table.
        LogMsgA(2, "Environment: the body breaks its format at byte %u", uint32_t(rd.at - body));
        Clear(out);
    }
    return read;
}
