// libFuzzer target for a font range file: whatever the archive holds for a range of
// characters, the font enters the glyphs whose records lie whole inside the data, and
// measuring text over the range reads only those records. Byte 0 sets how many characters
// the range names (1..64) and byte 1 the cell size; the rest is the file.
#include <cstdint>

#include "engine/gr/grfont.h"
#include "fuzz_util.h"

namespace {

constexpr uint32_t FIRST = 0x41;
constexpr size_t HEADER = 2;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER)
        return 0;
    const uint32_t count = 1 + data[0] % 64;
    const uint32_t cell = 4 + data[1] % 60;
    CIGrFont* font = new CIGrFont(data[1] & 0x80, {cell, cell});
    FontRange* range = new FontRange;
    range->state = FONT_RANGE_LOADED; // read here, not from a file
    range->first = FIRST;
    range->end = FIRST + count;
    range->lastUse = 0;
    uint32_t slots = 1;
    while (slots < count)
        slots <<= 1;
    range->mask = slots - 1;
    // Exactly the file's bytes, so a read past the file is a read past the allocation.
    range->fileData.Append(data + HEADER, uint32_t(size - HEADER));
    range->data = range->fileData.Count() ? range->fileData.Ptr() : nullptr;
    range->bytes = range->fileData.Count();
    font->m_ranges.Add(range);
    font->ParseRange(range, 0);
    char16_t text[65];
    for (uint32_t i = 0; i < count; ++i) {
        text[i] = char16_t(FIRST + i);
        if (const FontGlyph* glyph = font->FindGlyph(FIRST + i)) {
            const uint8_t* record = font->GlyphRecord(glyph);
            if (record < range->data ||
                record + font->GlyphBytes(glyph) > range->data + range->bytes)
                FuzzFail("font_range_fuzz", "a glyph's record lies outside the range's data");
        }
    }
    text[count] = 0;
    uint32_t consumed = 0;
    font->Measure(text, count, 0xFFFFFFFF, 0, &consumed);
    if (consumed > count)
        FuzzFail("font_range_fuzz", "measured past the text");
    delete font;
    return 0;
}
