// The abnormal-exit mark of the file layer, kept below it: the fatal paths of the lower layers
// (a full disk, crash reports) set it without pulling in the file objects.
#pragma once

void FileMarkAbnormalExit(); // no leak report at exit: the process is ending on a fatal path
bool FileIsAbnormalExit();   // whether FileMarkAbnormalExit was called
