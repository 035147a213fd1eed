// The Environment and Water chunk writers: every look gets its own row in each table (the
// global one row 0), so each placed look overrides every part.
#include "mapgen.h"

#include "base/file/fileapi.h"

#include <cstring>

namespace mapgen {

namespace {

constexpr uint32_t ENV_MAGIC = 0x92991030;
constexpr uint32_t ENV_VERSION_16_BYTE_SKY = 16 | 1u << 16;
constexpr uint16_t NO_NAME = 0xFFFF;
constexpr uint16_t GLOBAL_INDEX = 0xFFFF; // a tag bound to the global environment
constexpr uint8_t END = 255;

void Put8(Bytes* out, uint8_t v) {
    out->push_back(v);
}
// Only the low 16 bits are kept, low byte first, so a count or number above 65535 would wrap.
void Put16(Bytes* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
// Shifting puts the low byte first whatever the host's own byte order: ENV_MAGIC is stored as 30
// 10 99 92.
void Put32(Bytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
// The float's bits are copied unchanged into an integer, so it gets the same byte order as the
// other fields: 1.0f is stored as 00 00 80 3F.
void PutF(Bytes* out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(out, u);
}
void PutBytes(Bytes* out, const uint8_t* b, size_t n) {
    out->insert(out->end(), b, b + n);
}

// Name numbers by first appearance; 0 is no name.
uint16_t Name(uint32_t id, std::vector<uint32_t>* names) {
    if (!id)
        return NO_NAME;
    for (size_t i = 0; i < names->size(); ++i)
        if ((*names)[i] == id)
            return uint16_t(i);
    // A new id takes the next free position, so numbers already written stay valid. The list may
    // hold at most 65535 ids, because number 0xFFFF means no name.
    names->push_back(id);
    return uint16_t(names->size() - 1);
}

// Row i belongs to looks[i] in every table, which lets Selector use one row number for all of
// them. The tables also share the name list, so a texture used by both a cloud row and a sky row
// gets a single number.
void Table(Bytes* out, uint8_t tag, const std::vector<EnvLook>& looks,
           std::vector<uint32_t>* names) {
    Put8(out, tag);
    Put16(out, uint32_t(looks.size()));
    for (const EnvLook& e : looks) {
        switch (tag) {
        case 0:
            Put8(out, e.cloudOpacity);
            Put8(out, e.cloudFade);
            Put32(out, e.cloudHeight);
            Put8(out, e.cloudTiling);
            Put8(out, e.cloudSpeed);
            Put16(out, Name(e.cloudTexture, names));
            break;
        case 1:
            for (uint8_t b :
                 {uint8_t(0), uint8_t(255), uint8_t(0), uint8_t(255), uint8_t(255), uint8_t(255)})
                Put8(out, b);
            break;
        case 2:
            PutBytes(out, e.hazeColor, 3);
            Put32(out, e.hazeNear);
            Put32(out, e.hazeFar);
            Put32(out, uint32_t(e.haze2Near));
            Put32(out, uint32_t(e.haze2Far));
            break;
        case 3:
            PutBytes(out, e.ambientColor, 3);
            Put8(out, e.ambient);
            PutBytes(out, e.diffuseColor, 3);
            Put8(out, e.diffuse);
            break;
        case 4:
            Put16(out, NO_NAME);
            break;
        // A sky row must stay 16 bytes to match the version constant: 1 + 4 x 2 + 1 + 2 + 2 + 1 +
        // 1.
        case 5:
            Put8(out, e.domeScale);
            for (uint32_t id : {e.rampTexture, e.cloudTexture1, e.cloudTexture2, e.sunTexture})
                Put16(out, Name(id, names));
            Put8(out, e.hazeRange);
            Put16(out, e.scroll1);
            Put16(out, e.scroll2);
            Put8(out, e.sunSize);
            Put8(out, e.hazeOffset);
            break;
        case 6:
            Put8(out, e.waterType);
            Put8(out, e.waterFlags);
            for (int i = 0; i < 3; ++i)
                Put8(out, 0);
            PutF(out, e.waterLevel);
            for (float p : e.waterParams)
                PutF(out, p);
            PutBytes(out, e.waterColor1, 4);
            PutBytes(out, e.waterColor2, 4);
            Put16(out, Name(e.waterTexture1, names));
            Put16(out, Name(e.waterTexture2, names));
            break;
        default:
            PutBytes(out, e.wind, 4);
            break;
        }
    }
}

// Writes one u16 for each of the eight tables, tags 0 to 7. They all hold the same row because a
// look has its own row in every table.
void Selector(Bytes* out, uint32_t row) {
    for (int part = 0; part < 8; ++part)
        Put16(out, row);
}

// Rows of u16 tag, u16 environment (0xFFFF the global one), flags byte (bit 0 template).
void Tags(Bytes* out, const std::vector<EnvLook>& looks) {
    Put8(out, 11);
    uint32_t count = 0;
    // The count goes out before the rows, so this test must pick the same looks as the loop below.
    // A negative tag means the look is untagged.
    for (const EnvLook& e : looks)
        count += e.tag >= 0;
    Put16(out, count);
    for (size_t i = 0; i < looks.size(); ++i) {
        if (looks[i].tag < 0)
            continue;
        Put16(out, uint32_t(looks[i].tag));
        // Placed environments are numbered without the global look, so look 3 is written as 2.
        Put16(out, i ? uint32_t(i - 1) : GLOBAL_INDEX);
        Put8(out, looks[i].templateOnly ? 1 : 0);
    }
}

// Per polygon: corner count byte, u16 placed environment, the corners as f32 pairs.
void Polygons(Bytes* out, const std::vector<EnvLook>& looks) {
    uint32_t count = 0;
    // Starts at 1 because a polygon belongs to a placed environment; one on the global look is
    // ignored. With no polygons the whole section is left out, whereas Tags writes its section
    // even with a count of 0.
    for (size_t i = 1; i < looks.size(); ++i)
        count += !looks[i].polygon.empty();
    if (!count)
        return;
    Put8(out, 12);
    Put16(out, count);
    for (size_t i = 1; i < looks.size(); ++i) {
        if (looks[i].polygon.empty())
            continue;
        // The count is a single byte, so a polygon may have at most 255 corners.
        Put8(out, uint8_t(looks[i].polygon.size()));
        Put16(out, uint32_t(i - 1));
        for (const auto& corner : looks[i].polygon) {
            PutF(out, corner.first);
            PutF(out, corner.second);
        }
    }
}

} // namespace

// Writes the sections in ascending tag order and fills nameIds along the way. The ids end up in
// the order of the numbers stored here, so NameList must be given that list unsorted, and only
// after this call.
Bytes EnvironmentBody(const Description& desc, std::vector<uint32_t>* nameIds) {
    Bytes out;
    Put32(&out, ENV_MAGIC);
    Put32(&out, ENV_VERSION_16_BYTE_SKY);
    for (uint8_t tag = 0; tag < 8; ++tag)
        Table(&out, tag, desc.environments, nameIds);
    Put8(&out, 8);
    Selector(&out, 0);
    Put8(&out, desc.envLightAngle);
    Put8(&out, 9);
    // The description needs at least the global look, which is not counted here; with an empty
    // list the count would wrap to 0xFFFF.
    Put16(&out, uint32_t(desc.environments.size() - 1));
    for (size_t i = 1; i < desc.environments.size(); ++i) {
        const EnvLook& e = desc.environments[i];
        Selector(&out, uint32_t(i));
        // Going through int32_t keeps negative coordinates as two's complement, -1 becoming FF FF
        // FF FF, and drops any fraction.
        Put32(&out, uint32_t(int32_t(e.x)));
        Put32(&out, uint32_t(int32_t(e.y)));
        Put32(&out, e.inner);
        Put32(&out, e.outer);
    }
    Tags(&out, desc.environments);
    Polygons(&out, desc.environments);
    Put8(&out, END);
    return out;
}

std::u16string NameList(const std::vector<uint32_t>& ids) {
    std::u16string list;
    for (uint32_t id : ids) {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(id, name);
        list += name;
        list += u'\0';
    }
    // Each name already ends in a zero, so this second one marks the end of the list; an empty
    // list is a single zero. Callers must go by the string's size, since the zeros are part of its
    // contents.
    return list + u'\0';
}

Bytes WaterBody(uint8_t quality) {
    Bytes out;
    Put32(&out, 1);
    Put8(&out, quality);
    return out;
}

} // namespace mapgen
