#include "artgen.h"

#include "base/rtl/compress/cmpapi.h"
#include "engine/gr/img/imgdxt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr unsigned ALPHA_THRESHOLD = 128;

uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return a << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
}

uint32_t Mix(uint32_t from, uint32_t to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        float a = float((from >> shift) & 0xFF);
        float b = float((to >> shift) & 0xFF);
        out |= uint32_t(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

// A night sky fading to the horizon, a ring emblem on the left and a diagonal light band.
ArtImage Product(const char* name, uint32_t sky, uint32_t ring) {
    ArtImage image{name, 448, 128, {}};
    image.pixels.resize(size_t(image.width) * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            uint32_t c = Mix(sky, 0xFF101018, float(y) / float(image.height));
            float dx = float(x) - 64.0f;
            float dy = float(y) - 64.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            if (r > 40.0f && r < 52.0f)
                c = Mix(ring, 0xFFFFFFFF, (52.0f - r) / 24.0f);
            float band = std::fabs(float(x) - 2.0f * float(y) - 160.0f);
            if (band < 24.0f && x > 128)
                c = Mix(c, 0xFFE0E0F0, (24.0f - band) / 96.0f);
            image.pixels[size_t(y) * image.width + x] = c;
        }
    }
    return image;
}

ArtImage LogoSmall() {
    ArtImage image{"s_logoSmall", 80, 64, {}};
    image.pixels.resize(size_t(image.width) * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            float dx = float(x) - 40.0f;
            float dy = float(y) - 32.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            uint32_t c = Mix(0xFF202838, 0xFF101418, r / 48.0f);
            if (r < 26.0f && r > 18.0f)
                c = Mix(0xFFC0A040, 0xFFFFE080, (26.0f - r) / 8.0f);
            if (std::fabs(dx) < 3.0f && std::fabs(dy) < 14.0f)
                c = 0xFFF0D070;
            image.pixels[size_t(y) * image.width + x] = c;
        }
    }
    return image;
}

ArtImage Folder() {
    ArtImage image{"s_folderIcon", 16, 16, {}};
    image.pixels.assign(size_t(image.width) * image.height, 0);
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            bool tab = y >= 2 && y < 4 && x >= 1 && x < 7;
            bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
            if (!tab && !body)
                continue;
            bool edge = x == 1 || x == 14 || y == 2 || y == 13 || (body && y == 4);
            image.pixels[size_t(y) * image.width + x] =
                edge ? Argb(255, 160, 120, 32) : Argb(255, 240, 200, 80);
        }
    }
    return image;
}

ArtImage ShadeBand() {
    ArtImage image{"s_shadeBand", 4, 84, {}};
    image.pixels.resize(size_t(image.width) * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        float t = std::fabs(float(y) - 41.5f) / 41.5f;
        uint32_t c = Mix(0xFFB0B0B0, 0xFF404040, t * t);
        for (unsigned x = 0; x < image.width; ++x)
            image.pixels[size_t(y) * image.width + x] = c;
    }
    return image;
}

void StoreU32(uint8_t* p, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

} // namespace

ArtImage ArtDraw(ArtKind kind) {
    switch (kind) {
    case ART_PRODUCT:
        return Product("s_productImage", 0xFF283C64, 0xFFC0A040);
    case ART_PRODUCT_ALT:
        return Product("s_productImageAlt", 0xFF642828, 0xFFE0C060);
    case ART_LOGO_SMALL:
        return LogoSmall();
    case ART_FOLDER:
        return Folder();
    default:
        return ShadeBand();
    }
}

std::vector<uint8_t> ArtEncodeBc1(const ArtImage& image) {
    unsigned across = image.width / 4;
    unsigned down = image.height / 4;
    std::vector<uint8_t> blocks(size_t(across) * down * 8);
    for (unsigned by = 0; by < down; ++by) {
        for (unsigned bx = 0; bx < across; ++bx) {
            uint32_t pixels[DXT_BLOCK_PIXELS];
            for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
                pixels[i] = image.pixels[size_t(by * 4 + i / 4) * image.width + bx * 4 + i % 4];
            uint32_t words[2];
            ImgDxtEncodeColor(words, pixels, ALPHA_THRESHOLD);
            uint8_t* out = blocks.data() + (size_t(by) * across + bx) * 8;
            StoreU32(out, words[0]);
            StoreU32(out + 4, words[1]);
        }
    }
    return blocks;
}

std::vector<uint8_t> ArtCompress(const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> out(blocks.size());
    uint32_t bytes = 0;
    CmpCompress(out.data(), &bytes, blocks.data(), uint32_t(blocks.size()), nullptr, 0, 0);
    out.resize(bytes);
    return out;
}

std::string ArtSource() {
    std::string source =
        "// Generated by tools/artgen; do not edit.\n#include \"hv/art/dnart.h\"\n\nnamespace {\n";
    std::string records;
    char line[160];
    for (unsigned kind = 0; kind < ART_KINDS; ++kind) {
        ArtImage image = ArtDraw(ArtKind(kind));
        std::vector<uint8_t> blocks = ArtEncodeBc1(image);
        std::vector<uint8_t> packed = ArtCompress(blocks);
        source += "\nconst uint8_t " + std::string(image.name) + "Data[] = {";
        for (size_t i = 0; i < packed.size(); ++i) {
            std::snprintf(line, sizeof(line), "%s0x%02x,", i % 16 ? " " : "\n    ", packed[i]);
            source += line;
        }
        source += "\n};\n";
        std::snprintf(line, sizeof(line), "    {%u, %u, %zu, %sData, %zu},\n", image.width,
                      image.height, packed.size(), image.name, blocks.size());
        records += line;
    }
    source += "\nconst DnImage s_images[DN_ART_KINDS] = {\n" + records + "};\n\n} // namespace\n\n";
    source += "const DnImage& DnArtGet(DnArtKind kind) {\n    return s_images[kind < DN_ART_KINDS "
              "? unsigned(kind) : 0u];\n}\n";
    return source;
}
