/*
 * Takes a screenshot in two steps around a rendered frame. The first step stores the current
 * picture settings, hides the cursor and, if asked, the interface, and switches to the settings
 * for the shot; the second captures the frame, writes it under the next number, posts the outcome
 * to the chat and restores what was stored. One static state links the two, and its waitComplete
 * flag makes a second begin do nothing and an end without a begin assert.
 */
#include "hv/ui/uiscreen.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/str.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/comm/commapi.h"
#include "hv/param/param.h"
#include "hv/ui/uiconst.h"

#include <algorithm>

namespace {

constexpr unsigned SCREENSHOT_NUMBERS = 1000; // hv000 - hv999; 0 is never written
constexpr unsigned SHOT_TERRAIN_QUALITY = 3;
constexpr unsigned SHOT_REFLECTIONS = 3;
constexpr unsigned SHOT_SHADOWS = 3;
constexpr uint32_t TEXTURE_DETAIL_MODES[] = {0, 2}; // the modes whose detail is raised

struct ScreenState {
    bool waitComplete = false;
    bool interfaceHidden = false;
    uint32_t reflections = 0;
    uint32_t shadows = 0;
    uint32_t textureDetail = 0;
    uint32_t terrainQuality = 0;
};

ScreenState& TheScreenState() {
    static ScreenState state;
    return state;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The number of a name of the form hvNNN.EXT (EXT of up to three characters), as leading
// decimal digits of NNN ("abc" counts as 0); -1 for any other name.
int ScreenshotNumber(const char16_t* name) {
    // Stops at the first mismatch, so an empty or one-character name is not read past its end. For
    // "hv042.jpg" the extension starts three characters after the prefix and the result is 42,
    // while "hv1234.jpg" gives -1. The fixed three characters also keep the number below 1000, the
    // size of the table it indexes.
    if (Lower(name[0]) != u'h' || Lower(name[1]) != u'v')
        return -1;
    const char16_t* ext = PathFindExt(name);
    const size_t part = size_t(ext - (name + 2));
    size_t extChars = 0;
    while (ext[extChars])
        ++extChars;
    if (part != 3 || extChars > 4)
        return -1;
    int number = 0;
    for (const char16_t* c = name + 2; c < ext && IsDigit(*c); ++c)
        number = number * 10 + (*c - u'0');
    return number;
}

// Serves both to set up the shot and to restore afterwards. All four values have the same type, so
// a swapped argument would still compile. The terrain is applied last, once both map preferences
// are in place.
void SetShotSettings(uint32_t terrain, uint32_t reflections, uint32_t shadows,
                     uint32_t textureDetail) {
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, terrain);
    MapSetPref(MAP_PREF_REFLECTIONS, reflections);
    AvSetPref(AV_PREF_SHADOW_QUALITY, shadows);
    if (GrDeviceExists()) {
        for (uint32_t mode : TEXTURE_DETAIL_MODES)
            GrDeviceSetModeMetric(nullptr, mode, METRIC_TEXTURE_DETAIL, textureDetail);
    }
    MapApplyTerrainPrefs();
}

void Post(const char16_t* codedText) {
    CommCliPostCodedText(UI_SCREENSHOT_CHAT_CHANNEL, codedText);
}

} // namespace

void UiScreenshotBegin(bool keepInterface) {
    ScreenState& state = TheScreenState();
    // A second begin would store the settings of the shot as the player's own, and the end would
    // then restore those.
    if (state.waitComplete)
        return;
    if (!keepInterface) {
        state.interfaceHidden = true;
        FrameShowInterface(false);
        AvHideInterfaceBegin();
    }
    FrameShowCursor(false);
    ModelSuppressImpostors(true);
    // Read before SetShotSettings overwrites them. Shadows are raised but not lowered: a stored 1
    // becomes 3 for the shot, a stored 4 stays 4.
    state.reflections = MapGetPref(MAP_PREF_REFLECTIONS);
    state.shadows = AvGetPref(AV_PREF_SHADOW_QUALITY);
    state.textureDetail = GrDeviceExists() ? GrDeviceGetMetric(nullptr, METRIC_TEXTURE_DETAIL) : 0;
    state.terrainQuality = MapGetPref(MAP_PREF_TERRAIN_QUALITY);
    SetShotSettings(SHOT_TERRAIN_QUALITY, SHOT_REFLECTIONS,
                    std::max<uint32_t>(state.shadows, SHOT_SHADOWS), 0);
    state.waitComplete = true;
}

void UiScreenshotEnd() {
    ScreenState& state = TheScreenState();
    ASSERTMSG(state.waitComplete, "s_waitComplete");
    // UiScreenshotWrite may change the extension in this buffer, so the message names the file
    // that was really written.
    char16_t path[MAX_PATH];
    // A capture or write that fails is reported like a missing folder: the player pressed
    // the key and must learn that no picture was kept.
    if (UiScreenshotMakePath(MAX_PATH, path) && UiScreenshotWrite(MAX_PATH, path))
        Post(TextEncodeParams(UI_TEXT_SCREENSHOT_SAVED, TEXT_PARAM_STR1, path, 0));
    else
        Post(TextEncode(UI_TEXT_SCREENSHOT_FAILED));
    if (state.interfaceHidden) {
        state.interfaceHidden = false;
        FrameShowInterface(true);
        AvHideInterfaceEnd();
    }
    FrameShowCursor(true);
    ModelSuppressImpostors(false);
    SetShotSettings(state.terrainQuality, state.reflections, state.shadows, state.textureDetail);
    state.waitComplete = false;
}

bool UiScreenshotIsPrepared() {
    return TheScreenState().waitComplete;
}

bool UiScreenshotMakePath(unsigned chars, char16_t* path) {
    ASSERT(path && chars);
    char16_t folder[MAX_PATH];
    InstallGetUserDataPath(folder, MAX_PATH);
    if (!folder[0])
        return false;
    const int folderChars =
        StrPrintf(folder + StrLen(folder), MAX_PATH - StrLen(folder), u"\\Screens");
    if (folderChars <= 0 || PathCreateDirectory(folder, PATH_CREATE_PARENTS) != PATH_CREATE_OK)
        return false;

    char16_t pattern[MAX_PATH];
    StrPrintf(pattern, MAX_PATH, u"%s\\hv*", folder);
    TArray<PathFindRecord> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES);
    bool taken[SCREENSHOT_NUMBERS] = {};
    int highest = 0;
    // The extension plays no part, so hv005.bmp also uses up number 5 for a new .jpg.
    for (const PathFindRecord& record : found) {
        const int number = ScreenshotNumber(PathFindName(record.path));
        if (number < 0)
            continue;
        highest = std::max(highest, number);
        taken[number] = true;
    }
    // Counts on from the highest number and leaves gaps alone: with 4 and 7 present the next is 8.
    // After 999 the lowest free number from 1 on is taken, and with none free the call fails.
    unsigned next = unsigned(highest) + 1;
    if (next >= SCREENSHOT_NUMBERS) {
        next = 1;
        while (next < SCREENSHOT_NUMBERS && taken[next])
            ++next;
        if (next == SCREENSHOT_NUMBERS)
            return false;
    }
    const int written = StrPrintf(path, chars, u"%s\\hv%03u.jpg", folder, next);
    // A path that fills the buffer to its last place counts as cut off and is refused.
    return written > 0 && unsigned(written) < chars - 1;
}

bool UiScreenshotWrite(unsigned chars, char16_t* path) {
    ASSERT(path && chars);
    const uint32_t dims[2] = {GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                              GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
    // Without a size there is nothing to allocate or capture, so this comes first.
    if (!dims[0] || !dims[1])
        return false;
    const Coord2u size = {dims[0], dims[1]};
    uint8_t** source = GrImageAlloc(GR_FORMAT_ARGB8888, size, 1, nullptr);
    ASSERTMSG(source && source[0], "srcBits[0]");
    GrDeviceCaptureFrame(nullptr, GR_FORMAT_ARGB8888, dims, source[0]);
    if (!ParamGetFlag(PARAM_FLAG_BMP) &&
        GrImageWriteFile(path, source, nullptr, GR_FORMAT_XRGB8888, size, 1)) {
        GrImageFree(source);
        return true;
    }
    // The picture is kept as a bitmap when JPEG is not wanted or cannot be written.
    const size_t stem = size_t(PathFindExt(path) - path);
    bool written = false;
    // Four characters for ".bmp" and one for the terminator: a stem of 20 needs a buffer of at
    // least 25.
    if (stem + 5 <= chars) {
        StrCopy(path + stem, u".bmp", unsigned(chars - stem));
        uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB888, size, 1, nullptr);
        ASSERTMSG(rgb && rgb[0], "dstBits[0]");
        GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, source, nullptr, GR_FORMAT_ARGB8888, size, 1, 0);
        written = GrImageWriteFile(path, rgb, nullptr, GR_FORMAT_RGB888, size, 1) != 0;
        GrImageFree(rgb);
    }
    GrImageFree(source);
    return written;
}
