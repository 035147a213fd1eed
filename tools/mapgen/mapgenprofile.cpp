// Map descriptions as profile files: "key = value" lines, '#' comments; list keys repeat.
#include "mapgen.h"

#include <map>
#include <sstream>

namespace mapgen {

namespace {

// The table is built on the first call and shared after that. ReadKey matches a profile's defect
// name against it exactly, so a spelling that is not listed here makes the line fail.
const std::map<std::string, Defect>& Defects() {
    static const std::map<std::string, Defect> defects = {
        {"none", Defect::None},
        {"header-version", Defect::HeaderVersion},
        {"no-header", Defect::NoHeader},
        {"params-magic", Defect::ParamsMagic},
        {"terrain-dims", Defect::TerrainDims},
        {"terrain-magic", Defect::TerrainMagic},
        {"heights-cut", Defect::HeightsCut},
        {"huffman-overfull", Defect::HuffmanOverfull},
        {"shadow-overrun", Defect::ShadowOverrun},
        {"packed-width-zero", Defect::PackedWidthZero},
        {"rows-255", Defect::RowsByte255},
    };
    return defects;
}

template <class T> bool Read(std::istringstream& in, T* value) {
    return bool(in >> *value);
}

// The value is read as 32 bits because extracting into a uint8_t would take one character, giving
// '6' for "65". The range test then refuses what the narrowing cut: 256 is stored as 0, but the
// result is false.
bool ReadRegion(std::istringstream& in, Region* region) {
    uint32_t value = 0;
    bool ok = bool(in >> region->x0 >> region->y0 >> region->x1 >> region->y1 >> value);
    region->value = uint8_t(value);
    return ok && value < 256;
}

// Replaces the list, while the repeating keys append to theirs. The loop ends when an extraction
// fails, and in.eof() then tells a spent line from a stray word: "1 2 x" fails, an empty value
// gives an empty list.
bool ReadBytes(std::istringstream& in, std::vector<uint8_t>* out) {
    out->clear();
    uint32_t value = 0;
    while (in >> value) {
        if (value > 127)
            return false;
        out->push_back(uint8_t(value));
    }
    return in.eof();
}

// False stands for an unknown key as well as a bad value. Fields may be written and list entries
// appended before a line turns out bad, so a description must not be used after a false result.
bool ReadKey(const std::string& key, std::istringstream& in, Description* desc) {
    if (key == "chunks")
        return bool(in >> desc->chunksX >> desc->chunksY) && desc->chunksX && desc->chunksY;
    if (key == "level") {
        uint32_t level = 0;
        bool ok = Read(in, &level) && level < 256;
        desc->level = uint8_t(level);
        return ok;
    }
    // Hexadecimal with or without a 0x prefix: "10" reads as 16.
    if (key == "flags")
        return bool(in >> std::hex >> desc->flags);
    if (key == "guid")
        return bool(in >> std::hex >> desc->guid[0] >> desc->guid[1] >> desc->guid[2] >>
                    desc->guid[3]);
    if (key == "eye")
        return bool(in >> desc->eye[0] >> desc->eye[1] >> desc->eye[2]);
    if (key == "target")
        return bool(in >> desc->target[0] >> desc->target[1] >> desc->target[2]);
    if (key == "start0" || key == "start1") {
        Start start;
        int32_t angle = 0;
        bool ok =
            bool(in >> start.x >> start.y >> angle >> start.id) && angle >= -127 && angle <= 127;
        start.angle = int8_t(angle);
        // The comparison gives 0 or 1 and so picks the list.
        desc->starts[key == "start1"].push_back(start);
        return ok;
    }
    if (key == "freeStart") {
        std::pair<float, float> p;
        bool ok = bool(in >> p.first >> p.second);
        desc->freeStarts.push_back(p);
        return ok;
    }
    if (key == "terrain") {
        std::string kind;
        in >> kind;
        if (kind == "flat")
            desc->terrain = TerrainKind::Flat;
        else if (kind == "ramp")
            desc->terrain = TerrainKind::Ramp;
        else if (kind == "hills")
            desc->terrain = TerrainKind::Hills;
        else if (kind == "coefficients")
            desc->terrain = TerrainKind::Coefficients;
        else
            return false;
        return true;
    }
    if (key == "height")
        return Read(in, &desc->height);
    if (key == "slope")
        return Read(in, &desc->slope);
    if (key == "seed")
        return Read(in, &desc->seed);
    if (key == "hills")
        return Read(in, &desc->hills);
    if (key == "hillHeight")
        return Read(in, &desc->hillHeight);
    // Appends, so a long run may be spread over several lines of this key.
    if (key == "coefficients") {
        int32_t v = 0;
        while (in >> v)
            desc->coefficients.push_back(v);
        return in.eof();
    }
    if (key == "tileRegion" || key == "variantRegion" || key == "shadowRegion") {
        Region region;
        bool ok = ReadRegion(in, &region);
        (key == "tileRegion"      ? desc->tileRegions
         : key == "variantRegion" ? desc->variantRegions
                                  : desc->shadowRegions)
            .push_back(region);
        return ok;
    }
    if (key == "tileTypes")
        return ReadBytes(in, &desc->tileTypes);
    if (key == "tileProps")
        return ReadBytes(in, &desc->tileProps);
    if (key == "tileRecords") {
        std::string on;
        in >> on;
        // A word other than "off", and also an empty value, turns the records on.
        desc->tileRecords = on != "off";
        return true;
    }
    // The flag is set inside the return, behind the &&, so it changes only once four values have
    // been read.
    if (key == "shine")
        return bool(in >> desc->shineValues[0] >> desc->shineValues[1] >> desc->shineValues[2] >>
                    desc->shineValues[3]) &&
               (desc->shine = true);
    if (key == "tileTexture") {
        uint32_t id = 0;
        bool ok = bool(in >> std::hex >> id) && id;
        desc->tileTextureIds.push_back(id);
        return ok;
    }
    if (key == "cube") {
        CubeSample s;
        // std::hex stands after the flags, so only the colour is read as hexadecimal.
        bool ok = bool(in >> s.x >> s.y >> s.z >> s.flags >> std::hex >> s.color);
        desc->cubes.push_back(s);
        return ok;
    }
    if (key == "light") {
        uint32_t angle = 0, ambient = 0, diffuse = 0;
        bool ok = bool(in >> angle >> ambient >> diffuse) && angle < 256 && ambient < 256 &&
                  diffuse < 256;
        desc->lightAngle = uint8_t(angle);
        desc->ambient = uint8_t(ambient);
        desc->diffuse = uint8_t(diffuse);
        return ok;
    }
    if (key == "defect") {
        std::string name;
        in >> name;
        auto found = Defects().find(name);
        if (found == Defects().end())
            return false;
        desc->defect = found->second;
        return true;
    }
    return false;
}

} // namespace

// Keys that do not occur leave their fields as the caller passed them, and a repeated plain key
// overwrites the earlier value. Parsing stops at the first line that fails.
bool ParseProfile(const std::string& text, Description* desc, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        // Comments are cut first, so an '=' inside one is not taken for the separator.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        size_t equals = line.find('=');
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        // A line without '=' becomes the key as a whole, so that the error can name it.
        std::string key = equals == std::string::npos ? line : line.substr(0, equals);
        // For a blank key the first erase gets npos and drops everything, then npos + 1 wraps to 0
        // in the second; ReadKey refuses the empty key.
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        std::istringstream value(equals == std::string::npos ? "" : line.substr(equals + 1));
        if (equals == std::string::npos || !ReadKey(key, value, desc)) {
            *error = "line " + std::to_string(number) + ": cannot read '" + key + "'";
            return false;
        }
    }
    return true;
}

} // namespace mapgen
