#include "base/rtl/exefileexit.h"

#include <atomic>

namespace {

std::atomic<bool> s_abnormalExit{false};

} // namespace

void FileMarkAbnormalExit() {
    s_abnormalExit.store(true);
}

bool FileIsAbnormalExit() {
    return s_abnormalExit.load();
}
