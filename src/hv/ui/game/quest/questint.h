// Inside the quest log: the entry base class the quest and mission entries share.
#pragma once

#include <cstdint>
#include <string>

#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/quest/questapi.h"

// A frame's answer to a message that fills a value.
template <class T> T QuestAsk(uint32_t frame, uint32_t msg) {
    T value{};
    FrameSendMsg(frame, msg, nullptr, &value);
    return value;
}

constexpr uint32_t QUEST_BROADCAST_FONT_SCALE = 64;

// An entry of a group's list: a highlight and the name, which the subclass codes.
class QuestEntry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnMouseDown(const FrameMouseMsg* msg) override;
    void OnMouseHover(uint32_t hover) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    void OnLanguageChange(const void* msg) override;

    void Look(bool selected);
    void RefreshName();
    std::u16string DecodedName() const;
    virtual QuestTag Tag() const = 0;
    virtual std::u16string CodedName() const = 0;
    virtual bool Guide() const = 0;
};

// clang-format off
uint32_t QuestEntryDispatch(QuestEntry* entry, const FrameMsgHdr* hdr, const void* arg, void* out,
                            bool* handled); // the entry messages 70-77
// clang-format on

template <class T> T* QuestInstance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}
