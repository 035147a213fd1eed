// libFuzzer target for the quest objectives tokenizer: any decoded text (UTF-16 from the
// input's byte pairs) splits into tasks that are never empty and never run past the text, so
// no task line is ever asked to show an empty text.
#include <string>

#include "fuzz_util.h"
#include "hv/ui/game/quest/questapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    size_t total = 0;
    for (const QuestTaskSpec& task : QuestObjectivesSplit(text)) {
        if (task.text.empty())
            FuzzFail("quest_objectives_fuzz", "an empty task");
        total += task.text.size();
    }
    if (total > text.size())
        FuzzFail("quest_objectives_fuzz", "tasks longer than the text");
    return 0;
}
