// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t BTN_LOGIN_STYLE = 0x224002;
constexpr uint32_t CLICKED = 6;
constexpr uint32_t LINK_HOVER_COLOR = 0xFFFFF5DF;
constexpr uint32_t MAIL_REJECTED = 2;
constexpr uint32_t MAIL_RETURNED = 3;
constexpr uint32_t NOTIFY_CLOSED = 6;
constexpr unsigned REPLY_EMAIL = 4;
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_LOGGED_OUT = 8;
constexpr uint32_t RESULT_OK = 0;
constexpr uint32_t RESULT_PORTAL_3039 = 3039;
constexpr uint32_t RESULT_SHOWN_FOR_3039 = 247;
constexpr uint32_t TEXT_PLAIN = 8;
