/*
 * Shows the skills that a store entry brings, as a titled list with one group per profession and
 * two skills to a row. STORE_SKILLS_MSG_FILL rebuilds the list: each group collects its skills
 * from the finder, adds a header and blank rows, and asks for the names to be decoded. The names
 * come back through OnTextDecoded, and once a group has them all it is sorted and sent to its rows
 * in pairs. A row then waits on its ticks for the icon files and composes each icon when it first
 * paints it. The rows share one overlay image list, loaded when their class starts and closed when
 * it shuts down.
 */
#include "hv/ui/store/storeskilllist.h"

#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storefile.h"
#include "hv/ui/store/storeint.h"

namespace storeskills {

constexpr uint32_t CHILD_STYLE = 768, VIEW_STYLE = 0x20300;
constexpr uint32_t TEXT_TITLE = 353, TITLE_STYLE = 8, TITLE_COLOUR = 0xFFFFEAB8, TITLE_FORMAT = 16;
constexpr uint32_t GROUP_NAME_STYLE = 8;
constexpr uint32_t LIST_MSG_CLEAR = 70;
// A skill with either of these flag bits is left out of the list and of the counts.
constexpr uint32_t EXCLUDED = 0x80000 | 0x2000000;
constexpr unsigned SKILL_WORD_NAME = 37;
constexpr uint32_t PLACE_TITLE = 0x114, PLACE_VIEW = 0x60, PLACE_GROUP_NAME = 0x112,
                   PLACE_GROUP_ICON = 0x30, PLACE_ROW_TEXT = 6;
constexpr float ICON = 32;
constexpr uint32_t ART_OVERLAYS = 104946, OVERLAYS = 5, OVERLAY_FRAME = 0, OVERLAY_GOLD = 2;
constexpr uint32_t ICON_TEXTURE_FLAGS = 48;
// Text ids indexed by profession number, the p that FillGroup hands to the header as its create
// parameter.
constexpr uint32_t PROFESSION_NAMES[STORE_SKILL_PROFESSIONS] = {
    57818, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549};

// One table row adds the groups of professions 0 to professions - 1 for a chapter. With core set,
// the skills the finder gives for chapter 0 are put in the same groups. An entry may have several
// rows; one without a row gives an empty list and counts of 0.
struct Fill {
    uint32_t entry, chapter, professions;
    bool core;
};
// Entry 27 gives 7 groups, each with chapter 0's skills and then chapter 1's; entry 50 gives the
// same 7 with chapter 1's skills alone. Chapter and professions index m_groups without a check, so
// a new row must stay within STORE_SKILL_CHAPTERS and STORE_SKILL_PROFESSIONS.
constexpr Fill FILLS[] = {
    {27, 1, 7, true},  {28, 2, 9, true},  {29, 3, 11, true},  {49, 0, 7, false},
    {50, 1, 7, false}, {51, 2, 9, false}, {52, 3, 11, false}, {53, 4, 11, false},
};

// Called again and again with the same iterator, which starts at 0, until it returns false.
StoreSkillFinder s_finder = CharCliNextChapterSkill;

HFrameImageList& Overlays() {
    static HFrameImageList s_overlaysSkills = nullptr;
    return s_overlaysSkills;
}

// One profession's group: its skills, how many of their names have come back, and where its
// header and rows sit in the list.
struct Group {
    std::vector<StoreSkillEntry> skills;
    // Runs parallel to skills until the sort, which moves the skills but not these flags; by then
    // all of them are true.
    std::vector<bool> answered;
    // Names still to come. The rows stay blank until this is 0.
    uint32_t pending = 0;
    uint32_t headerCode = 0, firstRow = 0, rows = 0;
    // Tells a group that was filled from one the entry does not use, whose pending is 0 as well.
    bool added = false;
};

class SkillList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const char16_t* title[1] = {TextEncode(TEXT_TITLE)};
        const uint32_t text = FrameCreate(m_frameId, CHILD_STYLE, STORE_SKILLS_TITLE, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(title), nullptr);
        FrameSetTextStyle(text, TITLE_STYLE);
        const uint32_t colour = TITLE_COLOUR;
        CtlTextSetColor(text, &colour);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(TITLE_FORMAT)), nullptr);
        // The view's page is the frame list, and the list calls in this class are sent to the
        // view's frame.
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, VIEW_STYLE, STORE_SKILLS_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        // A client area with a negative size is treated as empty.
        FrameRectF margins = {0, 0, std::max(msg->clientWidth, 0.0f),
                              std::max(msg->clientHeight, 0.0f)};
        // The title goes first, then the gap, then the view: all three steps work on the same
        // margins, so their order is the layout.
        FramePlaceInMargins(Child(STORE_SKILLS_TITLE), PLACE_TITLE, &margins, nullptr);
        FrameMarginsInset(g, FRAME_MARGINS_LOWER, &margins);
        FramePlaceInMargins(Child(STORE_SKILLS_VIEW), PLACE_VIEW, &margins, nullptr);
    }
    void OnTextDecoded(const void* msg) override {
        const auto* decoded = static_cast<const CtlDecodedMsg*>(msg);
        uint32_t chapter = 0, profession = 0, skill = 0;
        StoreSkillUnpackValue(decoded->value, &chapter, &profession, &skill);
        // The value indexes m_groups, so it is checked before use.
        if (chapter >= STORE_SKILL_CHAPTERS || profession >= STORE_SKILL_PROFESSIONS)
            return;
        Group& group = m_groups[chapter][profession];
        for (size_t i = 0; i < group.skills.size(); ++i) {
            if (group.skills[i].skillId != skill)
                continue;
            StrCopy(group.skills[i].name, decoded->text ? decoded->text : u"",
                    STORE_SKILL_NAME_CHARS);
            // A name that decodes empty still answers: the group completes by count.
            if (!group.answered[i]) {
                // Counted once per skill. A second answer for the same name would otherwise take
                // pending below 0, where it wraps and the group never completes.
                group.answered[i] = true;
                --group.pending;
            }
            break;
        }
        // A group without skills also has pending 0, for example when an answer arrives after
        // another entry was filled; there is nothing to show for it.
        if (group.pending || group.skills.empty())
            return;
        // Sorting by name mixes the chapter 0 skills with the chapter's own.
        std::sort(group.skills.begin(), group.skills.end(),
                  [](const StoreSkillEntry& a, const StoreSkillEntry& b) {
                      return StrCmp(a.name, b.name) < 0;
                  });
        AssignRows();
    }
    StoreSkillCounts FillFor(uint32_t entry) {
        StoreSkillCounts counts = {0, 0};
        // The list is emptied before the codes restart at 0; otherwise new items would reuse codes
        // still in the list. The groups are reset too, so that old skills and counts do not mix
        // with the new ones.
        FrameSendMsg(View(), LIST_MSG_CLEAR, nullptr, nullptr);
        m_nextCode = 0;
        for (auto& chapter : m_groups) {
            for (Group& group : chapter)
                group = Group{};
        }
        for (const Fill& fill : FILLS) {
            if (fill.entry != entry)
                continue;
            for (uint32_t p = 0; p < fill.professions; ++p)
                FillGroup(fill.chapter, p, fill.core, &counts);
        }
        return counts;
    }

private:
    uint32_t View() const { return Child(STORE_SKILLS_VIEW); }
    // Searches fromChapter but files the skills under chapter, the group's own. This keeps chapter
    // 0 skills in the group that asked for them. Returns how many were added, without the excluded
    // ones.
    static uint32_t Append(Group* group, uint32_t chapter, uint32_t fromChapter, uint32_t p) {
        uint32_t appended = 0, iterator = 0, skill = 0;
        while (s_finder(fromChapter, p, &iterator, &skill)) {
            if (ConstSkillGet(skill)->words[CONST_SKILL_WORD_FLAGS] & EXCLUDED)
                continue;
            StoreSkillEntry made = {chapter, {}, p, skill};
            group->skills.push_back(made);
            ++appended;
        }
        return appended;
    }
    // Takes its item codes from one running counter shared by headers and rows. A first group with
    // 5 skills gets header 0 and (5 + 1) / 2 = 3 rows with codes 1 to 3, so the next header is 4.
    void FillGroup(uint32_t chapter, uint32_t p, bool core, StoreSkillCounts* counts) {
        Group& group = m_groups[chapter][p];
        group.headerCode = m_nextCode++;
        CtlFrameListAddItem(View(), 0, group.headerCode, StoreSkillGroupProc, p);
        group.added = true;
        const uint32_t coreCount = core ? Append(&group, chapter, 0, p) : 0;
        Append(&group, chapter, chapter, p);
        const uint32_t count = uint32_t(group.skills.size());
        group.rows = (count + 1) / 2;
        group.firstRow = m_nextCode;
        // The rows are made blank but in full number now, so they exist when a decoding answers.
        for (uint32_t r = 0; r < group.rows; ++r)
            CtlFrameListAddItem(View(), 0, m_nextCode++, StoreSkillRowProc, 0);
        // Chapter and profession get 8 bits each in the packed value and the skill 16, so larger
        // numbers would come back as another group or skill.
        ASSERTMSG(chapter < 0xFF, "chapter < 0xFF");
        ASSERTMSG(p < 0xFF, "profession < 0xFF");
        group.answered.assign(count, false);
        // Set before the first FrameDecodeText, since an answer may come during that call and
        // counts pending down.
        group.pending = count;
        // The list's own copy: a decoding that answers at once may reorder the group.
        const std::vector<StoreSkillEntry> started = group.skills;
        for (const StoreSkillEntry& skill : started) {
            ASSERTMSG(skill.skillId < 0xFFFF, "skillId < 0xFFFF");
            FrameDecodeText(m_frameId,
                            TextEncode(ConstSkillGet(skill.skillId)->words[SKILL_WORD_NAME]),
                            StoreSkillPackValue(chapter, p, skill.skillId));
        }
        // An empty header is hidden for the entries without core skills; for the others it stays
        // visible.
        if (!core && count == 0)
            CtlFrameListShowItem(View(), group.headerCode, 0);
        // count covers both sources, so the chapter's share is what remains after the core skills.
        counts->core += coreCount;
        counts->chapter += count - coreCount;
    }
    // Rows show a group only once every name of it has come back and been sorted.
    void AssignRows() {
        // Goes over all groups, not just the one that completed, so finished groups are sent
        // again; a row without a frame was skipped and gets another chance then.
        for (auto& chapter : m_groups) {
            for (Group& group : chapter) {
                if (!group.added || group.pending)
                    continue;
                for (uint32_t r = 0; r < group.rows; ++r) {
                    // Zeroed because an odd count leaves the second half empty. With 5 skills the
                    // third row gets skill 4 and an id of 0, which the row shows as blank.
                    StoreSkillEntry pair[2] = {};
                    pair[0] = group.skills[2 * r];
                    if (2 * r + 1 < group.skills.size())
                        pair[1] = group.skills[2 * r + 1];
                    if (const uint32_t row = CtlFrameListGetItemFrameId(View(), group.firstRow + r))
                        FrameSendMsg(row, STORE_SKILL_ROW_MSG_SHOW, pair, nullptr);
                }
            }
        }
    }

    uint32_t m_nextCode = 0;
    Group m_groups[STORE_SKILL_CHAPTERS][STORE_SKILL_PROFESSIONS];
};

// The header of one group: the profession's name and an icon.
class SkillGroup : public StoreArrangedInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const uint32_t p = uint32_t(msg->createParam);
        // A profession beyond the table falls back to a fixed text id instead of reading past the
        // names.
        const char16_t* name[1] = {
            TextEncode(p < STORE_SKILL_PROFESSIONS ? PROFESSION_NAMES[p] : 100298)};
        const uint32_t text = FrameCreate(m_frameId, CHILD_STYLE, STORE_SKILL_GROUP_NAME,
                                          CtlTextProc, reinterpret_cast<uintptr_t>(name), nullptr);
        FrameSetTextStyle(text, GROUP_NAME_STYLE);
        FrameCreate(m_frameId, 0, STORE_SKILL_GROUP_ICON, StoreIconProc, 0, nullptr);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // The base class has to measure first, because the next line adds to the height it wrote.
        StoreArrangedInstance::OnMeasure(msg);
        msg->desired->y += 3 * FrameGetFontHeight(m_frameId);
    }

private:
    void Arrange(float width, float height, FramePoint* used) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        // Gap, name, gap, icon: each step works on the margins as the one before left them, so the
        // order matters.
        StoreInset(2 * g, 1, &margins, used);
        StorePlace(FrameGetChild(m_frameId, STORE_SKILL_GROUP_NAME), PLACE_GROUP_NAME, &margins,
                   used);
        StoreInset(g, 4 | 8, &margins, used);
        StorePlace(FrameGetChild(m_frameId, STORE_SKILL_GROUP_ICON), PLACE_GROUP_ICON, &margins,
                   used);
    }
};

// One row with two slots, left and right. Each slot has its own skill, icon state and image, and
// the child frame with the slot's number shows its name.
class SkillRow : public StoreArrangedInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        for (uint32_t i = 0; i < 2; ++i)
            FrameCreate(m_frameId, CHILD_STYLE, i, CtlTextProc, 0, nullptr);
        // Ticks are needed because nothing tells the row that an icon file has arrived; OnTick
        // asks for it.
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    void OnDestroy() override {
        for (HFrameImageList& list : m_list) {
            HandleCloseIfOpen(list);
            list = nullptr;
        }
    }
    void Show(const StoreSkillEntry* pair) {
        for (uint32_t i = 0; i < 2; ++i) {
            // An id outside the skill table becomes 0, the mark of an empty slot, so the later
            // ConstSkillGet calls get ids within it.
            m_skill[i] = pair[i].skillId < CONST_SKILLS ? pair[i].skillId : 0;
            m_ready[i] = false;
            // Makes the next paint compose the new skill's icon. The image list itself is kept and
            // reused.
            m_composed[i] = false;
            const uint32_t text = FrameGetChild(m_frameId, i);
            if (!m_skill[i]) {
                CtlTextSetDecodedText(text, u"");
                continue;
            }
            m_ready[i] = StoreFileIsReady(IconFile(m_skill[i])) != 0;
            CtlTextSetDecodedText(text, pair[i].name);
            const uint32_t colour =
                Gold(m_skill[i]) ? STORE_SKILL_NAME_GOLD : STORE_SKILL_NAME_PLAIN;
            CtlTextSetColor(text, &colour);
        }
        FrameInvalidate(m_frameId);
        // A new name may need more lines than the old one, so the row asks to be measured again as
        // well as repainted.
        FrameNotifySizeChanged(m_frameId);
    }
    void OnTick(const FrameTickMsg*) override {
        for (uint32_t i = 0; i < 2; ++i) {
            // Asks just for slots that still wait, so a row stops checking once its icons are
            // there.
            if (m_skill[i] && !m_ready[i] && StoreFileIsReady(IconFile(m_skill[i]))) {
                m_ready[i] = true;
                FrameInvalidate(m_frameId);
            }
        }
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & 2))
            return;
        const float g = FrameGetFontHeight(m_frameId) / 2;
        for (uint32_t i = 0; i < 2; ++i) {
            // The order of the tests matters: Image composes once and keeps the result, so it must
            // not run before the file is ready.
            if (!m_skill[i] || !m_ready[i] || !Image(i))
                continue;
            // The second slot begins at half the width: in a row 400 wide the icons start at 0 and
            // 200.
            const float x = msg->width * float(i) / 2;
            const float top = msg->height - g;
            const FrameRectF rect = {x, top - ICON, x + ICON, top};
            FrameAddImage(m_frameId, &rect, m_list[i], m_index[i], 1, nullptr);
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        float taller = 0;
        for (uint32_t i = 0; i < 2; ++i) {
            // The width left for text must match Arrange. With 400 available and g = 8 it is 200 -
            // 32 - 8 = 160. A text 20 high gives max(40, 28) = 40 and one 40 high gives 48. Empty
            // slots are not measured, so a blank row still takes ICON + g.
            if (m_skill[i])
                taller = std::max(taller, FrameMeasure(FrameGetChild(m_frameId, i),
                                                       {msg->availWidth / 2 - ICON - g, 0})
                                              .y);
        }
        *msg->desired = {msg->availWidth, std::max(ICON + g, g + taller)};
    }
    // The slot number comes from a message argument, so here and in the next two methods a number
    // past 1 gives an empty answer.
    uint32_t Skill(unsigned i) const { return i < 2 ? m_skill[i] : 0; }
    StoreSkillRowImage ImageOf(unsigned i) const {
        return i < 2 ? StoreSkillRowImage{m_list[i], m_index[i]} : StoreSkillRowImage{};
    }
    bool Ready(unsigned i) const { return i < 2 && m_ready[i]; }

private:
    static uint32_t IconFile(uint32_t skill) {
        // The service may be absent; file 0 then stands for the icon.
        const auto iconOf = StoreServicesGet().skillIconFileId;
        return iconOf ? iconOf(skill) : 0;
    }
    static bool Gold(uint32_t skill) {
        return ConstSkillGet(skill)->words[CONST_SKILL_WORD_FLAGS] & STORE_SKILL_GOLD_FLAG;
    }
    // The icon composed into the row's own image: the texture, the frame overlay and, for gold
    // skills, the second overlay. Composed once per shown skill: the image keeps it across paints.
    bool Image(uint32_t i) {
        if (m_composed[i])
            return true;
        const auto create = StoreServicesGet().createIconImageList;
        // The list and its image are made once per slot and live until OnDestroy. If that fails,
        // the slot stays uncomposed and the next paint tries again.
        if (!m_list[i]) {
            if (!create || !(m_list[i] = create(1, 0)))
                return false;
            m_index[i] = FrameImageListAllocImage(m_list[i]);
        }
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(IconFile(m_skill[i]), path);
        HandleRec* texture = GrTextureCreateFromFile(path, ICON_TEXTURE_FLAGS);
        if (texture)
            FrameImageListBlitTexture(m_list[i], m_index[i], texture, {0, 0}, 0, 0);
        // The texture is needed just for the copy into the row's image, so its handle is closed at
        // once.
        HandleCloseIfOpen(texture);
        if (Overlays()) {
            // Drawn over the icon, with the gold overlay after it; the other order would put the
            // frame on top of the gold.
            FrameImageListCopyImage(m_list[i], m_index[i], Overlays(), OVERLAY_FRAME,
                                    FRAME_IMAGE_LAYER1);
            if (Gold(m_skill[i]))
                FrameImageListCopyImage(m_list[i], m_index[i], Overlays(), OVERLAY_GOLD,
                                        FRAME_IMAGE_LAYER1 | FRAME_IMAGE_BLEND);
        }
        m_composed[i] = true;
        return true;
    }
    void Arrange(float width, float height, FramePoint* used) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        for (uint32_t i = 0; i < 2; ++i) {
            if (!m_skill[i])
                continue;
            FrameRectF half = {width * float(i) / 2, 0, width * float(i + 1) / 2,
                               std::max(height, 0.0f)};
            // A negative width would put the right edge before the left, so the half is made empty
            // instead.
            half.x2 = std::max(half.x2, half.x1);
            StoreInset(g, 0x10, &half, used);
            // Leaves room for the icon, but never takes more than the half has.
            StoreInset(std::min(ICON + g, half.x2 - half.x1), 4, &half, used);
            StorePlace(FrameGetChild(m_frameId, i), PLACE_ROW_TEXT, &half, used);
        }
    }

    // 0 means that the slot is empty.
    uint32_t m_skill[2] = {};
    bool m_ready[2] = {};
    bool m_composed[2] = {};
    // Owned by the row and closed in OnDestroy.
    HFrameImageList m_list[2] = {};
    uint32_t m_index[2] = {};
};

} // namespace storeskills

void StoreSkillSetFinderForTest(StoreSkillFinder finder) {
    // Null brings the normal finder back. It is read while a list is filled, so it has to be set
    // before the fill message.
    storeskills::s_finder = finder ? finder : CharCliNextChapterSkill;
}

uint32_t StoreSkillPackValue(uint32_t chapter, uint32_t profession, uint32_t skill) {
    // Chapter in the top 8 bits, profession in the next 8, skill in the low 16: chapter 2,
    // profession 5 and skill 300 give 0x0205012C. StoreSkillUnpackValue takes it apart again when
    // the name arrives.
    return (skill & 0xFFFF) | ((profession & 0xFF) | (chapter & 0xFF) << 8) << 16;
}

void StoreSkillUnpackValue(uint32_t value, uint32_t* chapter, uint32_t* profession,
                           uint32_t* skill) {
    *skill = value & 0xFFFF;
    *profession = (value >> 16) & 0xFF;
    *chapter = value >> 24;
}

uint32_t StoreSkillListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == STORE_SKILLS_MSG_FILL) {
        // Without an instance behind the frame the message does nothing and out is left as it was.
        if (hdr->param && *hdr->param) {
            // arg is the entry number itself, not a pointer to it.
            const StoreSkillCounts counts =
                static_cast<storeskills::SkillList*>(UiCtlInstanceGet(hdr))
                    ->FillFor(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            if (out)
                *static_cast<StoreSkillCounts*>(out) = counts;
        }
        return 0;
    }
    return UiCtlInstanceProc<storeskills::SkillList>(hdr, arg, out);
}

uint32_t StoreSkillGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storeskills::SkillGroup>(hdr, arg, out);
}

uint32_t StoreSkillRowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The class starts before any row uses the overlays; loading over an open list would lose
        // its handle.
        ASSERTMSG(!storeskills::Overlays(), "!s_overlaysSkills");
        storeskills::Overlays() = UiCtlImageListLoad(
            0, 7, 18, {56, 56}, {256, 128}, storeskills::ART_OVERLAYS, storeskills::OVERLAYS);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(storeskills::Overlays());
        // Reset so that a later class start passes its assertion.
        storeskills::Overlays() = nullptr;
        return 0;
    case STORE_SKILL_ROW_MSG_QUERY:
        // out must have room for two words: the skill and whether its icon is ready.
        if (hdr->param && *hdr->param && out) {
            const auto* row = static_cast<storeskills::SkillRow*>(UiCtlInstanceGet(hdr));
            const unsigned i = unsigned(reinterpret_cast<uintptr_t>(arg));
            static_cast<uint32_t*>(out)[0] = row->Skill(i);
            static_cast<uint32_t*>(out)[1] = row->Ready(i) ? 1 : 0;
        }
        return 0;
    case STORE_SKILL_ROW_MSG_IMAGE:
        if (hdr->param && *hdr->param && out)
            *static_cast<StoreSkillRowImage*>(out) =
                static_cast<storeskills::SkillRow*>(UiCtlInstanceGet(hdr))
                    ->ImageOf(unsigned(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case STORE_SKILL_ROW_MSG_SHOW:
        // arg must point to two entries, as AssignRows sends them; Show reads both.
        if (hdr->param && *hdr->param && arg)
            static_cast<storeskills::SkillRow*>(UiCtlInstanceGet(hdr))
                ->Show(static_cast<const StoreSkillEntry*>(arg));
        return 0;
    default:
        return UiCtlInstanceProc<storeskills::SkillRow>(hdr, arg, out);
    }
}

uint32_t StoreSkillRowGetSkill(uint32_t row, unsigned i) {
    // Zeroed first, because a row without an instance writes nothing and then reads as having no
    // skill.
    uint32_t answer[2] = {};
    FrameSendMsg(row, STORE_SKILL_ROW_MSG_QUERY, reinterpret_cast<const void*>(uintptr_t(i)),
                 answer);
    return answer[0];
}

bool StoreSkillRowIconReady(uint32_t row, unsigned i) {
    uint32_t answer[2] = {};
    FrameSendMsg(row, STORE_SKILL_ROW_MSG_QUERY, reinterpret_cast<const void*>(uintptr_t(i)),
                 answer);
    return answer[1] != 0;
}

// The handle in the answer still belongs to the row, which closes it in OnDestroy; the caller must
// not close it or keep it longer than the row.
StoreSkillRowImage StoreSkillRowGetImage(uint32_t row, unsigned i) {
    StoreSkillRowImage image = {};
    FrameSendMsg(row, STORE_SKILL_ROW_MSG_IMAGE, reinterpret_cast<const void*>(uintptr_t(i)),
                 &image);
    return image;
}
