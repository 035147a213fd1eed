// Tests of the chat module: a fresh user-data folder, a clock and preferences the test sets,
// and the lines, sounds and name-set events the module produced.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "hv/chat/ctint.h"
#include "hv/comm/commtest.h"

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/chattest.XXXXXX";
        // mkdtemp fills in the X's in place, which is why the pattern is a writable array.
        ASSERT_TRUE(mkdtemp(pattern));
        m_root = pattern;
        // Copied before setenv, which may invalidate the pointer. m_hadData tells an unset
        // variable from an empty one, so TearDown can restore either.
        const char* old = getenv("XDG_DATA_HOME");
        m_hadData = old != nullptr;
        m_oldData = old ? old : "";
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        m_userData = std::filesystem::path(m_root) / "Halvorn";
        std::filesystem::create_directories(m_userData);
        m_context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
        PropContextSet(m_context);
        // Must come before the hooks are installed and the module starts, since every hook reads
        // the fixture through it.
        Current() = this;
        const ChatTestHooks hooks = {Clock,        PrefFlag,  FilterLevel,
                                     FilterSwitch, PlaySound, Broadcast};
        ChatSetTestHooks(&hooks);
        ChatFilterResetForTest();
        ChatStart();
    }
    // Stops the module while its hooks still work, then removes the hooks before Current() becomes
    // null, because a hook called after that would dereference null. The property context is
    // likewise unset before it is destroyed.
    void TearDown() override {
        ChatEditDeactivate();
        ChatStop();
        ChatFilterResetForTest();
        ChatSetTestHooks(nullptr);
        Current() = nullptr;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        if (m_hadData)
            setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(m_root);
    }

    // Writes the low byte first: u'A' (0x0041) becomes the bytes 41 00.
    static std::string Utf16(const std::u16string& text) {
        std::string bytes;
        for (char16_t c : text) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
        return bytes;
    }
    // "ChatFilter.ini" as the profile reader reads it: UTF-16 with its byte-order mark.
    void WriteFilter(const std::u16string& text) {
        std::ofstream(m_userData / "ChatFilter.ini", std::ios::binary) << "\xFF\xFE" + Utf16(text);
    }
    // The filter edits its buffer in place, here a copy of the caller's text. Returning through
    // c_str() cuts at the first terminator, so a suppressed text comes back empty.
    std::u16string Filtered(std::u16string text, unsigned level = 0) {
        text.push_back(0);
        ChatFilterCheck(text.data(), level);
        return text.c_str();
    }

    uint32_t m_now = 5000;
    uint32_t m_flags[128] = {};
    unsigned m_level = 0;
    int32_t m_switch = -1;
    std::vector<uint32_t> m_sounds;
    std::vector<uint32_t> m_broadcasts;
    CommChatWatch m_chat;
    std::string m_root;
    std::filesystem::path m_userData;

private:
    // The hooks are plain functions without a fixture argument, so they find the running test
    // here; only one fixture can be live at a time.
    static ChatTest*& Current() {
        static ChatTest* s_current = nullptr;
        return s_current;
    }
    static uint32_t Clock() { return Current()->m_now; }
    // Flags beyond the array read as 0.
    static uint32_t PrefFlag(unsigned pref) { return pref < 128 ? Current()->m_flags[pref] : 0; }
    static unsigned FilterLevel() { return Current()->m_level; }
    static int32_t FilterSwitch() { return Current()->m_switch; }
    static void PlaySound(uint32_t fileId) { Current()->m_sounds.push_back(fileId); }
    // Keeps the message id only; the record is not looked at.
    static void Broadcast(uint32_t msg, const void*, void*) {
        Current()->m_broadcasts.push_back(msg);
    }

    PropContext* m_context = nullptr;
    std::string m_oldData;
    bool m_hadData = false;
};
