// Test base for windows built on the alert kit: headless windows, an empty input queue and
// an English locale for the fonts, all put back afterwards.
#pragma once

#include "base/os/win32/osinputint.h"
#include "platform/gdi/gdiwnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class AlertHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        GdiWndForceHeadless(true);
        ResetWindows();
        const char* locale = getenv("LC_ALL");
        m_hadLocale = locale != nullptr;
        m_savedLocale = locale ? locale : "";
        setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    void TearDown() override {
        if (m_hadLocale)
            setenv("LC_ALL", m_savedLocale.c_str(), 1);
        else
            unsetenv("LC_ALL");
        ResetWindows();
    }

private:
    static void ResetWindows() {
        GdiWndReset();
        OsWinReset();
        OsInputReset();
    }

    bool m_hadLocale = false;
    std::string m_savedLocale;
};
