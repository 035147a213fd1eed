// Tests: the chat lines the comm client broadcasts, the latest one per comm type.
#pragma once

#include <map>
#include <string>

#include "hv/comm/commapi.h"

class CommChatWatch {
public:
    CommChatWatch() {
        Current() = this;
        CommCliSetBroadcastForTest(Record);
    }
    ~CommChatWatch() {
        CommCliSetBroadcastForTest(nullptr);
        Current() = nullptr;
    }
    CommChatWatch(const CommChatWatch&) = delete;
    CommChatWatch& operator=(const CommChatWatch&) = delete;

    void Clear() { m_lines.clear(); }
    // The latest line of the type; null when none was posted since the last Clear.
    const char16_t* Latest(uint32_t commType) const {
        auto found = m_lines.find(commType);
        return found == m_lines.end() ? nullptr : found->second.c_str();
    }

private:
    static CommChatWatch*& Current() {
        static CommChatWatch* s_current = nullptr;
        return s_current;
    }
    static void Record(uint32_t msg, const void* record, void*) {
        if (msg != UI_MSG_CHAT_LINE || !Current())
            return;
        const CommChatLine* line = static_cast<const CommChatLine*>(record);
        Current()->m_lines[line->commType] = line->codedText;
    }

    std::map<uint32_t, std::u16string> m_lines;
};
