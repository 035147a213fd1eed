// Shared state between the files of the download module.
#pragma once

// clang-format off
bool DnFileCliStarted(); // DownloadStart started the file client and DownloadStop has not stopped it
// clang-format on

struct FileCliProgress;
struct DownloadTrackInfo;

// clang-format off
// The file client's update, progress and tracker (info may be null), then the callbacks of
// what has arrived. The file client's state; complete while it does not run.
unsigned DnPoll(FileCliProgress* progress, DownloadTrackInfo* info = nullptr);
// clang-format on
