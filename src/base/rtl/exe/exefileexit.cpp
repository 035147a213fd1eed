// The abnormal-exit mark, apart from the rest of the file API: the fatal paths of the lower
// layers (a full disk, crash reports) set it without pulling in the file objects.
#include <atomic>

#include "base/rtl/exe/fileapi.h"

namespace {

std::atomic<bool> s_abnormalExit{false};

} // namespace

void FileMarkAbnormalExit() {
    s_abnormalExit.store(true);
}

bool FileIsAbnormalExit() {
    return s_abnormalExit.load();
}
