/*
 * Keeps district counts per mission and word pair, so that the selector can read them without
 * asking the server each time. A query makes or reuses a record, sends a request and marks the
 * record pending; the reply handler later finds the record by the same pair, fills in the counts,
 * stamps the time and broadcasts the pair. Age, state and expiry are derived from that stamp. The
 * selector goes through an installed table of functions, which tolerate a store that does not
 * exist; the direct functions mostly assert on it.
 */
#include "hv/ui/uidistrictcounts.h"

#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frameapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/uilanguage.h"

namespace DistrictCounts {

// A new record has received 0 and pending 1 once asked, an answered one 1 and 0. One asked again
// has both set, and its old counts stay readable meanwhile.
struct QueryRecord {
    uint32_t mission;
    uint32_t word;
    uint32_t districtCounts[DISTRICT_LANGUAGES];
    uint32_t received;
    uint32_t pending;
    uint32_t answerMs; // NOT_ANSWERED before the first answer
};

struct Context {
    std::vector<QueryRecord> records;
};

Context* s_context = nullptr;

} // namespace DistrictCounts

namespace {

// Serves both as the mark in answerMs and as the age reported for a pair without an answer.
constexpr uint32_t NOT_ANSWERED = 0xFFFFFFFF;
// An age of 30999 ms is still fresh; at 31000 the next query goes out.
constexpr uint32_t FRESH_MS = 31000;   // a newer answer is not asked again
// The test is strictly greater, so a record aged 300999 ms stays and one aged 301000 goes.
constexpr uint32_t EXPIRE_MS = 300999; // older answers are forgotten on return from the world
constexpr int32_t REPLY_PRIORITY = 0;

// The posted record: {code, parameter, bytes} then the transaction's event record, whose
// words are {error, game type, mission, word, total, counts...}.
constexpr uint32_t POSTED_HEADER_BYTES = 12;
constexpr uint32_t REPLY_ERROR = 0;
constexpr uint32_t REPLY_MISSION = 8;
constexpr uint32_t REPLY_WORD = 12;
constexpr uint32_t REPLY_COUNTS = 20;
// 20 bytes before the counts plus 4 for each of 11 languages: 64.
constexpr uint32_t REPLY_BYTES = REPLY_COUNTS + 4 * DISTRICT_LANGUAGES;

// The pointer leads into the vector, so it holds until a record is added or removed.
DistrictCounts::QueryRecord* Find(uint32_t mission, uint32_t word) {
    for (DistrictCounts::QueryRecord& record : DistrictCounts::s_context->records) {
        if (record.mission == mission && record.word == word)
            return &record;
    }
    return nullptr;
}

uint32_t AnswerAge(const DistrictCounts::QueryRecord& record) {
    // Unsigned subtraction gives the right age even when the millisecond counter wraps: from
    // 0xFFFFFF00 to 0x100 is 512 ms. It means something for answered records alone.
    return TimeGetMs() - record.answerMs;
}

} // namespace

void DistrictCountsCreate() {
    ASSERTMSG(!DistrictCounts::s_context, "!DistrictCounts::s_context");
    DistrictCounts::s_context = new DistrictCounts::Context;
    // Tests run the interface without an event loop and hand replies over themselves.
    if (EventContextHasActive())
        EventRegisterHandler(EVENT_POSTED, DistrictCountsOnReply, REPLY_PRIORITY);
}

void DistrictCountsDestroy() {
    // The handler goes first, so no reply is dispatched to a store being deleted.
    if (EventContextHasActive())
        EventUnregisterHandler(EVENT_POSTED, DistrictCountsOnReply);
    ASSERTMSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    delete DistrictCounts::s_context;
    DistrictCounts::s_context = nullptr;
}

bool DistrictCountsExists() {
    return DistrictCounts::s_context != nullptr;
}

void DistrictCountsQuery(uint32_t mission, uint32_t word) {
    ASSERTMSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    DistrictCounts::QueryRecord* record = Find(mission, word);
    if (!record) {
        DistrictCounts::QueryRecord fresh = {mission, word, {}, 0, 0, NOT_ANSWERED};
        DistrictCounts::s_context->records.push_back(fresh);
        // Taken after push_back, which may move the records.
        record = &DistrictCounts::s_context->records.back();
    }
    if (record->pending)
        return;
    if (record->received && AnswerAge(*record) < FRESH_MS)
        return;
    // The login is started first when needed, and the query follows without waiting here for its
    // outcome.
    if (!NetCliIsLoggedIn())
        NetCliLogin(nullptr, nullptr, nullptr);
    NetCliQueryDistrictCounts(MissionCliGetGameTypeOf(mission, 0), mission, word);
    record->pending = 1;
}

// A first query still waiting counts as fresh. A record asked again after 31 s stays stale until
// the new answer, because received remains set and the old stamp still counts.
uint32_t DistrictCountsGetState(uint32_t mission, uint32_t word) {
    ASSERTMSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    const DistrictCounts::QueryRecord* record = Find(mission, word);
    if (!record)
        return DISTRICT_COUNTS_NONE;
    if (record->received && AnswerAge(*record) >= FRESH_MS)
        return DISTRICT_COUNTS_STALE;
    return DISTRICT_COUNTS_FRESH;
}

// Before the first answer this returns the zeros the record was made with, so a caller who must
// tell them from real counts checks the age first.
uint32_t DistrictCountsGet(uint32_t mission, uint32_t word, uint32_t language) {
    ASSERTMSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    const DistrictCounts::QueryRecord* record = Find(mission, word);
    ASSERTMSG(record, "queryRecord");
    ASSERTMSG(language < DISTRICT_LANGUAGES,
              "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    return record->districtCounts[language];
}

uint32_t DistrictCountsGetAge(uint32_t mission, uint32_t word) {
    ASSERTMSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    const DistrictCounts::QueryRecord* record = Find(mission, word);
    if (!record || !record->received)
        return NOT_ANSWERED;
    return AnswerAge(*record);
}

void DistrictCountsClear() {
    ASSERTMSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    // A late reply then finds no record, unless its pair has been asked about again.
    DistrictCounts::s_context->records.clear();
}

void DistrictCountsExpire() {
    ASSERTMSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    std::vector<DistrictCounts::QueryRecord>& records = DistrictCounts::s_context->records;
    std::erase_if(records, [](const DistrictCounts::QueryRecord& record) {
        // Unanswered records go whatever their age, which also lets a query that got no reply be
        // sent again.
        return record.answerMs == NOT_ANSWERED || AnswerAge(record) > EXPIRE_MS;
    });
}

void DistrictCountsOnReply(const EventDispatchRecord* record, const void* payload) {
    // The header reads below need 12 bytes, and the size check also keeps the later subtraction
    // from wrapping.
    if (!DistrictCounts::s_context || record->bytes < POSTED_HEADER_BYTES)
        return;
    const uint8_t* header = static_cast<const uint8_t*>(payload);
    // The stated length must cover the 64 bytes read below and fit in the event: one of 76 bytes
    // leaves exactly 64 after the header.
    const uint32_t bytes = LoadU32(header + 8);
    // The record comes from the network client: a short or foreign one is ignored.
    if (LoadU32(header) != NETCLI_EVENT_MISSION_QUERY || bytes < REPLY_BYTES ||
        bytes > record->bytes - POSTED_HEADER_BYTES)
        return;
    const uint8_t* reply = header + POSTED_HEADER_BYTES;
    if (LoadU32(reply + REPLY_ERROR))
        return;
    // Used twice: to find the record and as the {mission, word} argument of the broadcast.
    const uint32_t key[2] = {LoadU32(reply + REPLY_MISSION), LoadU32(reply + REPLY_WORD)};
    DistrictCounts::QueryRecord* query = Find(key[0], key[1]);
    if (!query)
        return;
    for (uint32_t language = 0; language < DISTRICT_LANGUAGES; ++language)
        query->districtCounts[language] = LoadU32(reply + REPLY_COUNTS + 4 * language);
    query->received = 1;
    query->pending = 0;
    query->answerMs = TimeGetMs();
    // Sent last, so a listener that reads the store at once gets the new counts.
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, key, nullptr);
}

namespace {

uint32_t SourceCountsAge(uint32_t mission, int32_t territory) {
    // The signed territory is cast to the record's word in the same way in these functions, so a
    // negative one such as -2 still finds its own record.
    return DistrictCounts::s_context ? DistrictCountsGetAge(mission, uint32_t(territory))
                                     : NOT_ANSWERED;
}

void SourceCountsQuery(uint32_t mission, int32_t territory) {
    if (DistrictCounts::s_context)
        DistrictCountsQuery(mission, uint32_t(territory));
}

// Answers carry counts for the first DISTRICT_LANGUAGES languages only.
bool SourceCount(uint32_t mission, int32_t territory, uint32_t language, uint32_t* count) {
    // The age test also proves that the record exists, which DistrictCountsGet asserts. On false,
    // *count is left untouched.
    if (!DistrictCounts::s_context || language >= DISTRICT_LANGUAGES ||
        DistrictCountsGetAge(mission, uint32_t(territory)) == NOT_ANSWERED)
        return false;
    *count = DistrictCountsGet(mission, uint32_t(territory), language);
    return true;
}

int32_t SourcePrimaryLanguage() {
    return UiLanguageGetPrimary(UI_LANGUAGE_TEXT);
}

} // namespace

void DistrictCountsInstallSource() {
    // Built on the first call from the source then installed: four functions are replaced and the
    // rest kept. Being static, it outlives this call, and later calls install the same object.
    static UiDistrictSource s_source = [] {
        UiDistrictSource source = *UiCtlDistrictGetSource();
        source.countsAge = SourceCountsAge;
        source.countsQuery = SourceCountsQuery;
        source.count = SourceCount;
        source.primaryLanguage = SourcePrimaryLanguage;
        return source;
    }();
    UiCtlDistrictSetSource(&s_source);
}
