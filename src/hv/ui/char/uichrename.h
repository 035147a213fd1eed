// The rename dialog: the free rename the server demands when a character's name is no longer
// allowed. The player types a new name in the name creator; the dialog sends the rename
// itself behind a network wait, whose button cancels the request. Success raises notification
// 6 {old name, new name} to the parent and closes; cancel raises 7.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/char/uichdelete.h"
#include "hv/ui/controls/uictlinstance.h"

constexpr uint32_t UI_CHAR_RENAME_BTN_CANCEL = 0;
constexpr uint32_t UI_CHAR_RENAME_BTN_RENAME = 1;
constexpr uint32_t UI_CHAR_RENAME_NET_WAIT = 2;
constexpr uint32_t UI_CHAR_RENAME_ERROR = 3;
constexpr uint32_t UI_CHAR_RENAME_NAME = 4;
constexpr uint32_t UI_CHAR_RENAME_TXT_OLD = 5;

// The answer record of a rename (84 bytes): result, new name, old name (20 units each).
constexpr uint32_t UI_CHAR_RENAME_ANSWER_BYTES = 84;
constexpr uint32_t UI_CHAR_RENAME_ANSWER_NEW = 4;
constexpr uint32_t UI_CHAR_RENAME_ANSWER_OLD = 44;

// The notification of a done rename carries {old name, new name} in param1, 20 units each.
constexpr uint32_t UI_CHAR_RENAME_NOTE_UNITS = 2 * UI_CHAR_NAME_CHARS;

// An answer as the rename dialogs read it.
struct UiCharRenameAnswer {
    uint32_t result;
    std::u16string newName;
    std::u16string oldName;
};

// The part both rename dialogs share: the old name, the name creator's new name, taking the
// answer meant for them, and one walk for layout and measure.
class UiCharRenameBase : public UiCtlInstance {
public:
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;

protected:
    explicit UiCharRenameBase(uint32_t creatorCode) : m_creatorCode(creatorCode) {}
    void TakeOldName(const FrameCreateMsg* msg); // from the create parameter, 20 units at most
    std::u16string NewName() const;
    void StartRequest(); // disables the dialog behind the network wait (child 2)
    // True for an answer of kind to this dialog's names: the wait goes, the dialog is enabled.
    bool TakeAnswer(const void* posted, uint32_t kind, UiCharRenameAnswer* answer);
    virtual FramePoint Stack(bool measure, FrameRectF margins) = 0;

    std::u16string m_oldName;
    uint32_t m_creatorCode;
};

// What the rename dialog asks of the login client and the error dialog; tests script it.
struct UiCharRenameServices {
    void (*rename)(const char16_t* oldName, const char16_t* newName);
    void (*cancel)(uint32_t kind);
    void (*showError)(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code);
};

// clang-format off
uint32_t UiCharRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const UiCharDialogParams*
void     UiCharRenameSetErrorFunc(void (*show)(uint32_t parent, uint32_t childCode, uint32_t kind,
                                               uint32_t code)); // start-up: the error dialog
void     UiCharRenameSetServicesForTest(const UiCharRenameServices* services); // null: the system's
// Shared by the rename dialogs: an answer record's fields (false when it is too short), and
// the closing notification with both names before the dialog goes.
bool     UiCharRenameReadAnswer(const FramePostedMsg* msg, UiCharRenameAnswer* answer);
void     UiCharRenameClose(uint32_t frameId, uint32_t notifyId, const std::u16string& oldName,
                           const std::u16string& newName);
// clang-format on
