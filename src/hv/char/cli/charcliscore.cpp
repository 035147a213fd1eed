// Score time series: the server sends the words of a whole match (190, then 192) or of one
// more time slice (190, then 193). The words are checked against the mask and slice count
// before any series is touched, since both counts come from the server and size the series.
#include <bit>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"

namespace {

// Every series a match can hold, three words per slice.
constexpr size_t SCORE_TABLE_WORDS_MAX =
    size_t(CHAR_SCORE_SERIES) * CHAR_SCORE_COLUMNS * CHAR_SCORE_SLICES_MAX;

// Reads three words from the pointer with no length check of its own, so callers must first have
// matched the word count against the mask with WordsFit.
CharCliScoreRecord RecordAt(const uint32_t* words) {
    return {{words[0], words[1], words[2]}};
}

// Growing the outer list adds empty series below the one asked for, and these count as not sent.
// The growth can move the list, so a returned reference is good only until the next call.
std::vector<CharCliScoreRecord>& SeriesAt(CharCliScore& score, uint32_t series) {
    if (score.series.size() <= series)
        score.series.resize(series + 1);
    return score.series[series];
}

// Whether the accumulated words are exactly slices records for each series of the mask.
bool WordsFit(const std::vector<uint32_t>& words, uint32_t mask, uint32_t slices,
              const char* operation) {
    // The number of series is the number of set bits in the mask. Mask 0x5 with 4 slices wants 2 *
    // 4 * 3 = 24 words, and one word more or less drops the message.
    const size_t want = size_t(std::popcount(mask)) * slices * CHAR_SCORE_COLUMNS;
    if (words.size() == want)
        return true;
    LogMsgA(2, "%s (mask %08x, %u slices): %u words instead of %u; dropped", operation, mask,
            slices, unsigned(words.size()), unsigned(want));
    return false;
}

} // namespace

bool CharCliAccumAppend(std::vector<uint32_t>& list, uint32_t count, const uint32_t* words,
                        size_t bound, const char* operation) {
    // The bound is tested before the insert, so a block is taken whole or not at all and the words
    // gathered earlier stay as they were.
    if (list.size() + count > bound) {
        LogMsgA(2, "%s: %u words past the bound of %u; dropped", operation, count, unsigned(bound));
        return false;
    }
    list.insert(list.end(), words, words + count);
    return true;
}

void CharCliScoreListAppend(uint32_t count, const uint32_t* words) {
    CharCliAccumAppend(CharCliCtx().accumScoreData, count, words, SCORE_TABLE_WORDS_MAX,
                       "ScoreListAppend");
}

void CharCliPostScoreText(uint32_t a, uint32_t b, uint32_t c, const char16_t* text,
                          const char16_t* text2) {
    const CharCliScoreTextEvent record = {a, b, c, text, text2};
    CharCliBroadcast(UI_MSG_CHAR_SCORE_TEXT, &record);
}

void CharCliScoreSet(uint32_t slices, uint32_t mask) {
    CharCliContext& context = CharCliCtx();
    // The gathered words are taken out before any check can return, so a dropped message leaves
    // nothing behind to be counted into the next one.
    const std::vector<uint32_t> words = std::move(context.accumScoreData);
    context.accumScoreData = {};
    if (slices > CHAR_SCORE_SLICES_MAX) {
        LogMsgA(2, "ScoreSet (%u slices): past the bound; dropped", slices);
        return;
    }
    if (!WordsFit(words, mask, slices, "ScoreSet"))
        return;
    CharCliScore& score = context.score;
    // All series are emptied, including those outside the new mask, so a series of the previous
    // match cannot survive. The outer list keeps its length.
    for (std::vector<CharCliScoreRecord>& series : score.series)
        series.clear();
    const uint32_t* at = words.data();
    // Clearing the lowest set bit each round visits the series in ascending order, the order in
    // which their words lie. With mask 0x5 and 4 slices, series 0 takes words 0 to 11 and series 2
    // takes words 12 to 23.
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
        std::vector<CharCliScoreRecord>& series = SeriesAt(score, std::countr_zero(bits));
        series.resize(slices);
        for (CharCliScoreRecord& record : series) {
            record = RecordAt(at);
            at += CHAR_SCORE_COLUMNS;
        }
    }
    ASSERT(at == words.data() + words.size());
    score.timeSliceCount = slices;
    CharCliBroadcast(UI_MSG_CHAR_SCORE_SET, nullptr);
}

void CharCliScoreAddTimeSlice(uint32_t slice, uint32_t mask) {
    CharCliContext& context = CharCliCtx();
    std::vector<uint32_t> words = std::move(context.accumScoreData);
    context.accumScoreData = {};
    CharCliScore& score = context.score;
    // Slices must arrive in order without a gap or repeat: with 5 slices held (0 to 4), only slice
    // 5 is taken.
    if (slice != score.timeSliceCount || slice >= CHAR_SCORE_SLICES_MAX) {
        LogMsgA(2, "ScoreAddTimeSlice (slice %u): the next slice is %u; dropped", slice,
                score.timeSliceCount);
        return;
    }
    if (!WordsFit(words, mask, 1, "ScoreAddTimeSlice"))
        return;
    const uint32_t* at = words.data();
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
        std::vector<CharCliScoreRecord>& series = SeriesAt(score, std::countr_zero(bits));
        // A series that was absent from earlier masks is filled with zero records up to this
        // slice, so its index still equals the slice number. A series outside this mask stays
        // shorter until it is next sent.
        series.resize(slice + 1, CharCliScoreRecord{});
        series[slice] = RecordAt(at);
        at += CHAR_SCORE_COLUMNS;
    }
    ++score.timeSliceCount;
    // The event carries the count after the increment, one more than the index of the new slice.
    CharCliBroadcast(UI_MSG_CHAR_SCORE_SLICE, &score.timeSliceCount);
}

// The iterator is moved past each series looked at, so passing it back continues the walk. Empty
// series are skipped.
uint32_t CharCliScoreEnumSeries(uint32_t* iterator) {
    const CharCliScore& score = CharCliCtx().score;
    while (*iterator < score.series.size()) {
        const uint32_t series = (*iterator)++;
        if (!score.series[series].empty())
            return series;
    }
    return 0;
}

void CharCliScoreGetColumn(uint32_t series, uint32_t column, std::vector<uint32_t>* words) {
    CharCliScoreGetColumnFrom(series, column, 0, words);
}

// Appends to the caller's words and keeps what they already hold. A first at or past the end of
// the series adds nothing, so a caller can ask for just the slices it has not yet read.
void CharCliScoreGetColumnFrom(uint32_t series, uint32_t column, uint32_t first,
                               std::vector<uint32_t>* words) {
    const CharCliScore& score = CharCliCtx().score;
    ASSERTMSG(series < score.series.size(), "index < m_count");
    ASSERT(column < CHAR_SCORE_COLUMNS);
    // Sized once and written in place: the graph reads whole columns on every rebuild.
    const std::vector<CharCliScoreRecord>& records = score.series[series];
    if (first >= records.size())
        return;
    const CharCliScoreRecord* const from = records.data() + first;
    const size_t count = records.size() - first, base = words->size();
    words->resize(base + count);
    uint32_t* const out = words->data() + base;
    for (size_t i = 0; i < count; ++i)
        out[i] = from[i].columns[column];
}

// Counts empty series too: a first match with mask 0x5 gives 3, although series 1 holds nothing.
uint32_t CharCliScoreGetSeriesCount() {
    return uint32_t(CharCliCtx().score.series.size());
}

uint32_t CharCliScoreGetTimeSliceCount() {
    return CharCliCtx().score.timeSliceCount;
}
