/*
 * Writes the demo archive: forms, string files, fonts, pictures, placeholder files, sounds, a map,
 * models and character data, stored under the file ids the client asks for. ContentWriteArchive
 * opens the archive and runs the writers in a fixed order; once a step fails the later ones are
 * skipped and the error text names the failure. Most writers build their bytes in memory and hand
 * them to WriteId. Texts are gathered by ContentStringTexts, which lays several tables over a
 * filler, and pictures by ContentArtPixels, which starts from a framed plain colour and redraws
 * the file ids that need a shape. The image library must be started before the first picture is
 * encoded, which the driver sees to.
 */
#include "contentgen.h"

#include "cpsdatawriter.h"
#include "mapgendemo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <tuple>

#include "contentchar.h"
#include "contentcountry.h"
#include "contentcredits.h"
#include "contenterror.h"
#include "contentfont.h"
#include "contentground.h"
#include "contenticons.h"
#include "contentskill.h"
#include "contentwords.h"
#include "contentworld.h"

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/services/profile.h"
#include "base/services/profileint.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlmtl.h"
#include "engine/sound/sndapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/constfile.h"
#include "hv/const/constfiles.h"
#include "hv/const/constfont.h"
#include "hv/const/constmission.h"
#include "hv/const/conststrings.h"
#include "hv/const/consttxt.h"
#include "hv/const/constworld.h"
#include "hv/lang/langapi.h"
#include "mdlgen.h"
#include "mp3frame.h"
#include "strfile.h"

namespace {

// String files 0 to 98 are written for language 0, each with STRFILE_MAX_TEXTS texts. An id at or
// above the product of the two numbers falls in no file and is silently left out, so this count
// must grow when a table gains a higher id. The largest id in EnglishTexts is 100298.
constexpr unsigned STRING_FILES = 99;
// The filler for string ids that no table covers. It differs from an empty text: the ids that
// EnglishTexts maps to nothing overwrite the filler and show nothing, while an id left out of the
// tables shows the dots, which makes a forgotten text visible on the screen.
constexpr const char16_t* NEUTRAL_TEXT = u"...";

// One entry of a profile text. The same shape serves the forms, the sound categories, the room
// effect and the announcements: ProfileText takes an array of these and turns it into the text the
// client reads. The pointers refer to string literals, so the tables own nothing and can be
// constexpr.
struct FormLine {
    // In the form table this is the name of a form. The lines of one form carry the same section,
    // and what belongs together is decided by this name and not by the place in the table: the
    // Store-PhonePay form has lines in two places.
    const char16_t* section;
    // In the form table either "DefSize", the size of the design the other lines of the section
    // are drawn in, or the name of a control placed in it.
    const char16_t* key;
    // For a control, its place in the form's design: "1000,0,24,24,TR,0,0" puts a 24 x 24 control
    // at x 1000, y 0 and ties it to the top and right edges. In a design 1024 wide it ends exactly
    // at the right edge, as 1000 + 24 = 1024. For "DefSize" it is a width and a height alone.
    const char16_t* value;
};

// Forms in the form file's grammar: "x,y,w,h,anchors,0,0" in a design of "DefSize".
constexpr FormLine FORM_LINES[] = {
    {u"SCREEN", u"DefSize", u"1024,768"},
    {u"SCREEN", u"Root", u"0,0,1024,768,LTRB,0,0"},
    {u"UiRoot", u"DefSize", u"1024,768"},
    {u"UiRoot", u"BtnExit", u"1000,0,24,24,TR,0,0"},
    {u"UiRoot", u"BtnRestore", u"976,0,24,24,TR,0,0"},
    {u"UiRoot", u"BtnMin", u"952,0,24,24,TR,0,0"},
    {u"UiRoot", u"Game", u"0,0,1024,768,LTRB,0,0"},
    {u"UiRoot", u"RatingKorea", u"0,0,128,64,LT,0,0"},
    {u"UiPregame", u"DefSize", u"1024,768"},
    {u"UiPregame", u"DnStat", u"1000,744,16,16,BR,0,0"},
    {u"UiPregame", u"Login", u"0,0,1024,768,LTRB,0,0"},
    {u"UiPregame", u"CharSelect", u"0,0,1024,768,LTRB,0,0"},
    {u"UiPregame", u"CharCreate", u"0,0,1024,768,LTRB,0,0"},

    // The login screen: the login frame, its dialogs and the login control's page.
    {u"ActFrLogin", u"DefSize", u"1024,768"},
    {u"ActFrLogin", u"BottomBar", u"0,704,1024,64,LRB,0,0"},
    {u"ActFrLogin", u"HideUi", u"16,724,160,32,LB,0,0"},
    {u"ActFrLogin", u"OptionsBtn", u"848,724,160,32,RB,0,0"},
    {u"ActFrLogin", u"Motd", u"40,200,340,380,L,0,0"},
    {u"ActFrLogin", u"Login", u"622,250,340,330,R,0,0"},
    {u"ActFrLogin", u"Eula", u"212,120,600,520,0,0,0"},
    {u"ActFrLogin", u"MatrixCard", u"362,200,300,360,0,0,0"},
    {u"ActFrLogin", u"Rename", u"362,250,300,260,0,0,0"},
    {u"ActFrLogin", u"ValidationError", u"312,250,400,260,0,0,0"},
    {u"ActFrLogin", u"ChooseAccount", u"362,200,300,360,0,0,0"},
    {u"ActFrLogin", u"RatingKorea", u"16,16,85,128,LT,0,0"},
    {u"ActFrLogin", u"RatingKoreaReason", u"110,16,167,128,LT,0,0"},
    {u"ActFrLogin", u"RatingKoreaTxt", u"16,150,260,40,LT,0,0"},
    {u"ActDlgLogin", u"DefSize", u"340,330"},
    {u"ActDlgLogin", u"Login", u"10,30,320,170,LTR,0,0"},
    {u"ActDlgLogin", u"TxtTerritory", u"20,205,120,20,LT,0,0"},
    {u"ActDlgLogin", u"DrpTerritory", u"140,200,180,28,LTR,0,0"},
    {u"ActDlgLogin", u"BtnLogin", u"100,234,140,32,T,0,0"},
    {u"ActDlgLogin", u"BtnCreate", u"20,272,150,20,LT,0,0"},
    {u"ActDlgLogin", u"BtnForgot", u"180,272,150,20,LT,0,0"},
    {u"ActDlgLogin", u"BtnNetDiag", u"20,296,150,20,LT,0,0"},
    {u"ActDlgLogin", u"UrlSupport", u"180,296,150,20,LT,0,0"},
    {u"ActCtlLogin", u"DefSize", u"320,140"},
    {u"ActCtlLogin", u"TxtAccount", u"10,4,300,20,LTR,0,0"},
    {u"ActCtlLogin", u"EditAccount", u"10,26,300,26,LTR,0,0"},
    {u"ActCtlLogin", u"TxtPassword", u"10,58,300,20,LTR,0,0"},
    {u"ActCtlLogin", u"EditPassword", u"10,80,300,26,LTR,0,0"},
    {u"ActCtlLogin", u"BtnRemember", u"10,110,300,24,LTR,0,0"},
    {u"ActDlgAuth", u"DefSize", u"340,260"},
    {u"ActDlgAuth", u"TxtTitle", u"10,10,320,24,LTR,0,0"},
    {u"ActDlgAuth", u"CtlLogin", u"10,40,320,160,LTR,0,0"},
    {u"ActDlgAuth", u"BtnLogin", u"40,214,120,32,LB,0,0"},
    {u"ActDlgAuth", u"BtnCancel", u"180,214,120,32,RB,0,0"},
    {u"ActDlgEula", u"DefSize", u"600,520"},
    {u"ActDlgEula", u"TxtTitle", u"20,10,560,24,LTR,0,0"},
    {u"ActDlgEula", u"TxtEula", u"20,40,560,420,LTRB,0,0"},
    {u"ActDlgEula", u"BtnAccept", u"160,474,120,32,B,0,0"},
    {u"ActDlgEula", u"BtnDecline", u"320,474,120,32,B,0,0"},
    {u"ActCtlChangeEmail", u"DefSize", u"300,260"},
    {u"ActCtlChangeEmail", u"TxtTitle", u"10,6,280,40,LTR,0,0"},
    {u"ActCtlChangeEmail", u"TxtEmail1", u"10,50,280,18,LTR,0,0"},
    {u"ActCtlChangeEmail", u"EditEmail1", u"10,68,280,26,LTR,0,0"},
    {u"ActCtlChangeEmail", u"TxtEmail2", u"10,98,280,18,LTR,0,0"},
    {u"ActCtlChangeEmail", u"EditEmail2", u"10,116,280,26,LTR,0,0"},
    {u"ActCtlChangeEmail", u"TxtPass", u"10,146,280,18,LTR,0,0"},
    {u"ActCtlChangeEmail", u"EditPass", u"10,164,280,26,LTR,0,0"},
    {u"ActCtlChangeEmail", u"BtnSubmit", u"30,210,110,32,LB,0,0"},
    {u"ActCtlChangeEmail", u"BtnCancel", u"160,210,110,32,RB,0,0"},
    // Account creation and settings: the pages in the middle, the buttons along the bottom bar.
    {u"ActCreate-Base", u"DefSize", u"1024,768"},
    {u"ActCreate-Base", u"TopBarText", u"212,40,600,40,T,0,0"},
    {u"ActCreate-Base", u"Login", u"262,140,500,420,0,0,0"},
    {u"ActCreate-Base", u"Email", u"262,100,500,520,0,0,0"},
    {u"ActCreate-Base", u"BottomBar", u"0,704,1024,64,LRB,0,0"},
    {u"ActCreate-Base", u"BtnCancel", u"16,724,160,32,LB,0,0"},
    {u"ActCreate-Base", u"BtnPrev", u"16,724,160,32,LB,0,0"},
    {u"ActCreate-Base", u"BtnNext", u"848,724,160,32,RB,0,0"},
    {u"ActCreate-Base", u"BtnCreate", u"848,724,160,32,RB,0,0"},
    {u"ActCreate-CreateLogin", u"DefSize", u"500,420"},
    {u"ActCreate-CreateLogin", u"BorderCreate", u"0,0,500,420,LTRB,0,0"},
    {u"ActCreate-CreateLogin", u"ImgBanner", u"0,0,500,64,LTR,0,0"},
    {u"ActCreate-CreateLogin", u"Header", u"20,90,460,60,LTR,0,0"},
    {u"ActCreate-CreateLogin", u"BtnCreate", u"150,200,200,32,T,0,0"},
    {u"ActCrEmail", u"DefSize", u"500,520"},
    {u"ActCrEmail", u"EmailExplain", u"20,70,460,60,LTR,0,0"},
    {u"ActCrEmail", u"Border", u"10,140,480,300,LTR,0,0"},
    {u"ActCrEmail", u"EmailText", u"30,150,400,20,LT,0,0"},
    {u"ActCrEmail", u"EmailEdit", u"30,172,400,26,LT,0,0"},
    {u"ActCrEmail", u"ErrorEmailImg", u"440,170,32,32,LT,0,0"},
    {u"ActCrEmail", u"EmailVerifyText", u"30,206,400,20,LT,0,0"},
    {u"ActCrEmail", u"EmailVerifyEdit", u"30,228,400,26,LT,0,0"},
    {u"ActCrEmail", u"ErrorEmailVerifyImg", u"440,226,32,32,LT,0,0"},
    {u"ActCrEmail", u"PasswordText", u"30,262,400,20,LT,0,0"},
    {u"ActCrEmail", u"PasswordEdit", u"30,284,400,26,LT,0,0"},
    {u"ActCrEmail", u"ErrorPasswordImg", u"440,282,32,32,LT,0,0"},
    {u"ActCrEmail", u"PasswordVerifyText", u"30,318,400,20,LT,0,0"},
    {u"ActCrEmail", u"PasswordVerifyEdit", u"30,340,400,26,LT,0,0"},
    {u"ActCrEmail", u"ErrorPasswordVerifyImg", u"440,338,32,32,LT,0,0"},
    {u"ActCrEmail", u"EmailPolicyText", u"20,450,460,30,LTR,0,0"},
    {u"ActCrEmail", u"EmailAgeText", u"20,484,460,30,LTR,0,0"},
    {u"ActEdit-Base", u"DefSize", u"1024,768"},
    {u"ActEdit-Base", u"TopBarText", u"212,40,600,40,T,0,0"},
    {u"ActEdit-Base", u"PasswordReset", u"262,140,500,420,0,0,0"},
    {u"ActEdit-Base", u"Border", u"212,100,600,560,0,0,0"},
    {u"ActEdit-Base", u"Content", u"232,110,560,540,0,0,0"},
    {u"ActEdit-Base", u"BottomBar", u"0,704,1024,64,LRB,0,0"},
    {u"ActEdit-Base", u"BtnCancel", u"16,724,160,32,LB,0,0"},
    {u"ActEdit-Base", u"BtnReset", u"848,724,160,32,RB,0,0"},
    {u"ActEdit-TypeDefault", u"DefSize", u"1024,768"},
    {u"ActEdit-TypeDefault", u"TopBarText", u"212,40,600,40,T,0,0"},
    {u"ActEdit-TypeDefault", u"Border", u"262,100,500,500,0,0,0"},
    {u"ActEdit-TypeDefault", u"TypeExplainText", u"282,110,460,80,0,0,0"},
    {u"ActEdit-TypeDefault", u"TypeAccountNameBtn", u"362,220,300,40,0,0,0"},
    {u"ActEdit-TypeDefault", u"TypePasswordBtn", u"362,280,300,40,0,0,0"},
    {u"ActEdit-TypeDefault", u"TypeAddressBtn", u"362,340,300,40,0,0,0"},
    {u"ActEdit-TypeDefault", u"BottomBar", u"0,704,1024,64,LRB,0,0"},
    {u"ActEdit-TypeDefault", u"BtnCancel", u"16,724,160,32,LB,0,0"},
    {u"ActEdit-TypeDefault", u"BtnNext", u"848,724,160,32,RB,0,0"},
    {u"ActEdit-TypeDannet", u"DefSize", u"1024,768"},
    {u"ActEdit-TypeDannet", u"TopBarText", u"212,40,600,40,T,0,0"},
    {u"ActEdit-TypeDannet", u"Border", u"262,100,500,500,0,0,0"},
    {u"ActEdit-TypeDannet", u"TypeExplainText", u"282,110,460,80,0,0,0"},
    {u"ActEdit-TypeDannet", u"TypePasswordBtn", u"362,220,300,40,0,0,0"},
    {u"ActEdit-TypeDannet", u"TypeAddressBtn", u"362,280,300,40,0,0,0"},
    {u"ActEdit-TypeDannet", u"BottomBar", u"0,704,1024,64,LRB,0,0"},
    {u"ActEdit-TypeDannet", u"BtnCancel", u"16,724,160,32,LB,0,0"},
    {u"ActEdit-TypeDannet", u"BtnNext", u"848,724,160,32,RB,0,0"},
    {u"ActEdit-TypeOrvelle", u"DefSize", u"1024,768"},
    {u"ActEdit-TypeOrvelle", u"TopBarText", u"212,40,600,40,T,0,0"},
    {u"ActEdit-TypeOrvelle", u"Border", u"262,100,500,500,0,0,0"},
    {u"ActEdit-TypeOrvelle", u"TypeExplainText", u"282,110,460,80,0,0,0"},
    {u"ActEdit-TypeOrvelle", u"OrvelleExplain", u"282,200,460,100,0,0,0"},
    {u"ActEdit-TypeOrvelle", u"TypePasswordBtn", u"362,320,300,40,0,0,0"},
    {u"ActEdit-TypeOrvelle", u"TypeAddressBtn", u"362,380,300,40,0,0,0"},
    {u"ActEdit-TypeOrvelle", u"BottomBar", u"0,704,1024,64,LRB,0,0"},
    {u"ActEdit-TypeOrvelle", u"BtnCancel", u"16,724,160,32,LB,0,0"},
    {u"ActEdit-TypeOrvelle", u"BtnNext", u"848,724,160,32,RB,0,0"},
    {u"ActEditWeb", u"DefSize", u"500,420"},
    {u"ActEditWeb", u"Title", u"20,90,460,60,LTR,0,0"},
    {u"ActEdContent", u"DefSize", u"560,540"},
    {u"ActEdContent", u"TextMajor", u"10,10,540,24,LTR,0,0"},
    {u"ActEdContent", u"ListMajor", u"10,40,540,200,LTR,0,0"},
    {u"ActEdContent", u"TextMinor", u"10,250,540,24,LTR,0,0"},
    {u"ActEdContent", u"ListMinor", u"10,280,540,200,LTR,0,0"},
    {u"ActEdContent", u"TextStore", u"10,490,540,24,LB,0,0"},
    {u"ActEdContent", u"ChinaBilling", u"10,490,540,24,LB,0,0"},
    {u"Motd", u"DefSize", u"340,380"},
    {u"Motd", u"Announce", u"0,0,308,24,LTR,0,0"},
    {u"Motd", u"List", u"0,28,308,320,LTRB,0,0"},
    {u"UiCtlGroupHeader", u"DefSize", u"200,24"},
    {u"UiCtlGroupHeader", u"CheckOpen", u"0,4,16,16,LT,0,0"},
    {u"UiCtlGroupHeader", u"TxtName", u"20,0,180,24,LTR,0,0"},
    {u"DlgReconnect", u"DefSize", u"400,180"},
    {u"UiOptions", u"Options", u"212,84,600,600,0,0,0"},
    // The character select screen: the cards across the screen, the buttons along the bottom.
    {u"UiCharSelect", u"DefSize", u"1024,768"},
    {u"UiCharSelect", u"Selector", u"0,0,1024,768,LTRB,0,0"},
    {u"UiCharSelect", u"Sort", u"16,16,280,28,LT,0,0"},
    {u"UiCharSelect", u"SlotCount", u"16,50,280,20,LT,0,0"},
    {u"UiCharSelect", u"Info", u"752,60,256,200,RT,0,0"},
    {u"UiCharSelect", u"TxtCharRestrict", u"312,530,400,60,B,0,0"},
    {u"UiCharSelect", u"TxtAcctRestrict", u"312,600,400,60,B,0,0"},
    {u"UiCharSelect", u"Purchase", u"16,430,244,256,LB,0,0"},
    {u"UiCharSelect", u"Logout", u"16,724,140,32,LB,0,0"},
    {u"UiCharSelect", u"EditAcct", u"166,724,140,32,LB,0,0"},
    {u"UiCharSelect", u"CharDelete", u"316,724,140,32,LB,0,0"},
    {u"UiCharSelect", u"CharRename", u"466,724,140,32,LB,0,0"},
    {u"UiCharSelect", u"CharCreate", u"718,724,140,32,RB,0,0"},
    {u"UiCharSelect", u"CharCreateNoChar", u"718,724,140,32,RB,0,0"},
    {u"UiCharSelect", u"Play", u"868,724,140,32,RB,0,0"},
    {u"UiCharSelect", u"PlayNoChar", u"868,724,140,32,RB,0,0"},
    {u"UiCharSelect", u"StatusOverride", u"868,688,140,28,RB,0,0"},
    {u"Loading", u"DefSize", u"1024,768"},
    {u"Loading", u"Mission", u"212,120,600,40,T,0,0"},
    {u"Loading", u"ServerIp", u"804,736,200,20,RB,0,0"},
    {u"CharCreate-PvpPvm", u"DefSize", u"1024,768"},
    {u"CharCreate-PvpPvm", u"Title", u"262,40,500,40,T,0,0"},
    {u"CharCreate-PvpPvm", u"Cards", u"0,100,1024,500,LTRB,0,0"},
    {u"CharCreate-PvpPvm", u"TxtPvmRestrict", u"112,610,360,60,B,0,0"},
    {u"CharCreate-PvpPvm", u"TxtPvpRestrict", u"552,610,360,60,B,0,0"},
    {u"CharCreate-PvpPvm", u"Back", u"16,724,140,32,LB,0,0"},
    {u"CharCreate-PvpPvm", u"Next", u"868,724,140,32,RB,0,0"},
    {u"DlgReconnect", u"ImgIcon", u"16,16,48,48,LT,0,0"},
    {u"DlgReconnect", u"TxtMessage", u"72,16,312,80,LTR,0,0"},
    {u"DlgReconnect", u"TxtTimer", u"72,100,312,24,LTR,0,0"},
    {u"DlgReconnect", u"BtnYes", u"80,136,110,32,LB,0,0"},
    {u"DlgReconnect", u"BtnNo", u"210,136,110,32,RB,0,0"},
    // The creation screen, one form per state: title and state bar across the top, the
    // state's pages in the middle, the buttons along the bottom.
    {u"CharCreate-StateChapterSelection", u"DefSize", u"1024,768"},
    {u"CharCreate-StateChapterSelection", u"StateTitle", u"262,16,500,40,T,0,0"},
    {u"CharCreate-StateChapterSelection", u"State", u"112,60,800,40,T,0,0"},
    {u"CharCreate-StateChapterSelection", u"Chapter", u"0,110,1024,560,LTRB,0,0"},
    {u"CharCreate-StateChapterSelection", u"StateCancel", u"16,724,140,32,LB,0,0"},
    {u"CharCreate-StateChapterSelection", u"StateNext", u"868,724,140,32,RB,0,0"},
    {u"CharCreate-StateProfession", u"DefSize", u"1024,768"},
    {u"CharCreate-StateProfession", u"StateTitle", u"262,16,500,40,T,0,0"},
    {u"CharCreate-StateProfession", u"State", u"112,60,800,40,T,0,0"},
    {u"CharCreate-StateProfession", u"Profession", u"0,110,1024,560,LTRB,0,0"},
    {u"CharCreate-StateProfession", u"StatePrev", u"16,724,140,32,LB,0,0"},
    {u"CharCreate-StateProfession", u"StateNext", u"868,724,140,32,RB,0,0"},
    {u"CharCreate-StateSex", u"DefSize", u"1024,768"},
    {u"CharCreate-StateSex", u"StateTitle", u"262,16,500,40,T,0,0"},
    {u"CharCreate-StateSex", u"State", u"112,60,800,40,T,0,0"},
    {u"CharCreate-StateSex", u"Sex", u"0,110,1024,560,LTRB,0,0"},
    {u"CharCreate-StateSex", u"StatePrev", u"16,724,140,32,LB,0,0"},
    {u"CharCreate-StateSex", u"StateNext", u"868,724,140,32,RB,0,0"},
    {u"CharCreate-StateAppearance", u"DefSize", u"1024,768"},
    {u"CharCreate-StateAppearance", u"StateTitle", u"262,16,500,40,T,0,0"},
    {u"CharCreate-StateAppearance", u"State", u"112,60,800,40,T,0,0"},
    {u"CharCreate-StateAppearance", u"Appearance", u"32,110,300,560,LT,0,0"},
    {u"CharCreate-StateAppearance", u"Doll", u"362,110,300,560,T,0,0"},
    {u"CharCreate-StateAppearance", u"StatePrev", u"16,724,140,32,LB,0,0"},
    {u"CharCreate-StateAppearance", u"StateNext", u"868,724,140,32,RB,0,0"},
    {u"CharCreate-StateBody", u"DefSize", u"1024,768"},
    {u"CharCreate-StateBody", u"StateTitle", u"262,16,500,40,T,0,0"},
    {u"CharCreate-StateBody", u"State", u"112,60,800,40,T,0,0"},
    {u"CharCreate-StateBody", u"ItemColor", u"32,110,300,560,LT,0,0"},
    {u"CharCreate-StateBody", u"BodyScale", u"872,110,120,400,RT,0,0"},
    {u"CharCreate-StateBody", u"Doll", u"362,110,300,560,T,0,0"},
    {u"CharCreate-StateBody", u"StatePrev", u"16,724,140,32,LB,0,0"},
    {u"CharCreate-StateBody", u"StateNext", u"868,724,140,32,RB,0,0"},
    {u"CharCreate-StateName", u"DefSize", u"1024,768"},
    {u"CharCreate-StateName", u"StateTitle", u"262,16,500,40,T,0,0"},
    {u"CharCreate-StateName", u"State", u"112,60,800,40,T,0,0"},
    {u"CharCreate-StateName", u"Name", u"362,520,300,160,B,0,0"},
    {u"CharCreate-StateName", u"Doll", u"362,110,300,560,T,0,0"},
    {u"CharCreate-StateName", u"CameraHelp", u"692,560,300,100,RB,0,0"},
    {u"CharCreate-StateName", u"StatePrev", u"16,724,140,32,LB,0,0"},
    {u"CharCreate-StateName", u"StateCreate", u"868,724,140,32,RB,0,0"},
    // The creation pages and their pickers.
    {u"CharCreate-Chapter", u"DefSize", u"1024,560"},
    {u"CharCreate-Chapter", u"Cards", u"0,0,1024,470,LTRB,0,0"},
    {u"CharCreate-Chapter", u"Advertisement", u"312,480,400,60,B,0,0"},
    {u"CharCreate-Profession", u"DefSize", u"1024,560"},
    {u"CharCreate-Profession", u"Cards", u"0,0,1024,470,LTRB,0,0"},
    {u"CharCreate-Profession", u"Name", u"312,480,400,40,B,0,0"},
    {u"CharCreate-CameraHelp", u"DefSize", u"300,100"},
    {u"CharCreate-CameraHelp", u"ImgHelp", u"0,0,64,64,LT,0,0"},
    {u"CharCreate-CameraHelp", u"TxtHelp", u"72,0,228,100,LTRB,0,0"},
    {u"CharCreate-Doll", u"DefSize", u"300,560"},
    {u"CharCreate-Doll", u"Download", u"0,512,300,48,LRB,0,0"},
    {u"CharCreate-AppearanceGroup", u"DefSize", u"300,560"},
    {u"CharCreate-AppearanceGroup", u"SkinColor", u"0,0,300,120,LTR,0,0"},
    {u"CharCreate-AppearanceGroup", u"FaceType", u"0,130,300,120,LTR,0,0"},
    {u"CharCreate-AppearanceGroup", u"HairStyle", u"0,260,300,120,LTR,0,0"},
    {u"CharCreate-AppearanceGroup", u"HairColor", u"0,390,300,120,LTR,0,0"},
    {u"CharCreate-AppearancePick", u"DefSize", u"300,120"},
    {u"CharCreate-AppearancePick", u"Label", u"0,0,300,20,LTR,0,0"},
    {u"CharCreate-AppearancePick", u"Background", u"0,0,300,120,LTRB,0,0"},
    {u"CharCreate-AppearancePick", u"Selection", u"0,24,64,64,LT,0,0"},
    {u"CharCreate-AppearanceBodyScale", u"DefSize", u"120,400"},
    {u"CharCreate-AppearanceBodyScale", u"Label", u"0,0,120,20,LTR,0,0"},
    {u"CharCreate-AppearanceBodyScale", u"ScaleSlider", u"44,28,32,340,TB,0,0"},
    {u"CharCreate-AppearanceBodyScale", u"SliderMarker", u"30,28,60,12,T,0,0"},
    {u"CharCreate-ItemColorGroup", u"DefSize", u"300,560"},
    {u"CharCreate-ItemColorGroup", u"HeadLabel", u"0,0,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"Head", u"0,18,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"TorsoLabel", u"0,110,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"Torso", u"0,128,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"LegsLabel", u"0,220,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"Legs", u"0,238,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"HandsLabel", u"0,330,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"Hands", u"0,348,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"FeetLabel", u"0,440,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroup", u"Feet", u"0,458,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"DefSize", u"300,560"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"TorsoLabel", u"0,0,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"Torso", u"0,18,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"LegsLabel", u"0,110,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"Legs", u"0,128,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"HandsLabel", u"0,220,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"Hands", u"0,238,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"FeetLabel", u"0,330,300,18,LTR,0,0"},
    {u"CharCreate-ItemColorGroupNoHelmColor", u"Feet", u"0,348,300,88,LTR,0,0"},
    {u"CharCreate-ItemColorPick", u"DefSize", u"300,88"},
    {u"CharCreate-ItemColorPick", u"ItemIcon", u"0,0,64,64,LT,0,0"},
    {u"CharCreate-ItemColorPick", u"Colors", u"72,0,228,64,LTR,0,0"},
    {u"CharCreate-ItemColorPickHead", u"DefSize", u"300,88"},
    {u"CharCreate-ItemColorPickHead", u"ItemIcon", u"0,0,64,64,LT,0,0"},
    {u"CharCreate-ItemColorPickHead", u"Colors", u"72,0,228,64,LTR,0,0"},
    {u"CharCreate-ItemColorPickHead", u"ShowHead", u"72,68,228,18,LTR,0,0"},
    {u"CharCreate-ItemColorNoHelmColor", u"DefSize", u"300,88"},
    {u"CharCreate-ItemColorNoHelmColor", u"ItemIcon", u"0,0,64,64,LT,0,0"},
    {u"CharCreate-ItemColorNoHelmColor", u"ShowHead", u"72,0,228,18,LTR,0,0"},

    // The playing screen: the game view's HUD windows, its floating dialogs and the forms
    // the view applies for popups, the window mode, trades, the party and merchants.
    {u"GmView", u"DefSize", u"1024,768"},
    {u"GmView", u"AnimMonitor", u"16,100,300,200,LT,0,0"},
    {u"GmView", u"TxtError", u"262,140,500,24,T,0,0"},
    {u"GmView", u"Perf", u"16,16,200,60,LT,0,0"},
    {u"GmView", u"Book", u"256,134,512,450,T,0,0"},
    {u"GmView", u"Bundle", u"452,500,120,28,B,0,0"},
    {u"GmView", u"Chat", u"8,464,300,268,LB,0,0"},
    {u"GmView", u"Compass", u"864,8,152,152,TR,0,0"},
    {u"GmView", u"DamageMonitor", u"8,300,160,160,L,0,0"},
    {u"GmView", u"StClock", u"930,168,86,20,TR,0,0"},
    {u"GmView", u"DevText", u"312,184,400,400,T,0,0"},
    {u"GmView", u"Effects", u"420,560,300,32,B,0,0"},
    {u"GmView", u"District", u"8,8,200,24,LT,0,0"},
    {u"GmView", u"DnStat", u"1000,744,16,16,BR,0,0"},
    {u"GmView", u"LevelProgress", u"262,744,500,16,B,0,0"},
    {u"GmView", u"MissionProgress", u"312,64,400,32,T,0,0"},
    {u"GmView", u"MissionStatus", u"760,200,256,200,R,0,0"},
    {u"GmView", u"ObserveAuto", u"8,40,200,60,LT,0,0"},
    {u"GmView", u"ObservedPartiesHud", u"8,110,260,300,LT,0,0"},
    {u"GmView", u"Party", u"776,196,240,300,TR,0,0"},
    {u"GmView", u"DlgRedirect", u"362,284,300,200,T,0,0"},
    {u"GmView", u"NpcDialogue1", u"262,104,500,120,T,0,0"},
    {u"GmView", u"NpcDialogue2", u"262,230,500,120,T,0,0"},
    {u"GmView", u"Blurb", u"312,420,400,80,B,0,0"},
    {u"GmView", u"Hint", u"760,420,256,80,RB,0,0"},
    {u"GmView", u"NotifyText", u"262,360,500,40,T,0,0"},
    {u"GmView", u"UnlockBlurb", u"312,330,400,80,B,0,0"},
    {u"GmView", u"SkillBar", u"312,676,400,56,B,0,0"},
    {u"GmView", u"SkillMonitor", u"8,180,220,110,L,0,0"},
    {u"GmView", u"SkillUpkeep", u"420,596,300,32,B,0,0"},
    {u"GmView", u"SkillWarmup", u"412,532,200,24,B,0,0"},
    {u"GmView", u"StatEnergy", u"312,652,400,24,B,0,0"},
    {u"GmView", u"StatHealth", u"312,628,400,24,B,0,0"},
    {u"GmView", u"StartMenuBar", u"8,736,120,24,LB,0,0"},
    {u"GmView", u"Target", u"362,8,300,48,T,0,0"},
    {u"GmView", u"BtnTrade", u"724,596,100,28,B,0,0"},
    {u"GmView", u"WeaponBar", u"720,684,156,48,B,0,0"},
    {u"GmView-Dialog", u"DefSize", u"1024,768"},
    {u"GmView-Dialog", u"AgentCommander0", u"262,134,400,420,T,0,0"},
    {u"GmView-Dialog", u"AgentCommander1", u"278,150,400,420,T,0,0"},
    {u"GmView-Dialog", u"AgentCommander2", u"294,166,400,420,T,0,0"},
    {u"GmView-Dialog", u"AgentCommander3", u"310,182,400,420,T,0,0"},
    {u"GmView-Dialog", u"AgentCommander4", u"326,198,400,420,T,0,0"},
    {u"GmView-Dialog", u"AgentCommander5", u"252,214,520,420,T,0,0"},
    {u"GmView-Dialog", u"AgentCommander6", u"358,230,400,420,T,0,0"},
    {u"GmView-Dialog", u"Announcement", u"374,246,400,420,T,0,0"},
    {u"GmView-Dialog", u"Attributes", u"262,134,400,420,T,0,0"},
    {u"GmView-Dialog", u"AutoTourn", u"278,150,400,420,T,0,0"},
    {u"GmView-Dialog", u"DeckBuilder", u"294,166,400,420,T,0,0"},
    {u"GmView-Dialog", u"Dye", u"310,182,400,420,T,0,0"},
    {u"GmView-Dialog", u"FeatBoard", u"326,198,400,420,T,0,0"},
    {u"GmView-Dialog", u"Friends", u"252,214,520,420,T,0,0"},
    {u"GmView-Dialog", u"Guild", u"358,230,400,420,T,0,0"},
    {u"GmView-Dialog", u"HairStyle", u"374,246,400,420,T,0,0"},
    {u"GmView-Dialog", u"HelpGuide", u"262,134,400,420,T,0,0"},
    // The inventory's height is its measured one (0 here), as tall as the bag it shows, from
    // high enough on the screen that a bag of 20 slots fits below its bar.
    {u"GmView-Dialog", u"Inventory", u"278,44,400,0,T,0,0"},
    {u"GmView-Dialog", u"InvAccount", u"294,166,400,420,T,0,0"},
    {u"GmView-Dialog", u"InvAggregate", u"310,182,400,420,T,0,0"},
    {u"GmView-Dialog", u"InvAuxiliary", u"326,198,400,420,T,0,0"},
    {u"GmView-Dialog", u"InvEquipSet", u"252,214,520,420,T,0,0"},
    {u"GmView-Dialog", u"InvUpgrade", u"358,230,400,420,T,0,0"},
    {u"GmView-Dialog", u"MapWindow", u"374,246,400,420,T,0,0"},
    {u"GmView-Dialog", u"MercenaryRoster", u"262,134,400,420,T,0,0"},
    {u"GmView-Dialog", u"NPCInteract", u"278,150,400,420,T,0,0"},
    {u"GmView-Dialog", u"ObserveSelect", u"294,166,400,420,T,0,0"},
    {u"GmView-Dialog", u"PartyBattle", u"310,182,400,420,T,0,0"},
    {u"GmView-Dialog", u"PartyMinions", u"326,198,400,420,T,0,0"},
    {u"GmView-Dialog", u"PartySearch", u"252,214,520,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderPlayer", u"358,230,400,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderHero0", u"374,246,400,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderHero1", u"262,134,400,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderHero2", u"278,150,400,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderHero3", u"294,166,400,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderHero4", u"310,182,400,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderHero5", u"326,198,400,420,T,0,0"},
    {u"GmView-Dialog", u"PetCommanderHero6", u"252,214,520,420,T,0,0"},
    {u"GmView-Dialog", u"PvpItemCreate", u"358,230,400,420,T,0,0"},
    {u"GmView-Dialog", u"Quest", u"374,246,400,420,T,0,0"},
    {u"GmView-Dialog", u"Salvage", u"262,134,400,420,T,0,0"},
    {u"GmView-Dialog", u"ScoreChart", u"278,150,400,420,T,0,0"},
    {u"GmView-Dialog", u"SelectMission", u"294,166,400,420,T,0,0"},
    {u"GmView-Dialog", u"DlgSkillCapture", u"310,182,400,420,T,0,0"},
    {u"GmView-Dialog", u"DlgSkillPlace", u"326,198,400,420,T,0,0"},
    {u"GmView-Dialog", u"SkillTome", u"252,214,520,420,T,0,0"},
    {u"GmView-Dialog", u"TempltCodeEquip", u"358,230,400,420,T,0,0"},
    {u"GmView-Dialog", u"TempltCodeSkill", u"374,246,400,420,T,0,0"},
    {u"GmView-Dialog", u"TempltLoadEquip", u"262,134,400,420,T,0,0"},
    {u"GmView-Dialog", u"TempltLoadSkill", u"278,150,400,420,T,0,0"},
    {u"GmView-Dialog", u"TempltManage", u"294,166,400,420,T,0,0"},
    {u"GmView-Dialog", u"TempltSaveEquip", u"310,182,400,420,T,0,0"},
    {u"GmView-Dialog", u"TempltSaveSkill", u"326,198,400,420,T,0,0"},
    {u"GmView-Dialog", u"DlgTrade", u"252,214,520,420,T,0,0"},
    {u"GmView-Dialog", u"Vendor", u"358,230,400,420,T,0,0"},
    {u"GmView-Dialog", u"Vote", u"374,246,400,420,T,0,0"},
    {u"GmView-Dialog", u"DevText", u"262,134,400,420,T,0,0"},
    {u"GmView-Popup", u"DefSize", u"1024,768"},
    {u"GmView-Popup", u"UnlockBlurb", u"312,330,400,80,B,0,0"},
    {u"GmView-Popup", u"DlgRedirect", u"362,284,300,200,T,0,0"},
    {u"GmView-Windowed", u"DefSize", u"1024,768"},
    {u"GmView-Windowed", u"DnStat", u"1000,744,16,16,BR,0,0"},
    {u"GmView-Windowed", u"StClock", u"930,168,86,20,TR,0,0"},
    {u"GmView-FullScreen", u"DefSize", u"1024,768"},
    {u"GmView-FullScreen", u"DnStat", u"1000,744,16,16,BR,0,0"},
    {u"GmView-FullScreen", u"StClock", u"930,164,86,20,TR,0,0"},
    {u"GmView-Trade", u"DefSize", u"1024,768"},
    {u"GmView-Trade", u"DlgTrade", u"112,134,400,420,T,0,0"},
    {u"GmView-Trade", u"Inventory", u"532,44,380,0,T,0,0"},
    {u"GmView-Trade-Prompt", u"DefSize", u"1024,768"},
    {u"GmView-Trade-Prompt", u"DlgTrade", u"312,234,400,300,T,0,0"},
    {u"GmView-Party", u"DefSize", u"1024,768"},
    {u"GmView-Party", u"Party", u"776,196,240,300,TR,0,0"},
    {u"GmView-Vendor", u"DefSize", u"1024,768"},
    {u"GmView-Vendor", u"Vendor", u"112,134,400,460,T,0,0"},
    {u"GmView-Vendor", u"NPCInteract", u"112,134,400,460,T,0,0"},
    {u"GmView-Vendor", u"Inventory", u"532,44,380,0,T,0,0"},
    {u"GmView-Vendor-Big", u"DefSize", u"1024,768"},
    {u"GmView-Vendor-Big", u"Vendor", u"62,84,600,560,T,0,0"},
    {u"GmView-Vendor-Big", u"NPCInteract", u"62,84,600,560,T,0,0"},
    {u"GmView-Vendor-Big", u"Inventory", u"682,44,320,0,T,0,0"},
    // The chat window: the tab row on top of its page, which is the panel behind the filters
    // and the log (a row only as tall as the tabs leaves the page no room, and its frame falls
    // over the tabs); the input line below.
    {u"GmChat", u"DefSize", u"400,240"},
    {u"GmChat", u"Tabs", u"0,0,400,208,LTRB,0,0"},
    {u"GmChat", u"Filters", u"8,30,384,20,LTR,0,0"},
    {u"GmChat", u"Log", u"8,52,384,148,LTRB,0,0"},
    {u"GmChat", u"BtnStateSwitch", u"0,212,28,28,LB,0,0"},
    {u"GmChat", u"EditMessage", u"32,212,368,24,LRB,0,0"},
    {u"GmChat", u"EditName", u"32,212,100,24,LB,0,0"},
    {u"GmChat-MessageOnly", u"DefSize", u"400,240"},
    {u"GmChat-MessageOnly", u"EditMessage", u"32,212,368,24,LRB,0,0"},
    {u"GmChat-NameAndMessage", u"DefSize", u"400,240"},
    {u"GmChat-NameAndMessage", u"EditName", u"32,212,100,24,LB,0,0"},
    {u"GmChat-NameAndMessage", u"EditMessage", u"136,212,264,24,LRB,0,0"},
    // The skill card: icon beside the name (and tag), the figures below the name, the
    // description under both.
    {u"GmCtlSkList-Description-NoTag", u"DefSize", u"300,200"},
    {u"GmCtlSkList-Description-NoTag", u"ImgIcon", u"8,8,56,56,LT,0,0"},
    {u"GmCtlSkList-Description-NoTag", u"TxtName", u"72,8,220,20,LTR,0,0"},
    {u"GmCtlSkList-Description-NoTag", u"SkillStat2", u"72,36,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-NoTag", u"SkillStat3", u"128,36,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-NoTag", u"SkillStat4", u"184,36,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-NoTag", u"SkillStat1", u"240,36,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-NoTag", u"TxtDesc", u"8,72,284,120,LTRB,0,0"},
    {u"GmCtlSkList-Description-Tag", u"DefSize", u"300,200"},
    {u"GmCtlSkList-Description-Tag", u"ImgIcon", u"8,8,56,56,LT,0,0"},
    {u"GmCtlSkList-Description-Tag", u"TxtName", u"72,8,220,20,LTR,0,0"},
    {u"GmCtlSkList-Description-Tag", u"TxtTag", u"72,28,220,16,LTR,0,0"},
    {u"GmCtlSkList-Description-Tag", u"SkillStat2", u"72,46,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-Tag", u"SkillStat3", u"128,46,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-Tag", u"SkillStat4", u"184,46,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-Tag", u"SkillStat1", u"240,46,54,18,LT,0,0"},
    {u"GmCtlSkList-Description-Tag", u"TxtDesc", u"8,72,284,120,LTRB,0,0"},
    // The stack-split window: the prompt over the number and its spinner, the buttons below.
    {u"GmItemSplit", u"DefSize", u"300,140"},
    {u"GmItemSplit", u"TxtPrompt", u"16,16,268,24,LTR,0,0"},
    {u"GmItemSplit", u"EditValue", u"16,48,200,24,LT,0,0"},
    {u"GmItemSplit", u"Spinner", u"220,48,24,24,LT,0,0"},
    {u"GmItemSplit", u"BtnMax", u"248,48,36,24,RT,0,0"},
    {u"GmItemSplit", u"BtnOk", u"16,96,120,28,LB,0,0"},
    {u"GmItemSplit", u"BtnCancel", u"164,96,120,28,RB,0,0"},
    // The inventory: the gold entry and amount dialog, the bags bar, the equipment panel
    // (slots around the doll, gold and toggles below), the set options and the waiting items.
    {u"GmGoldEdit", u"DefSize", u"200,28"},
    {u"GmGoldEdit", u"EditPlat", u"0,2,56,24,LT,0,0"},
    {u"GmGoldEdit", u"IconPlat", u"58,2,24,24,LT,0,0"},
    {u"GmGoldEdit", u"SpinPlat", u"82,2,14,24,LT,0,0"},
    {u"GmGoldEdit", u"EditGold", u"100,2,56,24,LT,0,0"},
    {u"GmGoldEdit", u"IconGold", u"158,2,24,24,LT,0,0"},
    {u"GmGoldEdit", u"SpinGold", u"182,2,14,24,LT,0,0"},
    {u"GmGoldSplit", u"DefSize", u"300,140"},
    {u"GmGoldSplit", u"TxtPrompt", u"16,16,268,24,LTR,0,0"},
    {u"GmGoldSplit", u"GoldEdit", u"16,48,200,28,LT,0,0"},
    {u"GmGoldSplit", u"BtnMax", u"220,48,64,24,RT,0,0"},
    {u"GmGoldSplit", u"BtnOk", u"16,96,120,28,LB,0,0"},
    {u"GmGoldSplit", u"BtnCancel", u"164,96,120,28,RB,0,0"},
    {u"Inventory-Bags", u"DefSize", u"250,52"},
    {u"Inventory-Bags", u"Slot1", u"4,2,39,48,LT,0,0"},
    {u"Inventory-Bags", u"Slot2", u"45,2,39,48,LT,0,0"},
    {u"Inventory-Bags", u"Slot3", u"86,2,39,48,LT,0,0"},
    {u"Inventory-Bags", u"Slot4", u"127,2,39,48,LT,0,0"},
    {u"Inventory-Bags", u"Slot5", u"168,2,39,48,LT,0,0"},
    {u"Inventory-Bags", u"Trash", u"214,10,32,32,RT,0,0"},
    {u"Inventory-Equipment", u"DefSize", u"250,300"},
    {u"Inventory-Equipment", u"Background", u"0,0,250,300,LTRB,0,0"},
    {u"Inventory-Equipment", u"Helm", u"4,4,39,48,LT,0,0"},
    {u"Inventory-Equipment", u"ChestArmor", u"4,54,39,48,LT,0,0"},
    {u"Inventory-Equipment", u"Gloves", u"4,104,39,48,LT,0,0"},
    {u"Inventory-Equipment", u"LegArmor", u"4,154,39,48,LT,0,0"},
    {u"Inventory-Equipment", u"Boots", u"4,204,39,48,LT,0,0"},
    {u"Inventory-Equipment", u"Doll", u"47,4,156,248,LT,0,0"},
    {u"Inventory-Equipment", u"PrimaryHand", u"207,4,39,48,RT,0,0"},
    {u"Inventory-Equipment", u"SecondaryHand", u"207,54,39,48,RT,0,0"},
    {u"Inventory-Equipment", u"Costume1", u"207,104,39,48,RT,0,0"},
    {u"Inventory-Equipment", u"Costume2", u"207,154,39,48,RT,0,0"},
    {u"Inventory-Equipment", u"Cape", u"207,204,39,48,RT,0,0"},
    {u"Inventory-Equipment", u"VisCape", u"180,228,24,24,RT,0,0"},
    {u"Inventory-Equipment", u"VisHelm", u"47,4,24,24,LT,0,0"},
    {u"Inventory-Equipment", u"VisCostume1", u"180,104,24,24,RT,0,0"},
    {u"Inventory-Equipment", u"VisCostume2", u"180,154,24,24,RT,0,0"},
    {u"Inventory-Equipment", u"Gold", u"4,260,150,32,LB,0,0"},
    {u"Inventory-Equipment", u"SaveLoad", u"158,264,24,24,RB,0,0"},
    {u"Inventory-Equipment", u"ConfigEquipSets", u"186,264,60,24,RB,0,0"},
    {u"Inventory-Equipment", u"PvpItem", u"186,236,60,24,RB,0,0"},
    {u"Inventory-EquipSet", u"DefSize", u"260,160"},
    {u"Inventory-EquipSet", u"Text", u"12,12,236,40,LTR,0,0"},
    {u"Inventory-EquipSet", u"CheckF1", u"12,56,236,22,LT,0,0"},
    {u"Inventory-EquipSet", u"CheckF2", u"12,80,236,22,LT,0,0"},
    {u"Inventory-EquipSet", u"CheckF3", u"12,104,236,22,LT,0,0"},
    {u"Inventory-EquipSet", u"CheckF4", u"12,128,236,22,LT,0,0"},
    {u"Inventory-Aux", u"DefSize", u"170,220"},
    {u"Inventory-Aux", u"AcceptAll", u"25,184,120,28,B,0,0"},
    // The in-game store: its pages over the whole screen, then each state's own placements.
    {u"Store-Base", u"DefSize", u"1024,768"},
    {u"Store-Base", u"BtnCancel", u"16,724,160,32,LB,0,0"},
    {u"Store-Base", u"BtnNext", u"848,724,160,32,RB,0,0"},
    {u"Store-Base", u"BtnPrev", u"16,724,160,32,LB,0,0"},
    {u"Store-Base", u"BtnShopPrev", u"16,724,160,32,LB,0,0"},
    {u"Store-Base", u"Categories", u"384,72,256,66,T,0,0"},
    {u"Store-Base", u"Checkout", u"112,96,800,600,T,0,0"},
    {u"Store-Base", u"CheckoutNext", u"848,724,160,32,RB,0,0"},
    {u"Store-Base", u"Confirm", u"262,140,500,420,T,0,0"},
    {u"Store-Base", u"CreateLogin", u"262,96,500,600,T,0,0"},
    {u"Store-Base", u"CreateNew", u"262,96,500,600,T,0,0"},
    {u"Store-Base", u"NewNext", u"848,724,160,32,RB,0,0"},
    {u"Store-Base", u"LinkExisting", u"262,140,500,420,T,0,0"},
    {u"Store-Base", u"LoginNext", u"848,724,160,32,RB,0,0"},
    {u"Store-Base", u"Logo", u"16,16,256,64,LT,0,0"},
    {u"Store-Base", u"PhonePayment", u"262,140,500,420,T,0,0"},
    {u"Store-Base", u"Promo", u"112,140,800,500,T,0,0"},
    {u"Store-Base", u"NavBar", u"624,16,384,32,TR,0,0"},
    {u"Store-Base", u"StartPage", u"112,140,800,540,T,0,0"},
    {u"Store-Base", u"Store", u"112,140,800,540,T,0,0"},
    {u"Store-Base", u"TopBar", u"0,0,1024,64,LTR,0,0"},
    {u"Store-Base", u"Warning", u"212,700,600,20,B,0,0"},
    {u"Store-Checkout", u"DefSize", u"1024,768"},
    // Below the logo, which every state but the start page shows, and above the warning.
    {u"Store-Checkout", u"Checkout", u"62,88,900,600,T,0,0"},
    {u"Store-Checkout", u"CheckoutNext", u"848,724,160,32,RB,0,0"},
    {u"Store-CreateNew", u"DefSize", u"1024,768"},
    {u"Store-CreateNew", u"CreateNew", u"212,40,600,640,T,0,0"},
    {u"Store-CreateNew", u"CreateLogin", u"262,96,500,480,T,0,0"},
    {u"Store-Link", u"DefSize", u"1024,768"},
    {u"Store-Link", u"LinkExisting", u"262,140,500,420,T,0,0"},
    {u"Store-PhonePay", u"DefSize", u"1024,768"},
    {u"Store-PhonePay", u"PhonePayment", u"262,140,500,420,T,0,0"},
    // The merchant window's pages, entries, quantity entry and inventory panel. An entry's name
    // gives way as its list narrows, so the quantity and price at its right stay clear.
    {u"VnBuy", u"DefSize", u"400,420"},
    {u"VnBuy", u"TxtHelp", u"8,8,384,32,LTR,0,0"},
    {u"VnBuy", u"ListItems", u"8,44,384,196,LTRB,0,0"},
    {u"VnBuy", u"Detail", u"8,246,384,104,LRB,0,0"},
    {u"VnBuy", u"TxtGold", u"8,356,90,20,LB,0,0"},
    {u"VnBuy", u"GoldInv", u"100,356,160,20,LB,0,0"},
    {u"VnBuy", u"BtnBuy", u"204,388,92,24,RB,0,0"},
    {u"VnBuy", u"BtnExit", u"300,388,92,24,RB,0,0"},
    {u"VnBuy-Item", u"DefSize", u"360,40"},
    {u"VnBuy-Item", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnBuy-Item", u"TxtName", u"42,4,150,32,LT,0,0"},
    {u"VnBuy-Item", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnBuy-Item", u"Gold", u"270,10,86,20,RT,0,0"},
    {u"VnBuy-Item-Detail", u"DefSize", u"384,104"},
    {u"VnBuy-Item-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnBuy-Item-Detail", u"TxtName", u"48,4,140,48,LTR,0,0"},
    {u"VnBuy-Item-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnBuy-Item-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnBuy-Item-Detail", u"Gold", u"290,6,90,20,RT,0,0"},
    {u"VnBuy-Item-Detail", u"QuantityEdit", u"200,4,86,32,RT,0,0"},
    {u"VnSell", u"DefSize", u"400,420"},
    {u"VnSell", u"TxtHelp", u"8,8,384,32,LTR,0,0"},
    {u"VnSell", u"PlayerInventory", u"8,44,384,200,LTRB,0,0"},
    {u"VnSell", u"ItemDetail", u"8,250,384,104,LRB,0,0"},
    {u"VnSell", u"BtnSell", u"204,388,92,24,RB,0,0"},
    {u"VnSell", u"BtnExit", u"300,388,92,24,RB,0,0"},
    {u"VnSell-Item", u"DefSize", u"360,40"},
    {u"VnSell-Item", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnSell-Item", u"TxtName", u"42,4,150,32,LTR,0,0"},
    {u"VnSell-Item", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnSell-Item", u"TxtQuantity", u"200,10,60,20,RT,0,0"},
    {u"VnSell-Item", u"Gold", u"270,10,86,20,RT,0,0"},
    {u"VnSell-Item-Detail", u"DefSize", u"384,104"},
    {u"VnSell-Item-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnSell-Item-Detail", u"TxtName", u"48,4,140,48,LTR,0,0"},
    {u"VnSell-Item-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnSell-Item-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnSell-Item-Detail", u"Gold", u"290,6,90,20,RT,0,0"},
    {u"VnSell-Item-Detail", u"QuantityEdit", u"200,4,86,32,RT,0,0"},
    // The trader, customize pages and their entries.
    {u"VnCustomize", u"DefSize", u"400,420"},
    {u"VnCustomize", u"TxtHelp", u"8,8,384,32,LTR,0,0"},
    {u"VnCustomize", u"PlayerInventory", u"8,44,384,200,LTRB,0,0"},
    {u"VnCustomize", u"ItemDetail", u"8,250,384,104,LRB,0,0"},
    {u"VnCustomize", u"BtnCustomize", u"204,388,92,24,RB,0,0"},
    {u"VnCustomize", u"BtnExit", u"300,388,92,24,RB,0,0"},
    {u"VnCustomize-Item", u"DefSize", u"360,40"},
    {u"VnCustomize-Item", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnCustomize-Item", u"TxtName", u"42,4,150,32,LT,0,0"},
    {u"VnCustomize-Item", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnCustomize-Item", u"TxtCustomized", u"250,10,106,20,RT,0,0"},
    {u"VnCustomize-Item-Detail", u"DefSize", u"384,104"},
    {u"VnCustomize-Item-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnCustomize-Item-Detail", u"TxtName", u"48,4,140,48,LT,0,0"},
    {u"VnCustomize-Item-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnCustomize-Item-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnCustomize-Item-Detail", u"Gold", u"290,6,90,20,RT,0,0"},
    {u"VnTradeBuy", u"DefSize", u"400,420"},
    {u"VnTradeBuy", u"TxtHelp", u"8,8,384,32,LTR,0,0"},
    {u"VnTradeBuy", u"profBtn0", u"8,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn1", u"42,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn2", u"76,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn3", u"110,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn4", u"144,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn5", u"178,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn6", u"212,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn7", u"246,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn8", u"280,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn9", u"314,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"profBtn10", u"348,44,32,32,LT,0,0"},
    {u"VnTradeBuy", u"ListItems", u"8,80,384,160,LTRB,0,0"},
    {u"VnTradeBuy", u"QuoteBackground", u"8,246,384,104,LRB,0,0"},
    {u"VnTradeBuy", u"ItemDetail", u"8,246,384,104,LRB,0,0"},
    {u"VnTradeBuy", u"TxtHelpQuote", u"16,260,368,40,LRB,0,0"},
    {u"VnTradeBuy", u"BtnRequestQuote", u"146,310,108,24,B,0,0"},
    {u"VnTradeBuy", u"TxtGoldLabel", u"8,356,90,20,LB,0,0"},
    {u"VnTradeBuy", u"GoldInv", u"100,356,160,20,LB,0,0"},
    {u"VnTradeBuy", u"BtnBuy", u"204,388,92,24,RB,0,0"},
    {u"VnTradeBuy", u"BtnExit", u"300,388,92,24,RB,0,0"},
    {u"VnTradeBuy-Item", u"DefSize", u"360,40"},
    {u"VnTradeBuy-Item", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnTradeBuy-Item", u"TxtName", u"42,4,150,32,LT,0,0"},
    {u"VnTradeBuy-Item", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnTradeBuy-Item", u"TxtGoldLabel", u"200,10,66,20,RT,0,0"},
    {u"VnTradeBuy-Item", u"TxtGoldUnknown", u"270,10,86,20,RT,0,0"},
    {u"VnTradeBuy-Item", u"Gold", u"270,10,86,20,RT,0,0"},
    {u"VnTradeBuy-Item-Detail", u"DefSize", u"384,104"},
    {u"VnTradeBuy-Item-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnTradeBuy-Item-Detail", u"TxtName", u"48,4,140,48,LT,0,0"},
    {u"VnTradeBuy-Item-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnTradeBuy-Item-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnTradeBuy-Item-Detail", u"Gold", u"290,6,90,20,RT,0,0"},
    {u"VnTradeSell", u"DefSize", u"400,420"},
    {u"VnTradeSell", u"TxtHelp", u"8,8,384,32,LTR,0,0"},
    {u"VnTradeSell", u"PlayerInventory", u"8,44,384,196,LTRB,0,0"},
    {u"VnTradeSell", u"QuoteBackground", u"8,246,384,104,LRB,0,0"},
    {u"VnTradeSell", u"ItemDetail", u"8,246,384,104,LRB,0,0"},
    {u"VnTradeSell", u"TxtHelpQuote", u"16,260,368,40,LRB,0,0"},
    {u"VnTradeSell", u"BtnRequestQuote", u"146,310,108,24,B,0,0"},
    {u"VnTradeSell", u"BtnSell", u"204,388,92,24,RB,0,0"},
    {u"VnTradeSell", u"BtnExit", u"300,388,92,24,RB,0,0"},
    {u"VnTradeSell-Item", u"DefSize", u"360,40"},
    {u"VnTradeSell-Item", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnTradeSell-Item", u"TxtName", u"42,4,150,32,LT,0,0"},
    {u"VnTradeSell-Item", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnTradeSell-Item", u"TxtQuantity", u"140,10,56,20,RT,0,0"},
    {u"VnTradeSell-Item", u"TxtGoldLabel", u"200,10,66,20,RT,0,0"},
    {u"VnTradeSell-Item", u"TxtGoldUnknown", u"270,10,86,20,RT,0,0"},
    {u"VnTradeSell-Item", u"Gold", u"270,10,86,20,RT,0,0"},
    {u"VnTradeSell-Item-NonStackable", u"DefSize", u"360,40"},
    {u"VnTradeSell-Item-NonStackable", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnTradeSell-Item-NonStackable", u"TxtName", u"42,4,150,32,LT,0,0"},
    {u"VnTradeSell-Item-NonStackable", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnTradeSell-Item-NonStackable", u"TxtGoldLabel", u"200,10,66,20,RT,0,0"},
    {u"VnTradeSell-Item-NonStackable", u"TxtGoldUnknown", u"270,10,86,20,RT,0,0"},
    {u"VnTradeSell-Item-NonStackable", u"Gold", u"270,10,86,20,RT,0,0"},
    {u"VnTradeSell-Item-Detail", u"DefSize", u"384,104"},
    {u"VnTradeSell-Item-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnTradeSell-Item-Detail", u"TxtName", u"48,4,140,48,LT,0,0"},
    {u"VnTradeSell-Item-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnTradeSell-Item-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnTradeSell-Item-Detail", u"Gold", u"290,6,90,20,RT,0,0"},
    // The guild tabard page, its pickers and the unlock item entries.
    {u"VnGuildTabard-Empty", u"DefSize", u"400,420"},
    {u"VnGuildTabard-Empty", u"TxtHelp", u"8,8,384,48,LTR,0,0"},
    {u"VnGuildTabard-Empty", u"BtnCancel", u"300,388,92,24,RB,0,0"},
    {u"VnGuildTabard-Full", u"DefSize", u"400,420"},
    {u"VnGuildTabard-Full", u"TxtHelp", u"8,8,384,32,LTR,0,0"},
    {u"VnGuildTabard-Full", u"Doll", u"8,44,150,240,LT,0,0"},
    {u"VnGuildTabard-Full", u"BtnZoom", u"136,48,21,21,LT,0,0"},
    {u"VnGuildTabard-Full", u"ColorPicker", u"166,44,226,150,LTR,0,0"},
    {u"VnGuildTabard-Full", u"PatternPicker", u"166,200,226,48,LTR,0,0"},
    {u"VnGuildTabard-Full", u"EmblemPicker", u"8,290,384,132,LRB,0,0"},
    {u"VnGuildTabard-Full", u"Gold", u"8,392,100,20,LB,0,0"},
    {u"VnGuildTabard-Full", u"BtnRandom", u"112,388,88,24,RB,0,0"},
    {u"VnGuildTabard-Full", u"BtnAccept", u"204,388,92,24,RB,0,0"},
    {u"VnGuildTabard-Full", u"BtnCancel", u"300,388,92,24,RB,0,0"},
    {u"VnGuildTabardColor", u"DefSize", u"226,150"},
    {u"VnGuildTabardColor", u"BtnEmblem", u"0,0,72,22,LT,0,0"},
    {u"VnGuildTabardColor", u"BtnBackground", u"76,0,72,22,LT,0,0"},
    {u"VnGuildTabardColor", u"BtnPattern", u"152,0,72,22,LT,0,0"},
    {u"VnGuildTabardColor", u"ColorPick", u"0,26,226,96,LTR,0,0"},
    {u"VnGuildTabardColor", u"Brightness", u"0,126,226,20,LRB,0,0"},
    {u"VnGuldTabardPattern", u"DefSize", u"226,48"},
    {u"VnGuldTabardPattern", u"TxtPattern", u"0,0,226,20,LTR,0,0"},
    {u"VnGuldTabardPattern", u"BtnLeftLarge", u"40,24,21,21,T,0,0"},
    {u"VnGuldTabardPattern", u"BtnLeft", u"66,24,21,21,T,0,0"},
    {u"VnGuldTabardPattern", u"BtnRight", u"139,24,21,21,T,0,0"},
    {u"VnGuldTabardPattern", u"BtnRightLarge", u"165,24,21,21,T,0,0"},
    {u"VnGuildTabardEmblem", u"DefSize", u"384,132"},
    {u"VnGuildTabardEmblem", u"Emblems", u"0,0,384,132,LTRB,0,0"},
    {u"VnUnlockItem-Item", u"DefSize", u"360,40"},
    {u"VnUnlockItem-Item", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnUnlockItem-Item", u"TxtName", u"42,4,150,32,LT,0,0"},
    {u"VnUnlockItem-Item", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnUnlockItem-Item-Detail", u"DefSize", u"384,104"},
    {u"VnUnlockItem-Item-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnUnlockItem-Item-Detail", u"TxtName", u"48,4,140,48,LT,0,0"},
    {u"VnUnlockItem-Item-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnUnlockItem-Item-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnUnlockItem-Item-Unlocked", u"DefSize", u"360,40"},
    {u"VnUnlockItem-Item-Unlocked", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnUnlockItem-Item-Unlocked", u"TxtName", u"42,4,150,32,LT,0,0"},
    {u"VnUnlockItem-Item-Unlocked", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnUnlockItem-Item-Unlocked", u"TxtTag", u"250,10,106,20,RT,0,0"},
    {u"VnUnlockItem-Item-Unlocked-Detail", u"DefSize", u"384,104"},
    {u"VnUnlockItem-Item-Unlocked-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnUnlockItem-Item-Unlocked-Detail", u"TxtName", u"48,4,140,48,LT,0,0"},
    {u"VnUnlockItem-Item-Unlocked-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnUnlockItem-Item-Unlocked-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnUnlockItem-Item-Unlocked-Detail", u"TxtTag", u"270,6,110,20,RT,0,0"},
    {u"VnCraft", u"DefSize", u"400,420"},
    {u"VnCraft", u"TxtHelp", u"8,8,384,32,LTR,0,0"},
    {u"VnCraft", u"ListItems", u"8,44,384,180,LTRB,0,0"},
    {u"VnCraft", u"Detail", u"8,230,384,120,LRB,0,0"},
    {u"VnCraft", u"TxtGold", u"8,356,90,20,LB,0,0"},
    {u"VnCraft", u"GoldInv", u"100,356,160,20,LB,0,0"},
    {u"VnCraft", u"BtnCraft", u"204,388,92,24,RB,0,0"},
    {u"VnCraft", u"BtnExit", u"300,388,92,24,RB,0,0"},
    {u"VnItem", u"DefSize", u"360,40"},
    {u"VnItem", u"ImgItem", u"4,4,32,32,LT,0,0"},
    {u"VnItem", u"TxtName", u"42,4,220,32,LTR,0,0"},
    {u"VnItem", u"Selection", u"0,0,360,40,LTRB,0,0"},
    {u"VnItem-Detail", u"DefSize", u"384,104"},
    {u"VnItem-Detail", u"ImgItem", u"4,4,39,48,LT,0,0"},
    {u"VnItem-Detail", u"TxtName", u"48,4,150,48,LTR,0,0"},
    {u"VnItem-Detail", u"Selection", u"0,0,384,104,LTRB,0,0"},
    {u"VnItem-Detail", u"TxtDesc", u"4,56,376,44,LTRB,0,0"},
    {u"VnQuantity", u"DefSize", u"86,32"},
    {u"VnQuantity", u"TxtLabel", u"0,0,86,12,LTR,0,0"},
    {u"VnQuantity", u"Edit", u"0,12,70,20,LTR,0,0"},
    {u"VnQuantity", u"Spinner", u"70,12,16,20,RT,0,0"},
    {u"VnPlayerInventory", u"DefSize", u"384,200"},
    {u"VnPlayerInventory", u"BagSelect", u"0,0,192,32,LT,0,0"},
    {u"VnPlayerInventory", u"ListItems", u"0,36,384,140,LTRB,0,0"},
    {u"VnPlayerInventory", u"TxtGold", u"0,180,90,20,LB,0,0"},
    {u"VnPlayerInventory", u"GoldInv", u"92,180,160,20,LB,0,0"},
    {u"Store-PhonePay", u"PhonePayment", u"262,140,500,420,T,0,0"},
    // The party windows: an invitation row with its member count and without one.
    {u"PartyEntry", u"DefSize", u"200,24"},
    {u"PartyEntry", u"Selection", u"0,0,200,24,LTRB,0,0"},
    {u"PartyEntry", u"NameProf", u"0,0,160,24,LTRB,0,0"},
    {u"PartyEntry", u"TxtCount", u"164,0,36,24,TRB,0,0"},
    {u"PartyEntry-NoCount", u"DefSize", u"200,24"},
    {u"PartyEntry-NoCount", u"Selection", u"0,0,200,24,LTRB,0,0"},
    {u"PartyEntry-NoCount", u"NameProf", u"0,0,200,24,LTRB,0,0"},
    // The redirect dialog: its text over the leader's button.
    {u"PtRedirect", u"DefSize", u"300,80"},
    {u"PtRedirect", u"TxtRedirect", u"8,8,284,36,LTR,0,0"},
    {u"PtRedirect", u"BtnRedirect", u"100,48,100,24,B,0,0"},
    // The guild window: its navigation, pages, rows and boxes.
    {u"GuildNav", u"DefSize", u"400,420"},
    {u"GuildNav", u"TxtGuild", u"8,4,300,20,LTR,0,0"},
    {u"GuildNav", u"BtnTravel", u"300,4,92,20,TR,0,0"},
    {u"GuildNav", u"TxtStatus", u"8,26,384,18,LTR,0,0"},
    {u"GuildNav", u"Pages", u"0,48,400,372,LTRB,0,0"},
    {u"GuildRoster", u"DefSize", u"400,340"},
    {u"GuildRoster", u"Members", u"0,0,300,340,LTRB,0,0"},
    {u"GuildRoster", u"Tabard", u"304,0,96,128,TR,0,0"},
    {u"GuildStatus", u"DefSize", u"400,340"},
    {u"GuildStatus", u"MOTD", u"0,0,400,160,LTR,0,0"},
    {u"GuildStatus", u"History", u"0,164,400,176,LTRB,0,0"},
    {u"GuildMotd", u"DefSize", u"400,160"},
    {u"GuildMotd", u"TxtTitle", u"8,4,384,18,LTR,0,0"},
    {u"GuildMotd", u"EditMessage", u"8,24,384,88,LTRB,0,0"},
    {u"GuildMotd", u"TxtAuthor", u"8,114,384,16,LRB,0,0"},
    {u"GuildMotd", u"BtnEdit", u"8,134,92,22,LB,0,0"},
    {u"GuildMotd", u"BtnSubmit", u"204,134,92,22,RB,0,0"},
    {u"GuildMotd", u"BtnCancel", u"300,134,92,22,RB,0,0"},
    {u"GuildHistory", u"DefSize", u"400,176"},
    {u"GuildHistory", u"TxtTitle", u"8,4,384,18,LTR,0,0"},
    {u"GuildHistory", u"ListEvents", u"8,24,384,148,LTRB,0,0"},
    {u"GuildAlliance", u"DefSize", u"400,340"},
    {u"GuildAllianceMember", u"DefSize", u"300,52"},
    {u"GuildAllianceMember", u"Selection", u"0,0,300,52,LTRB,0,0"},
    {u"GuildAllianceMember", u"Tabard", u"2,2,32,48,LT,0,0"},
    {u"GuildAllianceMember", u"TxtTitle", u"40,2,256,18,LTR,0,0"},
    {u"GuildAllianceMember", u"TxtFaction", u"40,20,256,14,LTR,0,0"},
    {u"GuildAllianceMember", u"TxtJoinDate", u"40,34,256,14,LTR,0,0"},
    {u"GuildAlliance-IncomingInvites", u"DefSize", u"400,340"},
    {u"GuildAlliance-IncomingInvites", u"InviteList", u"0,220,400,120,LRB,0,0"},
    {u"GuildInvitation", u"DefSize", u"360,52"},
    {u"GuildInvitation", u"Select", u"0,0,360,52,LTRB,0,0"},
    {u"GuildInvitation", u"TxtGuild", u"4,2,352,18,LTR,0,0"},
    {u"GuildInvitation", u"TxtInviter", u"4,20,352,14,LTR,0,0"},
    {u"GuildInvitation", u"TxtTime", u"4,34,352,14,LTR,0,0"},
    {u"GuildInvitationList", u"DefSize", u"400,160"},
    {u"GuildInvitationList", u"TxtHeader", u"8,4,384,18,LTR,0,0"},
    {u"GuildInvitationList", u"ListInvites", u"8,24,384,132,LTRB,0,0"},
    {u"GuildInvitationList-Accept", u"DefSize", u"400,160"},
    {u"GuildInvitationList-Accept", u"TxtHeader", u"8,4,384,18,LTR,0,0"},
    {u"GuildInvitationList-Accept", u"ListInvites", u"8,24,384,106,LTRB,0,0"},
    {u"GuildInvitationList-Accept", u"BtnAccept", u"300,134,92,22,RB,0,0"},
    {u"GuildInvitationList-AcceptDecline", u"DefSize", u"400,160"},
    {u"GuildInvitationList-AcceptDecline", u"TxtHeader", u"8,4,384,18,LTR,0,0"},
    {u"GuildInvitationList-AcceptDecline", u"ListInvites", u"8,24,384,106,LTRB,0,0"},
    {u"GuildInvitationList-AcceptDecline", u"BtnAccept", u"204,134,92,22,RB,0,0"},
    {u"GuildInvitationList-AcceptDecline", u"BtnDecline", u"300,134,92,22,RB,0,0"},
    {u"GuildInviteEdit", u"DefSize", u"280,22"},
    {u"GuildInviteEdit", u"EditInvite", u"0,0,160,22,LTR,0,0"},
    {u"GuildInviteEdit", u"Gold", u"164,0,64,22,TR,0,0"},
    {u"GuildInviteEdit", u"BtnInvite", u"232,0,48,22,TR,0,0"},
    {u"GuildInviteEdit-NoGold", u"DefSize", u"280,22"},
    {u"GuildInviteEdit-NoGold", u"EditInvite", u"0,0,228,22,LTR,0,0"},
    {u"GuildInviteEdit-NoGold", u"BtnInvite", u"232,0,48,22,TR,0,0"},
    {u"GuildInviteIncoming-Guilded", u"DefSize", u"400,340"},
    {u"GuildInviteIncoming-Guilded", u"InviteGuest", u"0,0,400,340,LTRB,0,0"},
    {u"GuildInviteIncoming-Unguilded", u"DefSize", u"400,420"},
    {u"GuildInviteIncoming-Unguilded", u"TxtCreateTitle", u"8,4,384,20,LTR,0,0"},
    {u"GuildInviteIncoming-Unguilded", u"TxtCreate", u"8,26,384,36,LTR,0,0"},
    {u"GuildInviteIncoming-Unguilded", u"InviteMember", u"0,66,400,176,LTR,0,0"},
    {u"GuildInviteIncoming-Unguilded", u"InviteGuest", u"0,244,400,176,LTRB,0,0"},
    // The quest log's entry row.
    {u"GmQuestLog-Entry", u"DefSize", u"300,20"},
    {u"GmQuestLog-Entry", u"Selection", u"0,0,300,20,LTRB,0,0"},
    {u"GmQuestLog-Entry", u"TxtName", u"4,0,292,20,LTRB,0,0"},
    // The mercenary roster.
    {u"GmView-MercenaryRoster", u"DefSize", u"600,500"},
    {u"GmView-MercenaryRoster", u"RosterPicker", u"8,8,584,100,LTR,0,0"},
    {u"GmView-MercenaryRoster", u"Preview", u"8,112,300,340,LTB,0,0"},
    {u"GmView-MercenaryRoster", u"InfoText", u"316,112,276,60,LTR,0,0"},
    {u"GmView-MercenaryRoster", u"SpinnerChatter", u"316,180,200,24,LT,0,0"},
    {u"GmView-MercenaryRoster", u"CostText", u"316,208,276,24,LTR,0,0"},
    {u"GmView-MercenaryRoster", u"Random", u"316,240,160,24,LT,0,0"},
    {u"GmView-MercenaryRoster", u"Apply", u"380,466,100,24,RB,0,0"},
    {u"GmView-MercenaryRoster", u"Cancel", u"488,466,100,24,RB,0,0"},
    // The friends window's status area.
    {u"FriendsListStatus", u"DefSize", u"360,48"},
    {u"FriendsListStatus", u"CharName", u"4,2,352,20,LTR,0,0"},
    {u"FriendsListStatus", u"StatusLabel", u"4,24,80,20,LT,0,0"},
    {u"FriendsListStatus", u"StatusList", u"88,24,160,20,LT,0,0"},
    // The skill placement dialog: a skill not owned yet, and one the character has.
    {u"GmSkillPlace-NotOwned", u"DefSize", u"400,420"},
    {u"GmSkillPlace-NotOwned", u"TxtTitle", u"8,4,384,20,LTR,0,0"},
    {u"GmSkillPlace-NotOwned", u"TxtLearned", u"8,26,384,20,LTR,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillInfo", u"8,50,384,180,LTR,0,0"},
    {u"GmSkillPlace-NotOwned", u"TxtNoRoom", u"8,236,384,20,LTR,0,0"},
    {u"GmSkillPlace-NotOwned", u"IconBorder", u"8,316,384,52,LTR,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon1", u"20,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon2", u"66,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon3", u"112,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon4", u"158,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon5", u"204,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon6", u"250,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon7", u"296,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"SkillIcon8", u"342,322,40,40,LT,0,0"},
    {u"GmSkillPlace-NotOwned", u"BtnEquip", u"196,388,96,24,RB,0,0"},
    {u"GmSkillPlace-NotOwned", u"BtnCancel", u"296,388,96,24,RB,0,0"},
    {u"GmSkillPlace", u"DefSize", u"400,420"},
    {u"GmSkillPlace", u"TxtTitle", u"8,4,384,20,LTR,0,0"},
    {u"GmSkillPlace", u"TxtLearned", u"8,26,384,20,LTR,0,0"},
    {u"GmSkillPlace", u"SkillInfo", u"8,50,384,180,LTR,0,0"},
    {u"GmSkillPlace", u"TxtNoRoom", u"8,236,384,20,LTR,0,0"},
    {u"GmSkillPlace", u"TxtLater", u"8,258,384,20,LTR,0,0"},
    {u"GmSkillPlace", u"IconBorder", u"8,316,384,52,LTR,0,0"},
    {u"GmSkillPlace", u"SkillIcon1", u"20,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"SkillIcon2", u"66,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"SkillIcon3", u"112,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"SkillIcon4", u"158,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"SkillIcon5", u"204,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"SkillIcon6", u"250,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"SkillIcon7", u"296,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"SkillIcon8", u"342,322,40,40,LT,0,0"},
    {u"GmSkillPlace", u"BtnEquip", u"196,388,96,24,RB,0,0"},
    {u"GmSkillPlace", u"BtnCancel", u"296,388,96,24,RB,0,0"},
    // The chapter advertisement panel: caption, Ok and the link over the chapter's picture.
    {u"CharCreate-AdBrisvane", u"DefSize", u"400,60"},
    {u"CharCreate-AdBrisvane", u"ComingSoon", u"0,0,400,24,LTR,0,0"},
    {u"CharCreate-AdBrisvane", u"Ok", u"300,32,100,24,RB,0,0"},
    {u"CharCreate-AdBrisvane", u"Url", u"0,32,290,24,LB,0,0"},
    // The observer list: a game's row, with an event line or without, and the selected game's card.
    {u"ObGameEntry", u"DefSize", u"300,28"},
    {u"ObGameEntry", u"Icon", u"2,2,24,24,LT,0,0"},
    {u"ObGameEntry", u"TxtTitle", u"30,2,266,24,LTR,0,0"},
    {u"ObGameEntry", u"Select", u"0,0,300,28,LTRB,0,0"},
    {u"ObGameEntry-SpecialEvent", u"DefSize", u"300,44"},
    {u"ObGameEntry-SpecialEvent", u"Icon", u"2,10,24,24,LT,0,0"},
    {u"ObGameEntry-SpecialEvent", u"TxtEvent", u"30,2,266,18,LTR,0,0"},
    {u"ObGameEntry-SpecialEvent", u"TxtTitle", u"30,22,266,20,LTR,0,0"},
    {u"ObGameEntry-SpecialEvent", u"Select", u"0,0,300,44,LTRB,0,0"},
    {u"ObGameCard", u"DefSize", u"300,120"},
    {u"ObGameCard", u"TabardTeam1", u"4,4,32,64,LT,0,0"},
    {u"ObGameCard", u"TxtTeam1", u"40,4,100,32,LT,0,0"},
    {u"ObGameCard", u"TxtVersus", u"130,20,40,20,T,0,0"},
    {u"ObGameCard", u"TxtTeam2", u"160,4,100,32,RT,0,0"},
    {u"ObGameCard", u"TabardTeam2", u"264,4,32,64,RT,0,0"},
    {u"ObGameCard", u"ImgMission", u"4,72,44,44,LB,0,0"},
    {u"ObGameCard", u"TxtMission", u"52,72,244,20,LRB,0,0"},
    {u"ObGameCard", u"TxtTime", u"52,96,244,20,LRB,0,0"},
    // The attribute list's row: decrease, increase, level and name in one row.
    {u"Attributes-ListItem", u"DefSize", u"300,32"},
    {u"Attributes-ListItem", u"BtnDec", u"0,0,32,32,LT,0,0"},
    {u"Attributes-ListItem", u"BtnInc", u"32,0,32,32,LT,0,0"},
    {u"Attributes-ListItem", u"Level", u"68,4,36,24,LT,0,0"},
    {u"Attributes-ListItem", u"Name", u"110,4,190,24,LTR,0,0"},
    // The dye window: four dye slots, the preview and its warning line, Apply and Cancel.
    {u"GmView-Dye", u"DefSize", u"400,560"},
    {u"GmView-Dye", u"Dye1", u"8,8,52,64,LT,0,0"},
    {u"GmView-Dye", u"Dye2", u"64,8,52,64,LT,0,0"},
    {u"GmView-Dye", u"Dye3", u"120,8,52,64,LT,0,0"},
    {u"GmView-Dye", u"Dye4", u"176,8,52,64,LT,0,0"},
    {u"GmView-Dye", u"Preview", u"8,80,384,420,LTRB,0,0"},
    {u"GmView-Dye", u"MixWarning", u"8,504,384,20,LRB,0,0"},
    {u"GmView-Dye", u"Apply", u"184,530,100,24,RB,0,0"},
    {u"GmView-Dye", u"Cancel", u"292,530,100,24,RB,0,0"},
    // The stylist's hair style window: four pickers and the size slider left, the preview right.
    {u"GmView-Hair", u"DefSize", u"700,600"},
    {u"GmView-Hair", u"StyleLabel", u"8,8,380,18,LT,0,0"},
    {u"GmView-Hair", u"HairStylePicker", u"8,28,380,92,LT,0,0"},
    {u"GmView-Hair", u"ColorLabel", u"8,124,380,18,LT,0,0"},
    {u"GmView-Hair", u"HairColorPicker", u"8,144,380,92,LT,0,0"},
    {u"GmView-Hair", u"FaceLabel", u"8,240,380,18,LT,0,0"},
    {u"GmView-Hair", u"FacePicker", u"8,260,380,92,LT,0,0"},
    {u"GmView-Hair", u"SkinColorLabel", u"8,356,380,18,LT,0,0"},
    {u"GmView-Hair", u"SkinColorPicker", u"8,376,380,92,LT,0,0"},
    {u"GmView-Hair", u"ScaleLabel", u"8,472,120,18,LT,0,0"},
    {u"GmView-Hair", u"SizeSlider", u"132,472,256,18,LT,0,0"},
    {u"GmView-Hair", u"CheckboxGender", u"8,496,190,20,LT,0,0"},
    {u"GmView-Hair", u"CheckboxHelm", u"200,496,188,20,LT,0,0"},
    {u"GmView-Hair", u"Preview", u"396,8,296,460,RT,0,0"},
    {u"GmView-Hair", u"InfoText", u"396,472,296,40,RT,0,0"},
    {u"GmView-Hair", u"CostText", u"8,520,480,40,LB,0,0"},
    {u"GmView-Hair", u"Random", u"8,568,100,24,LB,0,0"},
    {u"GmView-Hair", u"Apply", u"484,568,100,24,RB,0,0"},
    {u"GmView-Hair", u"Cancel", u"592,568,100,24,RB,0,0"},
    {u"GmView-StylistOptions", u"DefSize", u"380,92"},
    {u"GmView-StylistOptions", u"Icons", u"0,0,380,92,LTRB,0,0"},
    {u"ScoreChart", u"DefSize", u"400,380"},
    {u"ScoreChart", u"ScoreDroplist", u"8,8,200,22,LT,0,0"},
    {u"ScoreChart", u"History", u"8,38,384,310,LTRB,0,0"},
    {u"ScoreChart", u"Scrollbar", u"8,356,384,16,LRB,0,0"},
};

// Our own short English for the texts the first screens show (the error dialogs have theirs).
const std::map<uint32_t, const char16_t*>& EnglishTexts() {
    // Built on the first call and kept for the life of the program. The map keeps its keys in
    // order, which Overlay needs to find the ids of one string file by lower_bound. When an id is
    // listed twice the first entry stays and the later one is dropped without a warning, so look
    // for the id before adding a line. Values are literals with placeholders such as %str1% and
    // %num1%, stored as they stand.
    static const std::map<uint32_t, const char16_t*> s_texts = {
        {8, u"%str1%"},
        // The loading screen's progress.
        {680, u"Connecting..."},
        {681, u"%num1% KB received (%num2% KB/s)"},
        {682, u"%num1%.%num2% MB received (%num3% KB/s)"},
        {683, u"Preparing files..."},
        {684, u"Ready"},
        {685, u"No file server answers."},
        {686, u"%num1% files left"},
        {17, u"Please contact support."},
        {23, u"OK"},
        // Game view input.
        {806, u"Split stack"},
        {807, u"How many do you want to drop?"},
        {808, u"How much gold do you want to drop?"},
        {809, u"Drop gold"},
        {1111, u"You are trading. Drop %str1% anyway?"},
        {1112, u"You traded just now. Drop %str1% anyway?"},
        {2243, u"Click the ground to walk there, or use the movement keys."},
        // The chat window and its log.
        {714, u"This territory does not allow some of these characters."},
        {715, u"Some of these characters cannot be sent."},
        {716, u"Emotes"},
        {717, u"Guild"},
        {718, u"All"},
        {719, u"Observers"},
        {720, u"Team"},
        {721, u"Trade"},
        {722, u"All"},
        {723, u"Guild"},
        {724, u"Observers"},
        {725, u"Team"},
        {726, u"Trade"},
        {727, u"Whisper"},
        {728, u"Press Enter to chat."},
        {729, u"Message"},
        {730, u"Name"},
        {1644, u"%str1% (observing): %str2%"},
        {2067, u"%str1% (%str2%)"},
        {16194, u"Alliance"},
        {27504, u"Alliance"},
        {36304, u"%str1% (team): %str2%"},
        {57736, u"Mail: "},
        {63457, u"That text does not fit into the chat line."},
        {75647, u"Equipment template "},
        {75648, u"Skill template "},
        {100270, u"<c color=%str1%>%str2%</c>"},
        // The character statistic control.
        {768, u"Skill points"},
        {769, u"Points to spend on skills."},
        {772, u"Experience"},
        {773, u"%num1% more experience reaches the next level at %num2%."},
        // The stack-split window.
        {962, u"Max (%num1%)"},
        // The login screen and its controls.
        {1, u" "},
        {12, u"Support"},
        {13, u"Help"},
        {42, u"Caps Lock is on."},
        {171, u"Account (e-mail)"},
        {172, u"Password"},
        {173, u"Log In"},
        {174, u"Create account"},
        {175, u"Remember account"},
        {177, u"Forgot password?"},
        {292, u"Licence agreement"},
        {311, u"Change e-mail"},
        {315, u"Your e-mail changed from %str1% to %str2%. Please log in again."},
        {333, u"E-mail not validated"},
        {338, u"A validation mail was sent to %str1%."},
        {342, u"Please wait..."},
        {1130, u"%str1%:%str2%"},
        {1276, u"\"%str1%\" is not an e-mail address."},
        {1345, u"Options"},
        // Floating dialogs: the titles of the playing screen's dialogs and the start menu's
        // confirmation box.
        {706, u"Attributes"},
        {795, u"Account storage"},
        {802, u"Extra bag"},
        {823, u"Announcement"},
        {827, u"Observe a game"},
        {830, u"Stop observing and return to your own game?"},
        {836, u"Select a mission"},
        {843, u"All bags"},
        {860, u"Capture a skill"},
        {1116, u"Quest log"},
        {1151, u"Score chart"},
        {1161, u"Equipment sets"},
        {1343, u"Friends"},
        {1344, u"Guild"},
        {38526, u"Salvage"},
        {39909, u"Upgrade"},
        {50515, u"PvP equipment"},
        {50525, u"Equipment template"},
        {50526, u"Skill template"},
        {50530, u"Save an equipment template"},
        {50531, u"Save a skill template"},
        {52266, u"Party search"},
        {54203, u"Templates"},
        {56399, u"Dye"},
        {69097, u"Help guide"},
        {84433, u"Hair style"},
        {88052, u"Minions"},
        {93655, u"Mercenaries"},
        // The options dialog and its general page.
        {1346, u"Build %num1% (%str1%)"},
        {38697, u"General"},
        {38698, u"Window layout"},
        {38699, u"Key bindings"},
        {38700, u"Graphics"},
        {38701, u"Sound"},
        {38702, u"General options"},
        {73953, u"Show rating notices"},
        {1377, u"Language"},
        {56290, u"Spoken language"},
        {56291, u"Same as text"},
        {1378, u"Chat filter"},
        {78873, u"Clock"},
        {78874, u"Local time"},
        {78875, u"Server time"},
        {78876, u"Local and server time"},
        {1393, u"Walk with the mouse"},
        {1394, u"Invert the mouse vertically"},
        {1415, u"Double tap to run"},
        {78871, u"Lock the compass"},
        {1392, u"Act with the mouse"},
        {73529, u"Target automatically in combat"},
        {73530, u"Target automatically out of combat"},
        {1405, u"Highlight the target"},
        {55111, u"Escape does not close windows"},
        {55110, u"No tips on skill hot keys"},
        {76863, u"Concise skill descriptions"},
        {100269, u"Ignore whispers from strangers"},
        {100271, u"Time stamps in chat"},
        {100286, u"Collapse bags"},
        {100287, u"Show item rarity"},
        {1476, u"Names over other characters"},
        {1478, u"Names over targets"},
        {78225, u"Fade target tags with distance"},
        {55297, u"No tips on skill effects"},
        {56289, u"Skill names over characters"},
        {31686, u"Floating text size"},
        {100272, u"Field of view"},
        {100273, u"Camera rotation speed"},
        {2573, u"%str1% (simplified)"},
        {71289, u"%str1% - %str2%"},
        {1382, u"%str1% cannot be chosen in your region."},
        {40930, u"%str1% cannot be chosen while the store is open."},
        // The graphics page and its advanced panel.
        {1349, u"Graphics options"},
        {1350, u"Display"},
        {1351, u"Window"},
        {78864, u"Full-screen window"},
        {100267, u"Borderless window"},
        {1352, u"%str1% full screen"},
        {1353, u"Refresh rate"},
        {1354, u"%num1% Hz"},
        {1355, u"Default rate"},
        {1356, u"The display could not take this mode. The previous one is back."},
        {1357, u"Quality"},
        {1358, u"Faster"},
        {1359, u"Better"},
        {1360, u"Off"},
        {1361, u"2x"},
        {1362, u"4x"},
        {1363, u"8x"},
        {100268, u"16x"},
        {1364, u"Anti-aliasing"},
        {1395, u"Interface size"},
        {1396, u"Normal"},
        {1397, u"Small"},
        {1398, u"Large"},
        {1399, u"Larger"},
        {1373, u"Keep this display mode?"},
        {1374, u"Keep"},
        {30, u"Revert"},
        {1366, u"Advanced"},
        {1367, u"Detect"},
        {1368, u"Gamma"},
        {1369, u"Vertical sync"},
        {1365, u"Post-processing"},
        {73189, u"Force texture filtering"},
        {94122, u"Full resolution for players"},
        {78869, u"No level of detail"},
        {1370, u"Interface: %str1%"},
        {1372, u"Direct3D 9"},
        {1388, u"Terrain"},
        {1389, u"Low"},
        {1390, u"Medium"},
        {1391, u"High"},
        {1383, u"Reflections"},
        {1384, u"None"},
        {1385, u"Terrain only"},
        {1386, u"Terrain and sky"},
        {1387, u"All"},
        {1406, u"Textures"},
        {1407, u"Low"},
        {1408, u"Medium"},
        {1409, u"High"},
        {1400, u"Shadows"},
        {1401, u"None"},
        {1402, u"Low"},
        {1403, u"Medium"},
        {1404, u"High"},
        {100274, u"Highest"},
        {44168, u"Shaders"},
        {44169, u"Low"},
        {44170, u"Medium"},
        {44171, u"High"},
        {78865, u"Frame rate limit"},
        {78866, u"30 frames per second"},
        {78867, u"60 frames per second"},
        {78868, u"Display rate"},
        // The sound page.
        {1410, u"Sound options"},
        {78870, u"Master volume"},
        {1413, u"Music"},
        {1411, u"Background"},
        {1412, u"Effects"},
        {38705, u"Dialogue"},
        {38706, u"Interface"},
        {50543, u"Mute without focus"},
        {1414, u"Sound quality"},
        {50541, u"Lower"},
        {50542, u"Higher"},
        {38707, u"Hardware 3-D sound"},
        {38708, u"Environmental audio"},
        {83476, u"Optimise for stereo"},
        {22, u"Reset"},
        {83470, u"Device: %str1%"},
        {83471, u"None"},
        {83472, u"Software"},
        {83473, u"Hardware"},
        {83474, u"Speakers"},
        {83475, u"Headphones"},
        {481, u"Music service playing"},
        {482, u"Music service paused"},
        {483, u"Music service stopped"},
        // The key bindings and window layout pages.
        {38703, u"Key bindings"},
        {167, u"Action"},
        {168, u"Key"},
        {169, u"Bound keys"},
        {164, u"Now: %str1%"},
        {165, u"Unbound"},
        {20, u"Assign"},
        {21, u"Remove"},
        {41930, u"Defaults"},
        {41982, u"Undo changes"},
        {38704, u"Window layout"},
        {758, u"Shown"},
        {760, u"Window"},
        // The key bindings page: the keys' names, the actions' names and descriptions.
        {1521, u"Alt"},
        {1522, u"Ctrl"},
        {1523, u"Shift"},
        {1526, u"Caps Lock"},
        {1530, u"Esc"},
        {1532, u"Num Lock"},
        {1539, u"Backspace"},
        {1540, u"Delete"},
        {1541, u"Enter"},
        {1542, u"Space"},
        {1543, u"Tab"},
        {1544, u"End"},
        {1545, u"Home"},
        {1546, u"Insert"},
        {1547, u"Page Down"},
        {1548, u"Page Up"},
        {1549, u"Down"},
        {1550, u"Left"},
        {1551, u"Right"},
        {1552, u"Up"},
        {1553, u"F%num1%"},
        {1554, u"A"},
        {1555, u"B"},
        {1556, u"C"},
        {1557, u"D"},
        {1558, u"E"},
        {1559, u"F"},
        {1560, u"G"},
        {1561, u"H"},
        {1562, u"I"},
        {1563, u"J"},
        {1564, u"K"},
        {1565, u"L"},
        {1566, u"M"},
        {1567, u"N"},
        {1568, u"O"},
        {1569, u"P"},
        {1570, u"Q"},
        {1571, u"R"},
        {1572, u"S"},
        {1573, u"T"},
        {1574, u"U"},
        {1575, u"V"},
        {1576, u"W"},
        {1577, u"X"},
        {1578, u"Y"},
        {1579, u"Z"},
        {1524, u"'"},
        {1525, u"\\"},
        {1527, u","},
        {1528, u"-"},
        {1529, u"="},
        {1531, u"["},
        {1533, u"."},
        {1534, u"]"},
        {1535, u";"},
        {1536, u"/"},
        {1537, u"Pause"},
        {1538, u"`"},
        {1580, u"Num +"},
        {1581, u"Num ."},
        {1582, u"Num /"},
        {1583, u"Num *"},
        {1584, u"Num %num1%"},
        {1585, u"Num Enter"},
        {1586, u"Num -"},
        {1587, u"Mouse %num1%"},
        {1588, u"Hangul"},
        {1589, u"Hanja"},
        {1590, u"Right Alt"},
        {1591, u"Right Ctrl"},
        {1417, u"Interact"},
        {1418, u"Attacks or talks to your target, or picks up the item."},
        {1421, u"Weapon set %num1%"},
        {1422, u"Readies weapon set %num1%."},
        {1435, u"Close windows"},
        {1436, u"Closes every open window."},
        {1437, u"Next weapon set"},
        {1438, u"Readies the next weapon set."},
        {1439, u"Log out"},
        {1440, u"Asks whether to log out or go back to the character selection."},
        {1441, u"Chat"},
        {1442, u"Starts typing a chat message."},
        {1475, u"Show allies' names"},
        {1449, u"Attributes"},
        {1450, u"Opens your character's attributes."},
        {1451, u"Inventory"},
        {1452, u"Opens your bags."},
        {1453, u"World map"},
        {1454, u"Opens the map of the world."},
        {1459, u"Options"},
        {1460, u"Opens or closes the options."},
        {1463, u"Quest log"},
        {1464, u"Opens the quest log."},
        {50552, u"Skills"},
        {50553, u"Opens the skills and attributes window."},
        {1471, u"Look behind"},
        {1472, u"Looks behind your character while held."},
        {1479, u"Strafe left"},
        {1480, u"Steps to the left without turning."},
        {1481, u"Strafe right"},
        {1482, u"Steps to the right without turning."},
        {1483, u"Nearest foe"},
        {1484, u"Targets the nearest foe."},
        {1477, u"Show foes' names"},
        {1493, u"Next foe"},
        {1494, u"Targets the next foe."},
        {1495, u"Party member %num1%"},
        {1496, u"Targets member %num1% of your party."},
        {1497, u"Previous foe"},
        {1498, u"Targets the previous foe."},
        {1499, u"Called target"},
        {1500, u"Targets the foe your party called."},
        {1501, u"Target yourself"},
        {1502, u"Targets your own character."},
        {1505, u"Chat window"},
        {1506, u"Shows or hides the chat window."},
        {1509, u"Turn left"},
        {1510, u"Turns your character to the left."},
        {1511, u"Turn right"},
        {1512, u"Turns your character to the right."},
        {1513, u"Skill %num1%"},
        {1514, u"Uses skill %num1% of the skill bar."},
        {1515, u"Move backward"},
        {1516, u"Walks your character backward."},
        {1519, u"Move forward"},
        {1520, u"Moves your character forward."},
        {1473, u"Reply"},
        {1474, u"Replies to the last whisper."},
        {1419, u"Cancel"},
        {1420, u"Cancels the current action or closes the top window."},
        {1431, u"Free look"},
        {1432, u"Lets you look around freely while held."},
        {1517, u"Turn around"},
        {1518, u"Turns your character around."},
        {1425, u"First bag"},
        {1426, u"Opens your first bag."},
        {1427, u"Second bag"},
        {1428, u"Opens your second bag."},
        {1429, u"Equipment set %num1%"},
        {1430, u"Puts on equipment set %num1%."},
        {1455, u"Mission map"},
        {1456, u"Opens the map of the mission."},
        {1423, u"Auto-run"},
        {1424, u"Runs forward until you move or stop."},
        {1503, u"All bags"},
        {1504, u"Opens all your bags at once."},
        {1445, u"Friends"},
        {1446, u"Opens the friend list."},
        {1447, u"Guild"},
        {1448, u"Opens the guild window."},
        {1507, u"Input language"},
        {1508, u"Switches the language you type in."},
        {1485, u"Nearest item"},
        {1486, u"Targets the nearest item."},
        {1465, u"Score chart"},
        {1466, u"Opens the score chart."},
        {1469, u"Reply"},
        {1470, u"Replies to the last whisper."},
        {1461, u"Party"},
        {1462, u"Opens the party window."},
        {1433, u"Chat command"},
        {1434, u"Starts typing a chat command."},
        {1443, u"Emotes"},
        {1444, u"Opens the list of emotes."},
        {1457, u"Observe"},
        {1458, u"Opens the games you can watch."},
        {1487, u"Nearest ally"},
        {1488, u"Targets the nearest ally."},
        {1489, u"Next ally"},
        {1490, u"Targets the next ally."},
        {1491, u"Previous ally"},
        {1492, u"Targets the previous ally."},
        {31096, u"Mini map"},
        {31424, u"Shows or hides the mini map."},
        {31425, u"Zoom in"},
        {31426, u"Brings the camera closer."},
        {36702, u"Zoom out"},
        {36703, u"Moves the camera farther away."},
        {36634, u"Drop bundle"},
        {36635, u"Drops the bundle you carry."},
        {36636, u"Zoom in"},
        {36637, u"Brings the camera closer."},
        {36638, u"Zoom out"},
        {36639, u"Moves the camera farther away."},
        {31094, u"Show item names"},
        {31095, u"Shows the names of items on the ground while held."},
        {50556, u"Equipment templates"},
        {50557, u"Opens your equipment templates."},
        {50558, u"Skill templates"},
        {50559, u"Opens your skill templates."},
        {50560, u"Template manager"},
        {50561, u"Opens the template manager."},
        {50562, u"Save equipment template"},
        {50563, u"Saves your equipment as a template."},
        {50564, u"Save skill template"},
        {50565, u"Saves your skill bar as a template."},
        {50544, u"Command henchmen"},
        {50545, u"Opens the henchmen's commands."},
        {50546, u"Command hero 1"},
        {50547, u"Opens the commands of hero 1."},
        {50548, u"Command hero 2"},
        {50549, u"Opens the commands of hero 2."},
        {50550, u"Command hero 3"},
        {50551, u"Opens the commands of hero 3."},
        {50554, u"PvP equipment"},
        {50555, u"Opens the PvP equipment window."},
        {52274, u"Cancel party orders"},
        {52275, u"Cancels the orders given to your party."},
        {56225, u"Commander panel 1"},
        {56226, u"Shows the commander panel of slot 1."},
        {56227, u"Commander panel 2"},
        {56228, u"Shows the commander panel of slot 2."},
        {56229, u"Commander panel 3"},
        {56230, u"Shows the commander panel of slot 3."},
        {58777, u"Your pet"},
        {58778, u"Opens your pet's commands."},
        {61669, u"Pet of hero 1"},
        {61670, u"Opens the commands of hero 1's pet."},
        {61671, u"Pet of hero 2"},
        {61672, u"Opens the commands of hero 2's pet."},
        {61673, u"Pet of hero 3"},
        {61674, u"Opens the commands of hero 3's pet."},
        {59881, u"Clear target"},
        {59882, u"Clears your target."},
        {69100, u"Help guide"},
        {69101, u"Opens the help guide."},
        {80955, u"Hero %num2% skill %num1%"},
        {80956, u"Hero %num2% uses skill %num1%."},
        {88055, u"Minions"},
        {88056, u"Opens the minion window."},
        {93721, u"Mercenaries attack"},
        {93722, u"Sends your mercenaries against your target."},
        {93723, u"Mercenaries guard"},
        {93724, u"Tells your mercenaries to guard you."},
        {93725, u"Mercenaries hold"},
        {93726, u"Tells your mercenaries to hold their ground."},
        {93727, u"Mercenaries follow"},
        {93728, u"Tells your mercenaries to follow you."},
        {100288, u"Command hero 4"},
        {100289, u"Opens the commands of hero 4."},
        {100290, u"Command hero 5"},
        {100291, u"Opens the commands of hero 5."},
        {100292, u"Command hero 6"},
        {100293, u"Opens the commands of hero 6."},
        {100294, u"Command hero 7"},
        {100295, u"Opens the commands of hero 7."},
        {93713, u"Commander panel 4"},
        {93714, u"Shows the commander panel of slot 4."},
        {93715, u"Commander panel 5"},
        {93716, u"Shows the commander panel of slot 5."},
        {93717, u"Commander panel 6"},
        {93718, u"Shows the commander panel of slot 6."},
        {93719, u"Commander panel 7"},
        {93720, u"Shows the commander panel of slot 7."},
        // Language names in English; each language's own string file holds its native name.
        {2563, u"English"},
        {2564, u"Korean"},
        {2565, u"French"},
        {2566, u"German"},
        {2567, u"Italian"},
        {2568, u"Spanish"},
        {2569, u"Chinese (Traditional)"},
        {2570, u"Chinese"},
        {57795, u"Japanese"},
        {44179, u"Polish"},
        {58781, u"Russian"},
        {47364, u"Region"},
        {47368, u"China"},
        {47369, u"International"},
        {47759, u"Asia"},
        {50513, u"Hide interface"},
        {58760, u"Matrix card"},
        {59044, u"Support page"},
        {73187, u"This game is rated for players aged 12 and up."},
        {82770, u"Network test"},
        {89218, u"Account"},
        // The dialogs of the login road and the message of the day.
        {31, u"Submit"},
        {33, u"Change"},
        {82, u"Please read and accept the licence agreement."},
        {83, u"Accept"},
        {84, u"Decline"},
        {310, u"Change the e-mail of %str1%"},
        {312, u"New e-mail"},
        {313, u"New e-mail again"},
        {316, u"The two e-mail addresses differ."},
        {317, u"That is the account's e-mail already."},
        {334, u"The validation mail to %str1% did not arrive."},
        {335, u"<a=1>Change the e-mail address</a>"},
        {336, u"<a=1>Send the validation mail again</a>"},
        {337, u"<a=1>Go on without validating</a>"},
        {33250, u"News"},
        {58761, u"Type the codes of the cells 1, 2 and 3."},
        {61655, u"Clear"},
        {88097, u"Choose the game account to play. <a=1>Help</a>"},
        {88922, u"Type the code the authenticator shows."},
        {99707, u"Type the code sent to your phone."},
        {100276, u"Code"},
        {100277, u"Remember this computer"},
        {100278, u"Help: %str1%"},
        {99859, u"Winter festival"},
        {99860, u"The winter festival runs until 2 January."},
        {100075, u"Bonus week"},
        {100076, u"Double experience this week."},
        {99835, u"Lantern new year"},
        {99836, u"Lanterns light the towns until 7 February."},
        {99837, u"Spring tide"},
        {99838, u"The spring tide festival runs until 21 March."},
        {99839, u"Day of jests"},
        {99840, u"Nothing is quite what it seems today."},
        {99841, u"Blossom days"},
        {99842, u"The orchards are in bloom until 17 April."},
        {99843, u"Festival of the sun"},
        {99844, u"Games and feasts until 6 May."},
        {99845, u"Midsummer fair"},
        {99846, u"The fair is open until 4 July."},
        {99847, u"Summer games"},
        {99848, u"Compete in the summer games until 31 July."},
        {99849, u"Tournament of heroes"},
        {99850, u"The tournament runs until 1 September."},
        {99851, u"Founders' week"},
        {99852, u"Celebrate the founding of the realm until 20 September."},
        {99853, u"Month of lanterns"},
        {99854, u"Lanterns line the roads until 1 November."},
        {99855, u"Night of shadows"},
        {99856, u"The shadows walk until 2 November."},
        {99857, u"Feast of thanks"},
        {99858, u"The feast lasts until 28 November."},
        {100057, u"Arena week"},
        {100058, u"Arena wins give double reward this week."},
        {100059, u"Crafting week"},
        {100060, u"Crafting costs half this week."},
        {100061, u"Explorer week"},
        {100062, u"Exploring new places gives double reward this week."},
        {100063, u"Guild week"},
        {100064, u"Guild halls give double reward this week."},
        {100065, u"Hunting week"},
        {100066, u"Hunts give double reward this week."},
        {100067, u"Treasure week"},
        {100068, u"Chests hold more treasure this week."},
        {100069, u"Faction week"},
        {100070, u"Faction points are doubled this week."},
        {100071, u"Alliance week"},
        {100072, u"Alliance battles give double reward this week."},
        {100073, u"Tournament week"},
        {100074, u"Tournament points are doubled this week."},
        {100077, u"Salvage week"},
        {100078, u"Salvaging yields more this week."},
        {100079, u"Mission week"},
        {100080, u"Missions give double reward this week."},
        {100081, u"Challenge week"},
        {100082, u"Challenges give double reward this week."},
        {100083, u"Quest week"},
        {100084, u"Quests give double reward this week."},
        {100085, u"Skill week"},
        {100086, u"Skill points are doubled this week."},
        // The road's people, named by these ids in the game peer's scripts.
        {32500, u"Maren"},
        {32501, u"Jonn"},
        {32502, u"Grey Wolf"},
        {32503, u"Tarn"},
        // Name creator, reconnect dialog and mission picture.
        {3, u"Unknown"},
        {25, u"Yes"},
        {26, u"No"},
        // The quit confirmation: "Yes" logs out, the third button goes to the character
        // selection.
        {1145, u"Log out of the game? You can also go back to the character selection."},
        {58772, u"Character selection"},
        {691, u"Mission"},
        // The map window's and the world map's titles, hint and ports.
        {688, u"World map: %str1%"},
        {689, u"World map (observing)"},
        {697, u"Ports"},
        {698, u"Click a place to travel there"},
        {699, u"Mission map"},
        {55784, u"%str1%: %str2%"},
        {1165, u"Name style"},
        {1166, u"Simplified Chinese"},
        {1167, u"Traditional Chinese"},
        {1168, u"English"},
        {1169, u"Japanese"},
        {1170, u"Korean"},
        {1171, u"%num1% more characters allowed."},
        {1172, u"No more characters allowed."},
        {1173, u"This name is not allowed."},
        {1175, u"Use Chinese characters."},
        {1176, u"Use two words of Latin letters, each starting with a capital."},
        {1177, u"Use Japanese characters."},
        {1178, u"Use Hangul syllables."},
        {1179, u"Too long: at most %num1% characters"},
        {1180, u"At most %num1% characters"},
        {1181, u"Too short: at least %num1% characters"},
        {1182, u"At least %num1% characters"},
        {1185, u"Needs a Chinese character"},
        {1186, u"Has a Chinese character"},
        {1187, u"Needs a Japanese character"},
        {1188, u"Has a Japanese character"},
        {1189, u"Needs a Hangul syllable"},
        {1190, u"Has a Hangul syllable"},
        {1191, u"Needs two words"},
        {1192, u"Two words"},
        {1193, u"Characters that are not allowed"},
        {1194, u"Only allowed characters"},
        {1195, u"Characters that are not allowed"},
        {1196, u"Only allowed characters"},
        {1197, u"Only letters, single spaces, capitals starting words"},
        {1198, u"Letters and single spaces only"},
        {1199, u"Characters that are not allowed"},
        {1200, u"Only allowed characters"},
        {1201, u"Characters that are not allowed"},
        {1202, u"Only allowed characters"},
        {1203, u"Only Latin capitals or Hangul"},
        {1204, u"Latin capitals or Hangul only"},
        {1205, u"Spaces are not allowed"},
        {1206, u"No spaces"},
        {18430, u"Needs a Chinese character"},
        {18431, u"Has a Chinese character"},
        {47342, u"You left the game world. Reconnect to it?"},
        {47343, u"The connection to the game world was lost. Reconnect?"},
        {47344, u"Your character is still in the game world. Reconnect?"},
        // The character select screen and its information panel.
        {123, u"This account holds no game content yet."},
        {447, u"Create"},
        {448, u"Delete"},
        {449, u"Account"},
        {450, u"Log Out"},
        {451, u"Play"},
        {455, u"Location: %str1%"},
        {456, u"Role-playing character"},
        {457, u"Player-versus-player character"},
        {458, u"Level %num1%"},
        {459, u"This character needs %str1%."},
        {460, u"This character's record cannot be read."},
        {511, u"In a guild hall"},
        {767, u"%str1% / %str2%"},
        {1260, u"This character needs a later chapter."},
        {33901, u"Slot order"},
        {33903, u"By name"},
        {34767, u"By type"},
        {36213, u"Sort"},
        {41843, u"%num2% of %num1% character slots used"},
        {71968, u"Away"},
        {71969, u"Do not disturb"},
        {71970, u"Offline"},
        {71971, u"Online"},
        {85984, u"This character needs content the account lacks."},
        {87533, u"Rename"},
        // The store offer panel.
        {60, u"Visit the store"},
        {33141, u"Discover more in the store"},
        {81805, u"New in the store: %str1%"},
        {82392, u"The second chapter"},
        {82393, u"More character slots"},
        {82394, u"Storage"},
        {82395, u"Play the second chapter now."},
        {82396, u"Room for more heroes."},
        {82397, u"More room for your items."},
        {82398, u"Costume pack"},
        {82399, u"The first chapter"},
        {87710, u"Hero pack"},
        {87711, u"Mercenary pack"},
        {87712, u"Skill pack"},
        {88925, u"Take your friends along."},
        {88927, u"Minion pack"},
        {89043, u"Name change"},
        {90032, u"Bag upgrade"},
        {94065, u"Ready for more?"},
        {96311, u"Festival pack"},
        {97696, u"Weapon pack"},
        // The delete, rename and paid-rename dialogs.
        {444, u"Cancel"},
        {445, u"Rename"},
        {446, u"The name %str1% is no longer allowed. Choose a new name."},
        {469, u"Type %str1% to delete this character."},
        {87530, u"Rename %str1%. Paid renames left: %num1%."},
        {87531, u"Type the character's name again:"},
        {87532, u"The new name:"},
        {87733, u"No paid renames are left."},
        {87734, u"A paid rename is left."},
        {87735, u"The name does not match."},
        {87736, u"The name matches."},
        {87755, u"Rename the character now? This spends one paid rename."},
        // The district selector and its selection dialog.
        {35, u"OK"},
        {687, u"Travel"},
        {1144, u"Travel to the chosen district?"},
        {68155, u"Any district"},
        {68157, u"District %num1%"},
        {68159, u"%str1% - %str2%"},
        {68160, u"%str1% (%str2%)"},
        {68161, u"America"},
        {68162, u"Europe"},
        {68163, u"Asia"},
        {68164, u"International"},
        {68165, u"Other..."},
        // The character creation kind page.
        {27, u"Back"},
        {28, u"Next"},
        {379, u"Choose the kind of character"},
        {380, u"Role-playing"},
        {382, u"Player versus player"},
        {384, u"This account cannot create role-playing characters yet."},
        {85988, u"This account cannot create player-versus-player characters."},
        // The creation screen: state bar, titles, pickers, dyes, professions, help.
        {346, u"Appearance"},
        {347, u"Body"},
        {348, u"Chapter"},
        {349, u"Profession"},
        {350, u"Name"},
        {351, u"Sex"},
        {352, u"Male"},
        {353, u"Female"},
        {359, u"Character name"},
        {360, u"Choose an appearance"},
        {361, u"Choose height and colours"},
        {362, u"Choose a chapter"},
        {364, u"Choose a profession"},
        {365, u"Name your character"},
        {366, u"Choose a sex"},
        {385, u"Head"},
        {386, u"Torso"},
        {387, u"Legs"},
        {388, u"Hands"},
        {389, u"Feet"},
        {409, u"Show headgear"},
        {415, u"Hair style"},
        {416, u"Hair colour"},
        {417, u"Skin colour"},
        {418, u"Height"},
        {419, u"Face"},
        {425, u"Warrior"},
        {426, u"Rogue"},
        {427, u"Spirit caller"},
        {428, u"Archer"},
        {429, u"Healer"},
        {430, u"Summoner"},
        {431, u"Illusionist"},
        {432, u"Mage"},
        {438, u"Drag to turn the view; use the wheel to come closer."},
        // The playing screen: its HUD windows' titles and the notices it posts at map entry.
        {731, u"NPC dialogue"},
        {732, u"NPC dialogue"},
        {733, u"Notices"},
        {734, u"Bundle"},
        {735, u"Compass"},
        {736, u"District"},
        {737, u"Effects"},
        {738, u"Energy"},
        {739, u"Level progress"},
        {740, u"Health"},
        {741, u"Hints"},
        {742, u"Mission progress"},
        {743, u"Observer camera"},
        {744, u"Observed parties"},
        {745, u"Skills"},
        {746, u"Skill monitor"},
        {747, u"Skill warm-up"},
        {748, u"Maintained effects"},
        {749, u"Menu"},
        {750, u"Target"},
        {752, u"Weapon sets"},
        {845, u"Chat"},
        {1094, u"Trade"},
        {1643, u"%str1%: %str2%"},
        {32921, u"You have %num1% guild invitations."},
        {32922, u"You have %num1% alliance invitations."},
        {32923, u"You have %num1% guild hall guests."},
        {39368, u"Trade"},
        {51742, u"Damage monitor"},
        {51771, u"Notifications"},
        {56362, u"I have %num1% attribute points to spend. Press %str1% to see them."},
        {56560, u"I have no skills. Press %str1% to give me some."},
        {56561, u"I have no weapon. Press %str1% to give me one."},
        {57883, u"Network status"},
        {59866, u"Mission status"},
        {78872, u"Clock"},
        {82779, u"Heroes"},
        {82876, u"Your hero awaits your orders: %str1%."},
        {31546, u"Lancer"},
        {31547, u"Reaper"},
        // The character panel: profession names and their short forms, and the gender
        // markers other languages append to its lines (nothing in English).
        {2040, u"No profession"},
        {2041, u"Warrior"},
        {2042, u"Rogue"},
        {2043, u"Spirit caller"},
        {2044, u"Archer"},
        {2045, u"Healer"},
        {2046, u"Summoner"},
        {2047, u"Illusionist"},
        {2048, u"Mage"},
        {31548, u"Lancer"},
        {31549, u"Reaper"},
        {2049, u"-"},
        {2050, u"W"},
        {2051, u"Ro"},
        {2052, u"Sp"},
        {2053, u"A"},
        {2054, u"H"},
        {2055, u"Su"},
        {2056, u"I"},
        {2057, u"M"},
        {31553, u"L"},
        {31554, u"Re"},
        {10, u""},
        {11, u""},
        // The id of a table entry without text says nothing.
        {100298, u""},
        // Game view events: what the playing screen posts to the chat and its notices.
        {1728, u"You may still unlock %num1%: %str1%."},
        {1735, u"New quest: %str1%"},
        {1844, u"You are invited to join the guild %str2% [%str1%]."},
        {32919, u"The guild %str1% asks your guild to join its alliance."},
        {32920, u"The guild %str2% [%str1%] sent your guild an invitation."},
        {56359, u"I will fight."},
        {56360, u"I will guard."},
        {56361, u"I will keep out of the fight."},
        {57793, u"%str1% asks your party to join."},
        // The in-game store.
        {2, u" / "},
        {4, u"%num1%"},
        {40, u"Close"},
        {79, u"Choose a country"},
        {420, u"Yes"},
        {421, u"No"},
        {32943, u"Category 1"},
        {32944, u"Category 2"},
        {32947, u"Cart"},
        {33142, u"$%str1%"},
        {34850, u"Do you have a store account?"},
        {34851, u"Create a new store account"},
        {34852, u"Use my store account"},
        {34854, u"Visa"},
        {34855, u"MasterCard"},
        {34856, u"American Express"},
        {34857, u"Discover"},
        {34858, u"JCB"},
        {34859, u"Diners Club"},
        {34860, u"Debit card"},
        {34861, u"Maestro"},
        {34862, u"Solo"},
        {34863, u"Laser"},
        {34864, u"Carte Bleue"},
        {34865, u"Bank account"},
        {34866, u"%str1% (saved)"},
        {34867, u"First name"},
        {34868, u"Last name"},
        {34869, u"Secret question"},
        {34870, u"Answer"},
        {34871, u"Birth date"},
        {34872, u"Address"},
        {34873, u"Required"},
        {34874, u"Phone"},
        {34875, u"Contact"},
        {34876, u"E-mail"},
        {34877, u"Login name"},
        {34878, u"Password"},
        {34879, u"Name on card"},
        {34880, u"Subtotal"},
        {34881, u"Total"},
        {34882, u"Card number"},
        {34883, u"Tax"},
        {34884, u"Security code"},
        {34885, u"Shipping"},
        {34886, u"Expires"},
        {34887, u"Postal code"},
        {34888, u"Qty"},
        {34889, u"%str1% EUR"},
        {34891, u"%str1% GBP"},
        {34893, u"Discount"},
        {34894, u"Order number %str1%"},
        {36095, u"City"},
        {36096, u"State"},
        {36097, u"Country"},
        {36098, u"Password again"},
        {36099, u"Pay %str1% by your account"},
        {36300, u"At least five characters, the first a letter"},
        {36301, u"At least eight characters, typed twice, not only letters"},
        {36302, u"A question and its answer"},
        {37711, u"Your order is charged once you buy."},
        {37736, u"Buy"},
        {38393, u"Close the store"},
        {38394, u"Continue shopping"},
        {38536, u"Checkout"},
        {38537, u"Empty the cart and leave the store?"},
        {38551, u"Exit"},
        {40395, u"Login data"},
        {40396, u"Send me news"},
        {40397, u"Send me news"},
        {40398, u"Personal data"},
        {40399, u"Other"},
        {40461, u"Billing address"},
        {40462, u"Payment"},
        {40542, u"Prices include tax where it applies."},
        {40824, u"Remove"},
        {41043, u"Your name"},
        {41044, u"A valid e-mail address"},
        {41045, u"A phone number of nine digits or more"},
        {41046, u"Your full address"},
        {41250, u"Please wait..."},
        {41252, u"The checkout timed out."},
        {43662, u"Account check digits"},
        {43663, u"Branch"},
        {43664, u"Bank"},
        {43665, u"Issue number"},
        {43666, u"Valid from"},
        {44248, u"You must be 13 or older"},
        {44249, u"No start date"},
        {78936, u"<s>%str1%</s> %str2%"},
        {80522, u"New"},
        {88096, u"Sale"},
        // The merchant window: tabs, page texts and refusals.
        {9, u", "},
        {964, u"Buy"},
        {965, u"Choose an item to buy."},
        {967, u"Done"},
        {968, u"Collect"},
        {972, u"Craft"},
        {973, u"%str1%"},
        {974, u"%str1% (%num1% short)"},
        {975, u"Choose an item to craft."},
        {976, u"Too many material stacks are needed; combine them first."},
        {977, u"Customize"},
        {980, u"Guild services"},
        {1008, u"Faction"},
        {1023, u"Register guild"},
        {1033, u"That guild name is taken."},
        {1034, u"You cannot do that now."},
        {1035, u"You are not in a guild."},
        {1036, u"Guild cape"},
        {1038, u"Skills"},
        {1041, u"%str1% (all hidden)"},
        {1042, u"Equipped"},
        {1043, u"Gold:"},
        {1044, u"Quantity"},
        {1045, u"Sell"},
        {1046, u"Choose an item to sell."},
        {1049, u"Trader: buy"},
        {1055, u"The merchant has no more of that."},
        {1056, u"Trader: sell"},
        {1064, u"The merchant will not buy that."},
        {1071, u"Unlock items"},
        {1077, u"Unlock skills"},
        {1083, u"Your inventory is full."},
        {1084, u"The transaction failed."},
        {1085, u"You do not have enough gold."},
        {1086, u"You do not have the materials."},
        {1087, u"You cannot carry that much gold."},
        {1088, u"That item is no longer offered."},
        {1089, u"The price has changed."},
        // The trader, collector and customize pages.
        {969, u"%num1% more %str1% needed"},
        {970, u"Collect"},
        {971, u"Accept"},
        {978, u"Choose an item to customize."},
        {979, u"Customized"},
        {1050, u"Request quote"},
        {1051, u"Choose an item and ask for its current price."},
        {1052, u"Ask for a quote before buying."},
        {1053, u"Price:"},
        {1054, u"Unknown"},
        {1057, u"Request quote"},
        {1058, u"Choose an item and ask what the trader pays."},
        {1059, u"Ask for a quote before selling."},
        {1062, u"Price:"},
        {1063, u"Unknown"},
        {99907, u"Choose an item and ask for its current price."},
        {1090, u"You do not have enough skill points."},
        {1091, u"You already know that."},
        {1092, u"Your guild cannot afford that."},
        {1093, u"Only the guild leader can do that."},
        {2506, u"%num1% %str1%"},
        {2507, u"%num1% skill points"},
        {36206, u"Heroes"},
        {36303, u"Sell %str1%?"},
        {58765, u"Account name"},
        {58770, u"That account name is taken."},
        {58771, u"You are too far away."},
        {69952, u"skill points"},
        // The guild services, faction, register and tabard pages.
        {24, u"Cancel"},
        {34, u"Random"},
        {981, u"Owned"},
        {982, u"Buy"},
        {983, u"%str1% costs %str2% more than you carry."},
        {984, u"Your guild owns %str1% already."},
        {985, u"Choose a service for your guild."},
        {986, u"Guild hall"},
        {987, u"A hall of your guild's own."},
        {988, u"Storage"},
        {989, u"A vault the guild shares."},
        {990, u"Merchant"},
        {991, u"A merchant in the guild hall."},
        {992, u"Trader"},
        {993, u"A trader in the guild hall."},
        {994, u"Crafter"},
        {995, u"A crafter in the guild hall."},
        {996, u"Skill trainer"},
        {997, u"A skill trainer in the guild hall."},
        {998, u"Dyer"},
        {999, u"A dye trader in the guild hall."},
        {1000, u"Rune trader"},
        {1001, u"A rune trader in the guild hall."},
        {1002, u"Emissary"},
        {1003, u"An emissary to the guild hall."},
        {1004, u"Banner"},
        {1005, u"A banner over the guild hall."},
        {1006, u"Healer"},
        {1007, u"A healer in the guild hall."},
        {79112, u"Scribe"},
        {79113, u"A scribe in the guild hall."},
        {79114, u"Armorer"},
        {79115, u"An armorer in the guild hall."},
        {79116, u"Weaponsmith"},
        {79117, u"A weaponsmith in the guild hall."},
        {1834, u"Your guild bought %str1%."},
        {1009, u"Type your name"},
        {1010, u"Donate"},
        {1011,
         u"%str1%, you may donate %num3% points to %str2% (alliance: %num1%, yours: %num2%)."},
        {1012, u"Donations move %num1% faction points at a time; you need %num2%."},
        {1013, u"You lean to the other faction."},
        {1014, u"You have %num2% points; %num3% are needed."},
        {1015, u"Your alliance serves the other faction."},
        {1016, u"You have %num2% points; %num3% are needed soon."},
        {1017, u"You are not in a guild."},
        {1018, u"Donations move %num1% faction points at a time; you need %num2%."},
        {1019, u"Type %str1% to donate to %str2%."},
        {1020, u"Type %str1% to donate to %str2%."},
        {1021, u"Your points go to your alliance."},
        {1022, u"Your points go to your alliance."},
        {31190,
         u"%str1%, you may donate %num3% points to %str2% (alliance: %num1%, yours: %num2%)."},
        {31191, u"You lean to the other faction."},
        {31192, u"You have %num2% points; %num3% are needed."},
        {31193, u"Your alliance serves the other faction."},
        {31194, u"You have %num2% points; %num3% are needed soon."},
        {31195, u"You are not in a guild."},
        {1025, u"Guild name"},
        {1026, u"Guild tag"},
        {1027, u"Design your guild's cape."},
        {1028, u"Pattern"},
        {1029, u"Emblem"},
        {1030, u"Background"},
        {1031, u"Pattern"},
        {1032, u"You are a member of %str1%."},
        {1037, u"Join a guild to design its cape."},
        // The account name page.
        {58766, u"Confirm"},
        {58767, u"Choose which character's name becomes your account name."},
        {58768, u"Type %str1% again to confirm."},
        {58769, u"Your account name is now %str1%."},
        {63278, u"(account name)"},
        // The unlock pages and their reward-point texts.
        {1065, u"%num1% %str1%"},
        {1066, u"Free unlocks: %str1%"},
        {1067, u"%str1% and %str2%"},
        {1068, u"%str1%, %str2%"},
        {1069, u"%str1% and %str2%"},
        {1070, u"Reward points: %num1%"},
        {1072, u"Unlock"},
        {1073, u"Choose an item type, then a component to unlock."},
        {1074, u"Uses %num1% free %str1%"},
        {1075, u"%num1% reward points"},
        {1076, u"Unlocked"},
        {1078, u"Unlock"},
        {1079, u"Choose a profession, then a skill to unlock."},
        {1080, u"Uses %num1% free %str1%"},
        {1081, u"%num1% reward points"},
        {35046, u"Unlock"},
        {39659, u"Inscriptions"},
        {39661, u"Focus cores"},
        {39906, u"Upgrades"},
        {54506, u"%str1%, %str2%"},
        {54516, u"Price: %num1% reward points"},
        {54517, u"Choose a hero to unlock for your account."},
        {54559, u"%str1% is unlocked."},
        {56262, u"%str1% (%str2%)"},
        {58902, u"%str1% skills"},
        {61766, u"Any profession"},
        // The party search rows and categories, and the redirect dialog.
        {1224, u"Your party may travel to another district."},
        {1225, u"Your party leader may move the party to another district."},
        {1226, u"Travel"},
        {57760, u"(in party)"},
        {57782, u"Hunting"},
        {57784, u"Missions"},
        {57785, u"Quests"},
        {57786, u"Trading"},
        {57833, u"Other"},
        {57884, u"%str1% (%num1%)"},
        {57885, u"%str1% (%num1% of %num2%)"},
        {52269, u"%str1%"},
        {52270, u"%str1% (here)"},
        {52271, u"%num1%/%num2%"},
        {52272, u"%num1%/%num2% (fills)"},
        {52273, u"%num1%/%num2% (too many)"},
        {64056, u"Looking for members"},
        {64898, u"Your listing"},
        // The effect monitors, the upkeep tip, the damage monitor and the character action menu.
        {1114, u"Double-click to stop maintaining this effect."},
        {55319, u"x%num1%"},
        {50498, u"%str1% has %num1% points."},
        {50499, u"You have %num1% points."},
        {50500, u"%str1%'s morale is raised."},
        {50501, u"Your morale is raised."},
        {50502, u"%str1%'s morale is lowered."},
        {50503, u"Your morale is lowered."},
        {64875, u"Mission complete."},
        {64876, u"Complete the mission for its medals."},
        {64877, u"Complete the mission."},
        {64878, u"This mission cannot be completed."},
        {64879, u"All done: %num1%."},
        {64880, u"Done so far: %num1%."},
        {439, u"Whisper %str1%"},
        {440, u"Invite %str1%"},
        {441, u"Travel to %str1%"},
        {442, u"Remove %str1%"},
        // The party windows.
        {704, u"(unknown)"},
        {1207, u"Party"},
        {1209, u"Remove"},
        {1210, u"Dismiss"},
        {1211, u"Withdraw the invitation"},
        {1212, u"Leave"},
        {1214, u"Choose a mission"},
        {1219, u"Accept"},
        {1220, u"Decline"},
        {1221, u"%num1% members"},
        {1222, u"%str1% %str2%"},
        {1223, u"Enter %str1% with %num2% of %num1%?"},
        {2655, u"%str1% [%num1%]"},
        {31436, u"Enter the mission"},
        {31437, u"Enter"},
        {36701, u"Enter the challenge"},
        {39942, u"Leave the party"},
        {50539, u"Add a hero"},
        {50540, u"  %str1% %str2%"},
        {51805, u"Only your own heroes"},
        {51806, u"Only the leader"},
        {51862, u"Pets"},
        {52068, u"Party %num1%/%num2%"},
        {56559, u"Allies"},
        {57810, u"Party search"},
        {61767, u"Battle"},
        {61768, u"Enter the battle"},
        {61769, u"Hard mode"},
        {64897, u"Normal mode"},
        {65933, u"Ready"},
        {68602, u"Invite"},
        {68603, u"Not ready"},
        {79355, u"Open the party window"},
        {79358, u"Party"},
        {94075, u"Pets"},
        // Store II: start page, entry lists and details, skill list, promotion and phone pages.
        {32948, u"Add to cart"},
        {32950, u"Chapter Two"},
        {51655, u"Chapter Three"},
        {54218, u"Show skills"},
        {54242, u"Not available now."},
        {57695, u"Needs the first chapter."},
        {57818, u"Common"},
        {63045, u"Terms: %str1%"},
        {63046, u"Phone number"},
        {63256, u"<a=1>Help</a>"},
        {63377, u"How to pay: %str1%"},
        {63426, u"Enter your number."},
        {63427, u"Wait for the text."},
        {63433, u"Reply to confirm."},
        {63434, u"The item arrives."},
        {63435, u"Questions? Ask support."},
        {63436, u"<a=1>Terms</a>"},
        {63437, u"<a=1>Privacy</a>"},
        {63438, u"Play now"},
        {63494, u"Four new heroes"},
        {63611, u"A new region"},
        {63728, u"New skills"},
        {63729, u"New items"},
        {63730, u"Available today"},
        {63731, u"Price in dollars"},
        {63732, u"Price in euros"},
        {63733, u"Price in pounds"},
        {63735, u"While stocks last"},
        {63736, u"Terms apply"},
        {63737, u"<a=1>Back to the store</a>"},
        {68152, u"<a=1>Support</a>"},
        {71948, u"Buy by phone"},
        {71949, u"Pay by phone call"},
        {71950, u"Pay by text message"},
        {71951, u"Chapter Four"},
        {73491, u"<c=@Title>Welcome to the store</c>"},
        {73492, u"<a=1>See all</a>"},
        {73493, u"Featured"},
        {73494, u"Game content"},
        {73495, u"Services and extras"},
        {75236, u"Special offer"},
        {75240, u"Only 9.99 USD"},
        {75241, u"Only 9,99 EUR"},
        {75242, u"Only 6.99 GBP"},
        {77599, u"Terms: %str1%"},
        {78153, u"Charged to your phone bill."},
        {78769, u"A new chapter"},
        {78770, u"Chapter"},
        {78771, u"Adventure awaits"},
        {78772, u"Offer"},
        {78935, u"Needs %str1%."},
        {78980, u"Needs a chapter first."},
        {80948, u"Store"},
        {80949, u"Offers"},
        {80950, u"More"},
        {82763, u"its chapter"},
        {88095, u"Character slots"},
        {88928, u"Sale"},
        {89037, u"Sale"},
        {90035, u"Costumes"},
        {92286, u"Storage"},
        {92295, u"Skill packs"},
        {92304, u"Now on sale"},
        {93056, u"Name change"},
        {93367, u"A new campaign"},
        {94066, u"All the store"},
        {94699, u"Limited time"},
        {94703, u"Bundle one"},
        {94704, u"Bundle two"},
        {94705, u"Bundle three"},
        {94706, u"Limited time"},
        {96305, u"Heroes"},
        {97690, u"Minipets"},
        {97841, u"Extras"},
        // The skill tooltip, card and figures: line break, tags, what each figure is, hints.
        {5, u"-%num1%"},
        {7, u"<br>"},
        {858, u"%str1% percent"},
        {903, u"Elite"},
        {904, u"Not yet unlocked"},
        {905, u"Adrenaline strikes: %str1%"},
        {906, u"Exhaustion: %str1%"},
        {907, u"Energy cost: %str1%"},
        {908, u"Recharge time: %str1% seconds"},
        {909, u"Energy upkeep: %str1%"},
        {910, u"Activation time: %str1% seconds"},
        {73188, u"Health sacrifice: %str1%"},
        {54515, u"Press %str1% to let your heroes use this skill."},
        {56680, u"Press %str1% to let the hero choose when to use this skill."},
        // The templates: summaries, lists, the code, load, save and management dialogs, the
        // storage menu and their chat lines.
        {363, u"Name"},
        {44160, u"%str1%'s skills"},
        {47348, u"%num1% %str1%"},
        {47349, u"This template's code is not valid."},
        {47350, u"This template cannot be read."},
        {47351, u"This template's file cannot be read."},
        {47352, u"%str1% is not open to this character as a secondary profession."},
        {47353, u"%str1% needs %str2%, which this account and character lack."},
        {47354, u"%str1% needs %str2%, which this account lacks."},
        {47355, u"%str1% needs %str2%, which this character lacks."},
        {47356, u"A %str1% template does not fit %str3%, a %str2%."},
        {50491, u"Apply"},
        {50492, u"Save"},
        {50524, u"%str2% template %str3% loaded onto %str1%."},
        {50529, u"%str1% template saved as %str2%."},
        {50801, u"Name:"},
        {54096, u"%str2% template %str3% holds no valid code."},
        {54097, u"%str2% template %str3% could not be read."},
        {54098, u"%str2% template %str3% could not be loaded."},
        {54099, u"%str1% has left the party."},
        {54100, u"%str1% template %str2% could not be deleted."},
        {54101, u"%str1% template %str2% was not deleted."},
        {54102, u"%str1% template %str2% deleted."},
        {54103, u"%str1% template %str2% could not be written."},
        {54104, u"%str1% template %str2% needs another name."},
        {54202, u"Delete"},
        {54205, u"Equipment"},
        {54206, u"Skills"},
        {54245, u"Equipment"},
        {54246, u"Skill"},
        {54455, u"Load"},
        {54456, u"Manage"},
        {54457, u"Save"},
        {55528, u"%str1% has left the party; nothing can be saved."},
        {58903, u"%str1%'s equipment"},
        {58904, u"%str1%'s skills"},
        {59046, u"Reload"},
        {59775, u"Open"},
        {59953, u"Code"},
        {59954, u"Send to chat"},
        {59955, u"%str1%'s equipment"},
        {59956, u"Code:"},
        {63266, u"Rename"},
        {63267, u"New name:"},
        {63268, u"Rename %str1%"},
        {63269, u"%str1% template %str2% renamed to %str3%."},
        {63270, u"%str1% template %str2% could not be renamed."},
        // The guild window: its transactions, pages, rows, menus and invitations.
        {595, u"Demote"},
        {596, u"Make leader"},
        {605, u"Leave as leader"},
        {593, u"Accept invitation"},
        {592, u"Join guild"},
        {599, u"Invite guild"},
        {594, u"Decline invitation"},
        {607, u"Decline membership"},
        {598, u"Invite guest"},
        {600, u"Invite member"},
        {602, u"Remove guest"},
        {603, u"Remove guild"},
        {604, u"Kick member"},
        {610, u"Leave alliance"},
        {624, u"Leave guild"},
        {606, u"Promote"},
        {27532, u"Withdraw alliance invitation"},
        {27533, u"Withdraw member invitation"},
        {1836, u"%str1% is now an officer no more."},
        {1837, u"%str1% now leads the guild."},
        {27934, u"You left the guild."},
        {1846, u"You accepted the invitation of %str1%."},
        {1845, u"You joined %str1%."},
        {27935, u"%str1% was invited to the alliance."},
        {27932, u"You declined the invitation of %str1%."},
        {27933, u"You declined to join %str1%."},
        {1840, u"%str1% was invited as a guest."},
        {1841, u"%str1% was invited to join."},
        {1847, u"Guest %str1% was removed."},
        {1848, u"%str1% left the alliance."},
        {1849, u"%str1% was kicked."},
        {27936, u"Your guild left the alliance."},
        {27937, u"You left the guild."},
        {1851, u"%str1% was promoted."},
        {27938, u"The alliance invitation of %str1% was withdrawn."},
        {27939, u"The invitation of %str1% was withdrawn."},
        {617, u"%str1% failed for %str2% (error %num1%)."},
        {71292, u"The guild service is busy: %str1%."},
        {619, u"Only the leader demotes %str1%."},
        {620, u"%str1% is not an officer."},
        {621, u"%str1% cannot be demoted."},
        {622, u"Only the leader hands on the guild to %str1%."},
        {623, u"%str1% cannot lead the guild."},
        {1852, u"%str1% must leave its alliance first."},
        {643, u"%str1% is not in the guild."},
        {641, u"%str1% still has officers and members."},
        {34372, u"The invitation of %str1% is no longer valid."},
        {642, u"There is no invitation from %str1%."},
        {1835, u"There is no invitation from %str1%."},
        {1842, u"%str1% does not exist."},
        {32230, u"%str1% is already in an alliance."},
        {1843, u"%str1% cannot be invited."},
        {32926, u"%str1% is busy."},
        {28236, u"%str1% has no hall."},
        {28234, u"The alliance is full: %str1%."},
        {28235, u"%str1% was invited already."},
        {31698, u"%str1% serves another faction."},
        {28237, u"%str1% has no faction."},
        {632, u"Your rank is too low to invite %str1%."},
        {629, u"%str1% does not exist."},
        {625, u"%str1% is in another guild."},
        {626, u"%str1% was invited already."},
        {628, u"%str1% declines guild invitations."},
        {627, u"The guild is full: %str1%."},
        {630, u"%str1% is offline."},
        {631, u"%str1% cannot be a guest now."},
        {633, u"%str1% cannot be invited."},
        {634, u"Your rank is too low to remove %str1%."},
        {635, u"%str1% outranks you."},
        {28239, u"%str1% leads the alliance."},
        {28238, u"Only the alliance leader removes %str1%."},
        {28240, u"Your guild leads the alliance: %str1%."},
        {28241, u"Hand on the guild before leaving: %str1%."},
        {637, u"Your rank is too low to promote %str1%."},
        {638, u"%str1% is an officer already."},
        {639, u"%str1% cannot be promoted."},
        {1838, u"%str1% holds no invitation."},
        {1839, u"Your rank is too low to withdraw %str1%."},
        {27928, u"%str1% holds no invitation."},
        {27929, u"Your rank is too low to withdraw %str1%."},
        {510, u"%str1% [%str2%]"},
        {512, u"Leave guild hall"},
        {31242, u"Rating %num1%, faction %num2%, rank %num3%, %str1%, %str2%"},
        {537, u"None"},
        {535, u"Roster"},
        {536, u"Status"},
        {534, u"Invitations"},
        {533, u"Alliance"},
        {36697, u"Leader"},
        {36699, u"Officers"},
        {36696, u"Members"},
        {35881, u"Invited"},
        {36692, u"Guests"},
        {35880, u"%str1% (%num1% of %num2%)"},
        {33692, u"%str1% (%num1%)"},
        {36693, u"Officers invite new members."},
        {516, u"Invite a player by name."},
        {36694, u"Officers invite guests."},
        {36695, u"Guests visit once the guild has a hall."},
        {515, u"Invite a guest by name."},
        {443, u"Whisper to %str1%"},
        {548, u"Withdraw the invitation of %str1%"},
        {568, u"Promote %str1%"},
        {563, u"Remove guest %str1%"},
        {562, u"Kick %str1%"},
        {561, u"Make %str1% leader"},
        {560, u"Demote %str1%"},
        {567, u"Leave the guild"},
        {564, u"Leave the guild"},
        {616, u"Withdraw the invitation of %str1%?"},
        {615, u"Promote %str1%?"},
        {611, u"Remove guest %str1%?"},
        {613, u"Kick %str1%?"},
        {609, u"Make %str1% the leader?"},
        {608, u"Demote %str1%?"},
        {640, u"Leave the guild you lead?"},
        {614, u"Leave the guild?"},
        {494, u"Online"},
        {492, u"Away"},
        {491, u"Busy"},
        {493, u"Offline"},
        {559, u"Account: %str1%"},
        {553, u"Invited %str1%"},
        {554, u"Joined %str1%"},
        {555, u"Also known as %str1%"},
        {38395, u"%str1%, %str2% ago"},
        {557, u"%str1%"},
        {506, u"Invited guilds"},
        {505, u"Member guilds"},
        {504, u"Alliance leader"},
        {507, u"Remove guild"},
        {565, u"Leave alliance"},
        {509, u"Withdraw invitation"},
        {508, u"Travel to hall"},
        {612, u"Remove %str1% from the alliance?"},
        {597, u"Leave the alliance?"},
        {1850, u"Withdraw the invitation of %str1%?"},
        {34456, u"Faction %num1%"},
        {31678, u"Invited %str1%"},
        {566, u"Allied %str1%"},
        {33164, u"The alliance leader invites guilds."},
        {33165, u"A guild needs its cape to lead an alliance."},
        {33162, u"A guild needs a faction to invite guilds."},
        {514, u"Invite a guild by name."},
        {517, u"Alliance invitations"},
        {530, u"Guest invitations"},
        {27727, u"Membership invitations"},
        {518, u"Travel"},
        {528, u"Accept"},
        {529, u"Decline"},
        {522, u"From %str1%, %str2%"},
        {519, u"%num1% hours left"},
        {520, u"%num1% minutes left"},
        {526, u"Found a guild"},
        {527, u"A guild registrar founds guilds."},
        {523, u"Invite %str2% to the alliance for %str1%?"},
        {524, u"Invite %str2% as a guest for %str1%?"},
        {525, u"Invite %str2% to the guild for %str1%?"},
        {28231, u"%str1% more gold is needed to invite %str2%."},
        {28232, u"%str1% more gold is needed to invite %str2%."},
        {28233, u"%str1% more gold is needed to invite %str2%."},
        {580, u"Message of the day"},
        {18, u"Edit"},
        {579, u"By %str1%"},
        {578, u"Editing..."},
        {577, u"History"},
        {31279, u"%str1%: %str2%"},
        // The quest log.
        {1117, u"Abandon"},
        {1118, u"Abandon this quest?"},
        {1119, u"Quests are abandoned in outposts."},
        {73947, u"This quest cannot be abandoned."},
        {1120, u"Quests"},
        {1128, u"Details"},
        {1121, u"%str1% (marked)"},
        {1122, u"Mission objectives"},
        {1123, u"Mission: %str1%"},
        {1124, u"Guild quests"},
        {71288, u"%str1% region"},
        {1125, u"%str1%"},
        {1126, u"Location: %str1%"},
        {1127, u"Location: %str1%, %str2%"},
        // The book reader, PvP item creation and the marketplace confirm-removal dialog.
        {71972, u"Contents"},
        {69950, u"Take out"},
        {69949, u"This page is missing."},
        {69948, u"Put the page in"},
        {77603, u"Drop a page on the book to see where it goes."},
        {72194, u"Drop a page here."},
        {32, u"Yes"},
        {54107, u"Weapons"},
        {54108, u"Two-handed"},
        {50509, u"Off-hand"},
        {54109, u"Feet"},
        {54110, u"Chest"},
        {54111, u"Legs"},
        {54112, u"Head"},
        {54113, u"Hands"},
        {50505, u"Create"},
        {50504, u"Equip at once"},
        {70165, u"Created items go to the bags."},
        {50506, u"Choose an item, its upgrades and a dye."},
        {55532, u"The item you wear will be replaced. Create anyway?"},
        {70164, u"Take off the PvP item before you create another."},
        {394, u"Items"},
        {410, u"No item"},
        {54505, u"%str1%"},
        {373, u"Needs %str1%."},
        {78775, u"Customizing %str1% takes it off the marketplace. Go on?"},
        {78776, u"Equipping %str1% takes it off the marketplace. Go on?"},
        {78777, u"Using %str1% takes it off the marketplace. Go on?"},
        {78778, u"Destroying %str1% takes it off the marketplace. Go on?"},
        {78779, u"Moving %str1% takes it off the marketplace. Go on?"},
        {79421, u"Salvaging %str1% takes it off the marketplace. Go on?"},
        // Chapter advertisement panel.
        {181, u"Coming soon"},
        // Vote window.
        {77606, u"Vote"},
        {77607, u"Start a vote against %str1%?"},
        {77608, u"Not playing"},
        {77609, u"The player is not taking part in the fight."},
        {77610, u"Griefing"},
        {77611, u"The player spoils the game for the party."},
        {77613, u"Away"},
        {77614, u"The player has not moved for a long time."},
        {77615, u"Leeching"},
        {77616, u"The player takes rewards without helping."},
        {77612, u"Leech votes are not allowed here."},
        {77617, u"Offensive language"},
        {77618, u"The player uses offensive language."},
        {83740, u"Other"},
        {83741, u"Another reason."},
        // Mission selection window.
        {837, u"Opponents"},
        {838, u"Random opponents"},
        {839, u"Choose the opponents you want to face."},
        {840, u"A mission chosen at random from the list."},
        {841, u"Random mission"},
        // Skill capture, placement and tome dialogs.
        {861, u"Capture a skill"},
        {863, u"Capture"},
        {864, u"Decline"},
        {865, u"Choose the skill to capture."},
        {866, u"You already know every skill offered."},
        {867, u"No skill can be captured."},
        {868, u"Skills of %str1% and %str2%"},
        {869, u"Skills of %str1%"},
        {870, u"New skill"},
        {871, u"You know this skill already."},
        {872, u"Your skill bar is full: pick a slot to replace."},
        {873, u"You can equip it later from your skills."},
        {874, u"Equip"},
        {875, u"Not now"},
        {56175, u"Equip"},
        {56176, u"You learnt a new skill."},
        {56177, u"Pick a slot of your skill bar for it."},
        {58763, u"Learn"},
        {58764, u"Choose a skill to learn from the tome."},
        {58898, u"Elite skills of %str1%"},
        {58899, u"Skills of %str1%"},
        {71304, u"%str1% needs %str2%."},
        // Mercenary roster.
        {93651, u"Release"},
        {93650, u"Make mercenary"},
        {93733, u"This character is a mercenary already."},
        {93734, u"Make this character the mercenary of the slot."},
        {93646, u"Type %str1% to release this mercenary."},
        {93735, u"Cheerful"},
        {93751, u"Gruff"},
        {93767, u"Quiet"},
        {93783, u"Boastful"},
        {93799, u"Weary"},
        {93815, u"Curious"},
        {93831, u"Stern"},
        {93847, u"Playful"},
        {93863, u"Grim"},
        {93879, u"Kindly"},
        {93927, u"Sly"},
        {93943, u"Proud"},
        {93895, u"Nervous"},
        {93911, u"Calm"},
        // Friends list.
        {486, u"Online"},
        {487, u"Offline"},
        {488, u"Ignored"},
        {59771, u"Recent"},
        {59772, u"Met in play"},
        {495, u"Away"},
        {496, u"Busy"},
        {497, u"Add a friend"},
        {498, u"Ignore a player"},
        {490, u"Status:"},
        {489, u"%str1% (%str2%)"},
        // A filtered word: the rename warning and error code 31 alike.
        {1275, u"%str1% holds a word that is not allowed."},
        // Help guide window.
        {70138, u"Search"},
        {69096, u"General"},
        {70163, u"Your game"},
        {69095, u"Quests and mission"},
        {70159, u"Guilds"},
        {70160, u"Recent places"},
        {70161, u"Recent skills"},
        {70162, u"Your character"},
        {70157, u"%str1%"},
        {70139, u"%str1% (%str2%)"},
        {69093, u"Getting started"},
        {69091, u"Controls"},
        {70158, u"Professions"},
        {69090, u"Frequently asked questions"},
        {91435, u"Game updates"},
        // Help guide: the mission type texts.
        {70140, u"Challenge"},
        {70141, u"Challenge outpost"},
        {70142, u"Guild hall"},
        {70143, u"Mission"},
        {70144, u"Mission outpost"},
        {70145, u"Explorable area"},
        {70146, u"Cooperative area"},
        {70147, u"Town"},
        {70148, u"Arena"},
        {70149, u"Arena outpost"},
        {70150, u"Competitive mission"},
        {70151, u"Competitive outpost"},
        {70152, u"Hall of heroes outpost"},
        {70153, u"Elite area"},
        {70154, u"Elite area outpost"},
        {70155, u"Marketplace"},
        {71286, u"Dungeon"},
        {77604, u"Heroes' ascent outpost"},
        // The compass's flag tips, the arrival labels' subtitles, the level bar and the
        // performance line.
        {50495, u"Place a flag for the whole party"},
        {50496, u"Place a flag for %str1%"},
        {51741, u"Double-click to remove this flag"},
        {51766, u"Place a flag for the henchmen"},
        {818, u"Arena"},
        {819, u"Outpost"},
        {820, u"Challenge"},
        {821, u"Level %num1%"},
        {822, u"Level up!"},
        {23681, u"Mission"},
        {23682, u"Town"},
        {31434, u"Competitive mission"},
        {31435, u"Cooperative mission"},
        {32240, u"Elite mission"},
        {32241, u"Hero battle"},
        {33061, u"%str1%, held by %str2%"},
        {71287, u"Dungeon"},
        {77605, u"Guild hall"},
        {1213, u"Guild battle"},
        {1115, u"%num1% fps, %num2% batches, %num3% bytes a second"},
        // The party search window.
        {57829, u"Show all languages"},
        {53637, u"List my party"},
        {57768, u"Add"},
        {57765, u"Hire"},
        {39926, u"Whisper"},
        {52140, u"Parties"},
        {52139, u"Heroes"},
        {52138, u"Henchmen"},
        {52135, u"List your party or pick a listing to merge with."},
        {57317, u"%str1% lists your party: %str2%"},
        {57764, u"%str1% lists your party."},
        {57318, u"Only %str1% can list your party."},
        {57769, u"Pick a hero to add or remove."},
        {57766, u"Pick a henchman to hire or dismiss."},
        {57767, u"Only %str1% can hire henchmen."},
        {57316, u"What is your party looking for?"},
        {47766, u"Leader"},
        {47767, u"Size"},
        {47768, u"District"},
        {47769, u"Comment"},
        // The observer windows and the observed party panel.
        {828, u"Observer camera"},
        {829, u"Running for %str1%"},
        {831, u"Pick a game to watch."},
        {832, u"No games can be watched now."},
        {833, u"vs."},
        {834, u"(open)"},
        {835, u"%str1% vs. %str2%"},
        {1234, u"Show this team in a window of its own"},
        {2663, u"Events"},
        {2664, u"Arena"},
        {2665, u"Guild battles"},
        {2666, u"Tournaments"},
        {2667, u"Hero battles"},
        {2668, u"Alliance battles"},
        {2669, u"Special matches"},
        {65454, u"Championship"},
        {69103, u"Ladder"},
        {69104, u"Practice"},
        {2684, u"Skirmish"},
        {2685, u"Team match"},
        {2686, u"Guild match"},
        {2687, u"Tournament round"},
        {2688, u"Tournament final"},
        {2689, u"Exhibition"},
        {2690, u"Hero match"},
        {2691, u"Capture the relic"},
        {2692, u"King of the hill"},
        {2693, u"Fortress"},
        {2694, u"Elimination"},
        {2695, u"Random arena"},
        {2696, u"Team arena"},
        {2670, u"Category %num1%"},
        {50511, u"Next game in"},
        {50512, u"Watch games in turn"},
        // The character sheet, the attribute list and its tooltip, the titles page.
        {707, u"%str1%: level %num1%"},
        {708, u"%str1%: level %num1% (now %num2%)"},
        {709, u"Lower %str1% from %num2% to %num3% and get %num1% points back."},
        {710, u" Only in outposts."},
        {711, u"Raise %str1% from %num2% to %num3% for %num1% points."},
        {712, u" You need %num1% more points for %str1%."},
        {774, u"%num1% experience to the next skill point"},
        {775, u"%num1% experience to the next skill point"},
        {776, u"%num1% XP"},
        {695, u"Lifetime: %num1%"},
        {696, u"Lifetime: %num1%"},
        {27708, u"Lifetime: %num1%"},
        {95124, u"Lifetime: %num1%"},
        {27539, u"Factions"},
        {27540, u"Titles"},
        {61659, u"Account"},
        {31262, u"%num1% / %num2%"},
        {59946, u"What your account holds across your characters."},
        {59947, u"Account: %str1%"},
        {68598, u"Heroes"},
        {68599, u"Heroes your account has unlocked."},
        {68600, u"Unlocks"},
        {27531, u"%str1%: the highest rank of %str2%."},
        {30909, u"%str1%"},
        {32619, u"Shown from %str1% on."},
        {32924, u"%num1% / %num2%"},
        {33145, u"%num1%.%num2%"},
        {33146, u"%str1% (%str2%)"},
        // The start menu: its bar's tooltip and the item labels.
        {842, u"Menu"},
        {844, u"Attributes"},
        {846, u"Log out"},
        {847, u"Friends"},
        {848, u"Guild"},
        {849, u"Inventory"},
        {850, u"World map"},
        {851, u"Map"},
        {852, u"Observe"},
        {853, u"Leave observing"},
        {854, u"Options"},
        {855, u"Party"},
        {856, u"Quest log"},
        {35893, u"Skills"},
        {78943, u"Skills and cards"},
        {47732, u"Party search"},
        {69098, u"Help"},
        // Mission status, match display, territories, cinematics and core actions.
        {59834, u"Waiting for %str1% to choose."},
        {63139, u"Ready"},
        {31895, u"%num1%:%num2%:%num3%"},
        {31896, u"%num1%:%num2%"},
        {531, u"Team %str1%: %num1%"},
        {61746, u"Round %str1%: %num1%"},
        {2575, u"International"},
        {2576, u"America"},
        {2577, u"China"},
        {2578, u"Korea"},
        {2579, u"Japan"},
        {2580, u"Europe"},
        {2581, u"Taiwan"},
        // Territory names (2575-2581) are the error dialogs' rows.
        {755, u"Skip"},
        {756, u"%num1% of %num2% want to skip"},
        {47340, u"Cinematic"},
        {47341, u"Press Skip to go on"},
        {38887, u"Talk"},
        {38888, u"Follow"},
        {38889, u"No actions"},
        {38890, u"Attack"},
        {38891, u"Go there"},
        {38892, u"Pick up"},
        {38893, u"Open"},
        {38894, u"Trade"},
        {38895, u"Use"},
        // Unlock blurbs: headers and chat lines by kind (hero, item, mission, skill).
        {55785, u"New hero"},
        {55786, u"You unlocked the hero %str1%."},
        {1154, u"New item"},
        {1155, u"New mission"},
        {1156, u"New skill"},
        {1157, u"You unlocked %str1%."},
        {1158, u"You unlocked the mission %str1%."},
        {1159, u"You unlocked the skill %str1%."},
        // The completion display.
        {1235, u"Primary goal completed."},
        {1236, u"Bonus goal completed."},
        {1237, u"Reward: %num1% experience"},
        {61802, u"Reward: %num1% experience, %num2% gold"},
        {61803, u"Reward: %num1% experience, %num2% gold, %num3% points"},
        {64899, u"Reward: %num1% experience, %num2% points"},
        {33630, u"%str1%: %num1% experience, %num2% gold, %num3% points"},
        {33631, u"Rewards"},
        {33632, u"%str2%, %str1%: %num1% experience, %num2% gold, %num3% points"},
        // The dye window and the colours its slots name.
        {56283, u"Apply"},
        {56400, u"Single-colour and multi-colour dyes cannot be mixed."},
        {56450, u"Drop dyes into the slots."},
        {56451, u"Drop an item of your equipment onto the preview."},
        {56452, u"The item already wears these colours."},
        {56453, u"Dyes of one colour give that colour: use one."},
        {2156, u"Grey"},
        {2157, u"Blue"},
        {2158, u"Green"},
        {2159, u"Purple"},
        {2160, u"Red"},
        {2161, u"Yellow"},
        {2162, u"Brown"},
        {2163, u"Orange"},
        {2164, u"Silver"},
        {2165, u"Black"},
        {2166, u"Grey"},
        {53231, u"White"},
        {53649, u"Pink"},
        {92318, u"Gold"},
        // The stylist's hair style window.
        {84434, u"Hair style"},
        {84435, u"Hair colour"},
        {84436, u"Face"},
        {84437, u"Skin colour"},
        {84438, u"Size"},
        {84439, u"Change sex"},
        {84440, u"Show headgear"},
        {87540, u"Makeovers left: %num1%. Sex changes left: %num2%."},
        {87541, u"This uses one makeover."},
        {87542, u"This uses one sex change."},
        {87543, u"Use one makeover for this look?"},
        {87544, u"Use one sex change for this look?"},
        {87739, u"You have no makeovers left."},
        {87740, u"Apply"},
        {87741, u"You have nothing left to pay for this change."},
        // The deck builder.
        {35886, u"Skills"},
        {43669, u"Skills can be changed only in outposts."},
        {43670, u"No skills to show."},
        {44161, u"Profession"},
        {44162, u"%str1%/%str2%"},
        {51772, u"%str1%: %str2%"},
        {57737, u"Attributes (%num1% of %num2% points left)"},
        {58888, u"An empty slot."},
        {58889, u"%str1%: %str2%"},
        {78940, u"This slot stays empty here."},
        {78941, u"Your skills are fixed here."},
        {78942, u"Skills of this map"},
        {82871, u"A sealed deck is in use on this map."},
    };
    return s_texts;
}

// The art of the shell's shared pieces, start-up and window kit, at their art sizes; every
// colour inside a frame is its own.
constexpr ContentArt ARTS[] = {
    {122679, 32, 32, 0xFF3060C0, 0xFFFFFFFF},
    {122681, 32, 32, 0xFF30C060, 0xFFFFFFFF},
    {122683, 32, 32, 0xFFC06030, 0xFFFFFFFF},
    {192402, 32, 32, 0xFFC0C030, 0xFF000000},
    {151338, 64, 32, 0xFF8040A0, 0xFF000000},
    // The guild roster's member status icon: three 32 x 16 images.
    {207104, 64, 32, 0xFF40A060, 0xFF000000},
    {164426, 256, 64, 0xFF408080, 0xFF000000},
    {205455, 1024, 256, 0xFF806040, 0xFF000000},
    // The loading screen's band and its 27 arts, at an eighth of their real size: the screen
    // shows any size through the same texture coordinates.
    {205453, 8, 32, 0xFF284058, 0xFF000000},
    {134761, 128, 64, 0xFF203040, 0xFFFFFFFF},
    {134767, 128, 64, 0xFF304020, 0xFFFFFFFF},
    {134771, 128, 64, 0xFF402030, 0xFFFFFFFF},
    {134773, 128, 64, 0xFF204030, 0xFFFFFFFF},
    {134769, 128, 64, 0xFF302040, 0xFFFFFFFF},
    {134763, 128, 64, 0xFF403020, 0xFFFFFFFF},
    {134775, 128, 64, 0xFF506070, 0xFFFFFFFF},
    {134765, 128, 64, 0xFF605070, 0xFFFFFFFF},
    {164522, 128, 64, 0xFF706050, 0xFFFFFFFF},
    {164516, 128, 64, 0xFF507060, 0xFFFFFFFF},
    {164520, 128, 64, 0xFF607050, 0xFFFFFFFF},
    {164518, 128, 64, 0xFF705060, 0xFFFFFFFF},
    {205497, 128, 64, 0xFF801020, 0xFFFFFFFF},
    {205495, 128, 64, 0xFF108020, 0xFFFFFFFF},
    {205491, 128, 64, 0xFF102080, 0xFFFFFFFF},
    {205493, 128, 64, 0xFF802010, 0xFFFFFFFF},
    {205499, 128, 64, 0xFF208010, 0xFFFFFFFF},
    {283969, 128, 64, 0xFF201080, 0xFFFFFFFF},
    {283975, 128, 64, 0xFF909010, 0xFFFFFFFF},
    {283971, 128, 64, 0xFF109090, 0xFFFFFFFF},
    {283973, 128, 64, 0xFF901090, 0xFFFFFFFF},
    {293929, 128, 64, 0xFFA0A0A0, 0xFFFFFFFF},
    {337363, 128, 64, 0xFFA05020, 0xFFFFFFFF},
    {337357, 128, 64, 0xFF20A050, 0xFFFFFFFF},
    {337361, 128, 64, 0xFF5020A0, 0xFFFFFFFF},
    {337359, 128, 64, 0xFFA02050, 0xFFFFFFFF},
    {369352, 128, 64, 0xFF50A020, 0xFFFFFFFF},
    {164437, 128, 128, 0xFF505A70, 0xFF000000},
    // The creation screen: kind, chapter, profession and sex cards, the state plate, the dye
    // items, camera help and the download strip; the progress bars' skins and the icon
    // cache's skill overlays and empty slot.
    {164429, 128, 128, 0xFFB5DD7C, 0xFF000000},
    {164431, 128, 128, 0xFFF24C6F, 0xFF000000},
    {205456, 128, 128, 0xFFCA70F5, 0xFF000000},
    {164455, 64, 128, 0xFFC77FD8, 0xFF000000},
    {164451, 64, 128, 0xFF4EA1F1, 0xFF000000},
    {164447, 64, 128, 0xFFD5C40A, 0xFF000000},
    {164449, 64, 128, 0xFF1232FE, 0xFF000000},
    {164445, 64, 128, 0xFF995517, 0xFF000000},
    {164443, 64, 128, 0xFF5CE623, 0xFF000000},
    {164441, 64, 128, 0xFF207730, 0xFF000000},
    {164453, 64, 128, 0xFF8B10E4, 0xFF000000},
    {205464, 64, 128, 0xFFBC2CC3, 0xFF000000},
    {205462, 64, 128, 0xFF7FBDCF, 0xFF000000},
    {164467, 128, 256, 0xFF32198C, 0xFF000000},
    {164465, 128, 256, 0xFFF5AA99, 0xFF000000},
    {164424, 64, 64, 0xFF9EC81B, 0xFF000000},
    {144533, 64, 64, 0xFF4E63C8, 0xFF000000},
    {175120, 64, 64, 0xFF1C9C87, 0xFF000000},
    {122641, 128, 64, 0xFF4E6143, 0xFF000000},
    {200570, 64, 64, 0xFF13A45D, 0xFF000000},
    {205419, 64, 16, 0xFFEC6C5E, 0xFF000000},
    {205420, 64, 16, 0xFF8AA3D8, 0xFF000000},
    {205421, 64, 16, 0xFF28DB52, 0xFF000000},
    {205422, 64, 16, 0xFFC712CC, 0xFF000000},
    {205423, 64, 16, 0xFF654A45, 0xFF000000},
    {205424, 64, 16, 0xFF0381BF, 0xFF000000},
    {205425, 64, 16, 0xFFA1B939, 0xFF000000},
    {205426, 32, 32, 0xFF3FF0B2, 0xFF000000},
    {205427, 32, 32, 0xFFDE282C, 0xFF000000},
    {205428, 32, 32, 0xFF7C5FA6, 0xFF000000},
    {205429, 32, 32, 0xFF1A971F, 0xFF000000},
    {205430, 32, 32, 0xFFB8CE99, 0xFF000000},
    {205431, 32, 32, 0xFF570613, 0xFF000000},
    {205432, 32, 32, 0xFFF53D8C, 0xFF000000},
    {205433, 32, 32, 0xFF937506, 0xFF000000},
    {205434, 32, 32, 0xFF31AC80, 0xFF000000},
    {205436, 32, 32, 0xFF6E1B73, 0xFF000000},
    {205435, 64, 16, 0xFFCFE3FA, 0xFF000000},
    {205437, 64, 16, 0xFF0C52ED, 0xFF000000},
    {205438, 64, 16, 0xFFAA8A67, 0xFF000000},
    {205439, 64, 16, 0xFF48C1E0, 0xFF000000},
    {205440, 64, 16, 0xFFE6F95A, 0xFF000000},
    {205441, 64, 16, 0xFF8530D4, 0xFF000000},
    {198581, 64, 16, 0xFFCE9FE1, 0xFF000000},
    {198582, 64, 16, 0xFF6CD75A, 0xFF000000},
    {198583, 64, 16, 0xFF0B0ED4, 0xFF000000},
    {31522, 32, 16, 0xFFAAD634, 0xFF000000},
    {104946, 64, 64, 0xFF31DCD2, 0xFF000000},
    {122685, 64, 64, 0xFF7FEA2E, 0xFF000000},
    // The game dialog frame: close box, backgrounds, title strip and bodies.
    {134733, 64, 16, 0xFF6F41D8, 0xFF000000},
    {134710, 128, 128, 0xFF1E2A22, 0xFF000000},
    {134731, 128, 32, 0xFF3A2028, 0xFF000000},
    {134712, 128, 128, 0xFF1C2630, 0xFF000000},
    {158484, 128, 128, 0xFF262A1A, 0xFF000000},
    {293020, 128, 128, 0xFF2A1E2C, 0xFF000000},
    {293021, 128, 128, 0xFF1A2C26, 0xFF000000},
    {134711, 128, 128, 0xFF2C221C, 0xFF000000},
    // The game button: check images, backgrounds by look and state, the hover overlay.
    {134699, 128, 32, 0xFF2A2C8C, 0xFF000000},
    {134707, 32, 32, 0xFF2C2A3A, 0xFF000000},
    {134708, 32, 32, 0xFF1E2E4A, 0xFF000000},
    {134709, 32, 32, 0xFF263450, 0xFF000000},
    {134703, 32, 32, 0xFF38302A, 0xFF000000},
    {195338, 32, 32, 0xFF3A2418, 0xFF000000},
    {134702, 32, 32, 0xFF4A2E1A, 0xFF000000},
    {134704, 32, 32, 0xFF1C2A40, 0xFF000000},
    {134705, 32, 32, 0xFF223458, 0xFF000000},
    {134700, 32, 32, 0xFF2E3A24, 0xFF000000},
    // The skins: scroll-bar arrows, tip and inset panels, header banner, drop list, slider and
    // scroll-bar tracks and thumbs.
    {134723, 64, 16, 0xFFD841D0, 0xFF000000},
    {134724, 64, 16, 0xFF50B29B, 0xFF000000},
    {143005, 32, 32, 0xFF2C241A, 0xFF000000},
    {284000, 32, 32, 0xFF241E36, 0xFF000000},
    {144524, 32, 32, 0xFF1E3020, 0xFF000000},
    {156340, 32, 32, 0xFF2E1E24, 0xFF000000},
    {134696, 32, 32, 0xFF1A2C38, 0xFF000000},
    {134697, 32, 32, 0xFF2E2E1A, 0xFF000000},
    {191395, 32, 32, 0xFF2A1A32, 0xFF000000},
    {134698, 32, 32, 0xFF1E3630, 0xFF000000},
    {164469, 512, 32, 0xFF3A2018, 0xFF000000},
    {134713, 128, 32, 0xFF26303C, 0xFF000000},
    {300838, 128, 32, 0xFF2A2A22, 0xFF000000},
    {134715, 128, 32, 0xFF2E3848, 0xFF000000},
    {134714, 32, 32, 0xFF1E242C, 0xFF000000},
    {134729, 32, 16, 0xFFD8B261, 0xFF000000},
    {205451, 32, 16, 0xFF6535B2, 0xFF000000},
    {134730, 32, 32, 0xFF3F8C46, 0xFF000000},
    {205452, 32, 32, 0xFFD8415E, 0xFF000000},
    {134725, 16, 16, 0xFF5080B2, 0xFF000000},
    {134726, 16, 16, 0xFF768C2A, 0xFF000000},
    {134727, 16, 16, 0xFFD061D8, 0xFF000000},
    {134728, 16, 16, 0xFF35B285, 0xFF000000},
    // The login screen: logos by language, rating notice and its border, the edit boxes,
    // expand arrows, hint panels, separators, bullets and the cards' border.
    {134737, 512, 128, 0xFF6371DF, 0xFFE0C060},
    {164309, 512, 256, 0xFF4E6A7E, 0xFFE0C060},
    {199311, 512, 256, 0xFFD93BBD, 0xFFE0C060},
    {106033, 256, 128, 0xFF4C84AC, 0xFFFFFFFF},
    {296233, 128, 128, 0xFF87CD9B, 0xFF000000},
    {134716, 32, 16, 0xFF1A1A2C, 0xFF000000},
    {134717, 32, 16, 0xFF202A3A, 0xFF000000},
    {8959, 128, 128, 0xFF70E068, 0xFFFFFFFF},
    {193142, 32, 32, 0xFFAB6157, 0xFF000000},
    {151817, 32, 32, 0xFFE6AA46, 0xFF000000},
    {151818, 32, 16, 0xFF592B35, 0xFF000000},
    {151819, 32, 32, 0xFF9474EC, 0xFF000000},
    {151820, 32, 16, 0xFFCFBDDB, 0xFF000000},
    {344369, 32, 32, 0xFF423ECA, 0xFF000000},
    {143760, 32, 4, 0xFF7D87B9, 0xFF000000},
    {329728, 32, 4, 0xFFB8D0A8, 0xFF000000},
    {294789, 32, 16, 0xFF2B5197, 0xFF000000},
    {108147, 32, 16, 0xFF669A86, 0xFF000000},
    {134720, 32, 32, 0xFF1E3226, 0xFF000000},
    {134721, 32, 32, 0xFF4A2430, 0xFF000000},
    {134722, 32, 32, 0xFF22382A, 0xFF000000},
    {142998, 32, 32, 0xFF32222E, 0xFF000000},
    {157942, 64, 64, 0xFFC57731, 0xFFFFFFFF},
    {164397, 32, 32, 0xFF38C0E8, 0xFF000000},
    // The message of the day's panel, the matrix card's cell, the empty character card and
    // the cards' region pictures.
    {192406, 128, 128, 0xFF2E3A52, 0xFF000000},
    {282827, 64, 64, 0xFFE8E0C8, 0xFF000000},
    {164398, 128, 128, 0xFF303848, 0xFF000000},
    {164471, 256, 256, 0xFF2F6E4A, 0xFF000000},
    {164473, 256, 256, 0xFF8A3A2C, 0xFF000000},
    {164400, 128, 128, 0xFF5C7A3A, 0xFF000000},
    {164402, 128, 128, 0xFF7A5C3A, 0xFF000000},
    {164404, 128, 128, 0xFF3A5C7A, 0xFF000000},
    {164406, 128, 128, 0xFF6A6A6A, 0xFF000000},
    {164408, 128, 128, 0xFF8A7A4A, 0xFF000000},
    {256670, 128, 128, 0xFF7A4A4A, 0xFF000000},
    {256672, 128, 128, 0xFF4A4A7A, 0xFF000000},
    {256674, 128, 128, 0xFF6A5A3A, 0xFF000000},
    {256676, 128, 128, 0xFF3A6A5A, 0xFF000000},
    {256678, 128, 128, 0xFF5A3A6A, 0xFF000000},
    {283980, 128, 128, 0xFF3A5A3A, 0xFF000000},
    {283982, 128, 128, 0xFF5A3A3A, 0xFF000000},
    {283984, 128, 128, 0xFF3A3A5A, 0xFF000000},
    {283986, 128, 128, 0xFF5A5A3A, 0xFF000000},
    {293931, 128, 128, 0xFF3A5A5A, 0xFF000000},
    {164410, 128, 128, 0xFF4A8A7A, 0xFF000000},
    {164412, 128, 128, 0xFF7A4A8A, 0xFF000000},
    {164414, 128, 128, 0xFF9A8A6A, 0xFF000000},
    {164416, 128, 128, 0xFF6A9A8A, 0xFF000000},
    {164418, 128, 128, 0xFF8A6A9A, 0xFF000000},
    {164420, 128, 128, 0xFF5A5A8A, 0xFF000000},
    {164422, 128, 128, 0xFF8A5A5A, 0xFF000000},
    // The character panel's art.
    {296984, 128, 128, 0xFF283040, 0xFF000000},
    // The root's caption buttons (six 21 x 21 images) and the message dialogs' three icons.
    {143762, 128, 32, 0xFF7341D7, 0xFF000000},
    {144535, 256, 64, 0xFFAE8AC6, 0xFF000000},
    // The six cursors (hot spots up to 16, 16 in a 32 x 32 picture).
    {8957, 32, 32, 0xFFE9D3B5, 0xFF000000},
    {134682, 32, 32, 0xFF5C54A4, 0xFF000000},
    {134688, 32, 32, 0xFF979D93, 0xFF000000},
    {134690, 32, 32, 0xFFD2E682, 0xFF000000},
    {134692, 32, 32, 0xFF456771, 0xFF000000},
    {134694, 32, 32, 0xFF80B060, 0xFF000000},
    // The network status icon's three latency images and its download icon.
    {277147, 64, 16, 0xFFBB314F, 0xFF000000},
    {8976, 16, 16, 0xFF2E7A3E, 0xFF000000},
    // The playing screen's cursors over an agent and over an enemy.
    {9075, 32, 32, 0xFF5FA8D8, 0xFF000000},
    {9077, 32, 32, 0xFFD8503C, 0xFF000000},
    // The agent view's ground art, laid over the terrain and so see-through: the shadow blob
    // (half dark, clear edge), the selection rings whole and dashed (only their rim shows) and
    // the footprint atlases of 4 x 2 prints, plain and bump-mapped (depth in alpha).
    {9087, 64, 64, 0x80140E0A, 0x00000000},
    {9089, 64, 64, 0x00E4C84C, 0xFFF0D890},
    {9091, 64, 64, 0x00D05A3C, 0xFFF09078},
    {87548, 256, 128, 0x60302418, 0x00000000},
    {191423, 256, 128, 0x60382A1C, 0x00000000},
    // The in-game store: its buttons' image lists, page and hover art, tabs, pictures, badge.
    {200541, 128, 128, 0xFF3A5A8A, 0xFFFFFFFF},
    {200542, 128, 128, 0xFF8A3A3A, 0xFFFFFFFF},
    {200543, 128, 128, 0xFF3A8A4A, 0xFFFFFFFF},
    {200544, 128, 128, 0xFF8A7A3A, 0xFFFFFFFF},
    {200547, 128, 128, 0xFF5A3A8A, 0xFFFFFFFF},
    {200548, 256, 64, 0xFF2A2A3A, 0xFF000000},
    {200550, 128, 32, 0xFF6A6A7A, 0xFF000000},
    {200552, 128, 128, 0xFF1E2630, 0xFFB0B0B0},
    {200554, 128, 128, 0xFF26303A, 0xFFD0D0D0},
    {200559, 16, 16, 0xFFE0A030, 0xFF000000},
    {200561, 256, 128, 0xFF304050, 0xFF000000},
    {296963, 32, 32, 0x40FFFFFF, 0xFFFFFFFF},
    {366331, 128, 128, 0xFFC03030, 0xFFFFFFFF},
    // The world map's frontier bands between the two sides (u along the border, v across).
    {897000, 128, 32, 0xFFC04030, 0x00000000},
    {897001, 128, 32, 0xFF3162C2, 0x00000000},
    // The map view's paper (a neutral overlay over the whole plane), its drifting clouds (the
    // world map screen's: clear, a neutral overlay), its trail dot and the markers' focus ring.
    {72168, 64, 64, 0xFF7F7F81, 0xFF7F7F82},
    {72304, 64, 64, 0xFF7F817F, 0xFF7F8180},
    {78880, 64, 64, 0x00FFFFFF, 0x00FFFFFD},
    {78881, 64, 64, 0x00FEFEFE, 0x00FEFEFC},
    {66630, 16, 16, 0xFFB04A3C, 0x00000000},
    {191421, 32, 32, 0xFFE6DA9C, 0x00000000}, // The merchant window: element icons (41 cells of 16
                                              // x 16), bag buttons, skill points.
    {143027, 128, 128, 0xFF7A5A30, 0xFFFFFFFF},
    {CONTENT_BAG_BUTTON_ART, 256, 128, 0xFF405A70, 0xFFFFFFFF},
    {CONTENT_COIN_ART, 64, 32, 0xFFE8B830, 0xFF9A7A20},
    {329774, 16, 16, 0xFF40A0E0, 0xFFFFFFFF},
    // The party windows' assist button, ready face, party buttons, highlight and modes, and the
    // commander button's two states (an id of ours).
    {93156, 64, 32, 0xFF804020, 0xFFFFFFFF},
    {293022, 64, 64, 0xFF305070, 0xFFFFFFFF},
    {301079, 256, 64, 0xFF506030, 0xFFFFFFFF},
    {293027, 128, 64, 0xFF603050, 0xFFFFFFFF},
    {0x7E0201, 40, 20, 0xFF404040, 0xFFFFFFFF},
    // Store II: banners, backdrop overlay, promotion and phone art.
    {200556, 64, 64, 0xFF6C9BB5, 0xFFFFFFFF},
    {296965, 64, 64, 0xFF767F68, 0xFFFFFFFF},
    {296979, 64, 64, 0xFF1D8810, 0xFFFFFFFF},
    {327189, 256, 256, 0xFFEC0E99, 0xFFFFFFFF},
    {327193, 256, 256, 0xFF64EC80, 0xFFFFFFFF},
    {327191, 32, 32, 0xFF287D8C, 0xFFFFFFFF},
    {341300, 1024, 256, 0xFFFFEB5C, 0xFFFFFFFF},
    {347722, 1024, 256, 0xFF03921B, 0xFFFFFFFF},
    {352364, 1024, 256, 0xFFED7EB6, 0xFFFFFFFF},
    {357498, 1024, 256, 0xFFEA0932, 0xFFFFFFFF},
    {361133, 1024, 256, 0xFF77BE1E, 0xFFFFFFFF},
    {368340, 1024, 256, 0xFFA38104, 0xFFFFFFFF},
    {353690, 1024, 256, 0xFF70D709, 0xFFFFFFFF},
    {365004, 1024, 256, 0xFFE0973A, 0xFFFFFFFF},
    {369093, 1024, 256, 0xFF04ADF6, 0xFFFFFFFF},
    {369565, 1024, 256, 0xFFBAF654, 0xFFFFFFFF},
    {369563, 1024, 256, 0xFF7E8761, 0xFFFFFFFF},
    {369561, 1024, 256, 0xFF42186D, 0xFFFFFFFF},
    {371688, 1024, 256, 0xFFD10483, 0xFFFFFFFF},
    {373561, 1024, 256, 0xFF64E5DB, 0xFFFFFFFF},
    {375812, 1024, 256, 0xFF96B0E2, 0xFFFFFFFF},
    {337049, 1024, 256, 0xFFBCB99E, 0xFFFFFFFF},
    {354847, 1024, 256, 0xFF819006, 0xFFFFFFFF},
    {369569, 1024, 256, 0xFF33D43B, 0xFFFFFFFF},
    {369567, 1024, 256, 0xFFF76547, 0xFFFFFFFF},
    {369559, 1024, 256, 0xFF05A97A, 0xFFFFFFFF},
    {327195, 512, 64, 0xFFA15B73, 0xFFFFFFFF},
    {329731, 128, 128, 0xFFF6E8F5, 0xFFFFFFFF},
    {329739, 128, 128, 0xFFE8A4C2, 0xFFFFFFFF},
    {329737, 256, 32, 0xFFAC35CF, 0xFFFFFFFF},
    {329735, 128, 64, 0xFF6FC6DB, 0xFFFFFFFF},
    // The skill figures' 11 icons of 16 x 16.
    {9131, 128, 32, 0xFFC8B070, 0xFF000000},
    // The game view's own windows: the doll's backdrop layers and turning cursor; the item
    // image's slot, label, overlay, badge, digit and download sheets; the commanders' mode,
    // target and highlight strips and the pets' modes; the target's clear button; the party
    // flag; the NPC dialog's panel pair.
    {CONTENT_DOLL_BACKDROP_ARTS[0], 64, 64, 0xFF040404, 0xFF000000},
    {CONTENT_DOLL_BACKDROP_ARTS[1], 64, 64, 0xFF808080, 0xFF000000},
    {122693, 32, 32, 0xFFE0E0E0, 0xFF000000},
    {108152, 128, 128, 0xFF2A2A30, 0xFF000000},
    {143031, 128, 128, 0xFFB8B070, 0xFF000000},
    {108154, 128, 128, 0xFF5A3A6B, 0xFF000000},
    {107278, 64, 64, 0xFFC8A040, 0xFF000000},
    {337391, 64, 64, 0xFF40A0C8, 0xFF000000},
    {197730, 128, 64, 0xFFF0F0F0, 0xFF000000},
    {257172, 64, 64, 0xFF707880, 0xFF000000},
    {265563, 128, 32, 0xFF3A5A3B, 0xFF000000},
    {265564, 64, 32, 0xFF5A3A3B, 0xFF000000},
    {152636, 32, 32, 0xFFF0D050, 0xFF000000},
    // The merchant window: profession and item-type buttons with their marks, guild service
    // icons, arrows and emblem cells.
    {152638, 256, 128, 0xFF406080, 0xFF000000},
    {152635, 256, 128, 0xFF608040, 0xFF000000},
    {152641, 32, 32, 0xFF40C040, 0xFF000000},
    {152639, 32, 32, 0xFFF0F0A0, 0xFF000000},
    {175137, 256, 256, 0xFF6E4E30, 0xFF000000},
    {111776, 128, 64, 0xFFC0A060, 0xFF000000},
    {61201, 256, 64, 0xFF303030, 0xFFC0C0C0},
    {283999, 128, 32, 0xFF3A3A5B, 0xFF000000},
    {293019, 32, 32, 0xFF803030, 0xFF000000},
    {301080, 32, 32, 0xFF30A030, 0xFF000000},
    {144536, 64, 64, 0xFF283840, 0xFF000000},
    {144537, 64, 64, 0xFF384028, 0xFF000000},
    // The templates (ids of ours): the list entries' three icons of 16 x 16 (folder, parent,
    // template) and the storage menu's backgrounds, ten icons of 24 x 24 and its highlight.
    {898840, 64, 16, 0xFFB09050, 0xFF000000},
    {898841, 64, 32, 0xFF403828, 0xFF000000},
    {898842, 256, 32, 0xFF6080A0, 0xFF000000},
    {898843, 32, 32, 0xFFF0E0A0, 0xFF000000},
    // The book reader: its art rows, buttons, scroll bar, status icons, collection art and the
    // cursor; the page art of books 0-4 and 20 with book 20's cover.
    {332762, 256, 512, 0xFF6B4A2A, 0xFFFFFFFF},
    {329763, 128, 512, 0xFFD8C8A0, 0xFF000000},
    {335309, 64, 64, 0xFFB09060, 0xFF000000},
    {329742, 256, 512, 0xFFF0E4C8, 0xFF000000},
    {329744, 256, 512, 0xFFE8DCC0, 0xFF000000},
    {329765, 128, 128, 0xFFC0B090, 0xFF000000},
    {329746, 256, 512, 0xFFF4E8D0, 0xFF000000},
    {329768, 512, 512, 0xFFF8F0DC, 0xFF000000},
    {332766, 128, 512, 0x80000000, 0x00000000},
    {332768, 128, 512, 0x40000000, 0x00000000},
    {332770, 64, 64, 0xFFA08050, 0xFF000000},
    {329767, 64, 128, 0xFF803020, 0xFFFFFFFF},
    {332772, 64, 128, 0xFF205080, 0xFFFFFFFF},
    {329770, 64, 16, 0xFF705030, 0xFFFFFFFF},
    {329771, 16, 16, 0xFFC0A070, 0xFF000000},
    {329772, 16, 16, 0xFF806041, 0xFF000000},
    {329741, 256, 64, 0xFF409040, 0xFFFFFFFF},
    {332773, 256, 512, 0xFF5A4030, 0xFFFFFFFF},
    {332775, 64, 64, 0xFF302418, 0xFFFFFFFF},
    {134684, 32, 32, 0xFFFEFEFE, 0xFF000000},
    {281705, 64, 64, 0xFF904030, 0xFFFFFFFF},
    {281702, 64, 64, 0xFF309040, 0xFFFFFFFF},
    {281699, 64, 64, 0xFF304090, 0xFFFFFFFF},
    {281696, 64, 64, 0xFF909030, 0xFFFFFFFF},
    {284836, 256, 512, 0xFF806850, 0xFFFFFFFF},
    {284839, 256, 512, 0xFF685080, 0xFFFFFFFF},
    {281760, 256, 512, 0xFF508068, 0xFFFFFFFF},
    {152253, 256, 512, 0xFF705848, 0xFFFFFFFF},
    {175493, 256, 512, 0xFF487058, 0xFFFFFFFF},
    {153945, 256, 512, 0xFF584870, 0xFFFFFFFF},
    {175689, 256, 512, 0xFF706848, 0xFFFFFFFF},
    {337395, 256, 512, 0xFF8A7050, 0xFFFFFFFF},
    {337397, 256, 512, 0xFF708A50, 0xFFFFFFFF},
    {337399, 256, 512, 0xFF50708A, 0xFFFFFFFF},
    {337401, 256, 512, 0xFF8A5070, 0xFFFFFFFF},
    {337403, 256, 512, 0xFF708A8A, 0xFFFFFFFF},
    {337405, 256, 512, 0xFF8A8A70, 0xFFFFFFFF},
    {339651, 256, 512, 0xFF4A3A2A, 0xFFFFFFFF},
    // The colour picker's swatch frames (four 32 x 32 cells; the last is the tint mask).
    {CONTENT_SWATCH_ART, 128, 32, 0xFFE2DED9, 0xFF202020},
    // The chapter advertisement's pictures, one colour each.
    {205458, 1024, 512, 0xFF8C3A2E, 0xFF000000},
    {164433, 1024, 512, 0xFF2E8C5A, 0xFF000000},
    {205460, 1024, 512, 0xFF3A4E9C, 0xFF000000},
    // The compass: flag buttons and icons, dots, pings, quest glow, player arrows and flag
    // cursors (its bezel and minimap picture are the ground writer's). What the compass tints
    // (dots, strokes, pings, rings, arrows) is light, so its colours show; flag art stands out
    // from the dark bezel.
    {256681, 256, 512, 0xFFB89858, 0xFF000000},
    {256682, 128, 64, 0xFFE8C050, 0xFF000000},
    {256680, 256, 256, 0xFF70A0D0, 0xFF000000},
    {50465, 64, 64, 0xFFF0F0E8, 0xFF000000},
    {50466, 64, 64, 0xFFF0F0E0, 0xFF000000},
    {50468, 32, 32, 0xFFE8F0F0, 0xFF000000},
    {49225, 128, 128, 0xFFE0E8F0, 0xFF000000},
    {111829, 64, 32, 0xFFF0D040, 0xFF000000},
    {111831, 64, 64, 0xFFF8E070, 0xFF000000},
    {158487, 32, 32, 0xFFE0E0FF, 0xFF000000},
    {23867, 32, 32, 0xFFF8F8FC, 0xFF000000},
    // The map windows' cursors: dragging the map, the world map's overview and close view, and
    // a location tag under the mouse.
    {89821, 32, 32, 0xFFD8C8A8, 0xFF000000},
    {52793, 32, 32, 0xFFC8D8A8, 0xFF000000},
    {52795, 32, 32, 0xFFA8C8D8, 0xFF000000},
    {36880, 32, 32, 0xFFE8D098, 0xFF000000},
    {265536, 32, 32, 0xFF13A569, 0xFF000000},
    {265538, 32, 32, 0xFF13B070, 0xFF000000},
    {265540, 32, 32, 0xFF13BB77, 0xFF000000},
    {265542, 32, 32, 0xFF13C67E, 0xFF000000},
    // Icons of the demo server's map markers (the server names an icon by its file id).
    {256690, 32, 32, 0xFF2FB0C8, 0xFF000000},
    {256691, 32, 32, 0xFFC86A2F, 0xFF000000},
    // The world map's location tags: each of the 58 image lists' art at its art size (a file two
    // lists share at the larger), cut by the lists into their images.
    {55410, 128, 64, 0xFF4361C8, 0xFFFFFFFF},
    {79517, 128, 128, 0xFF7561F7, 0xFFFFFFFF},
    {79518, 128, 128, 0xFFD3D971, 0xFFFFFFFF},
    {164508, 256, 128, 0xFFC8FC49, 0xFFFFFFFF},
    {164510, 128, 64, 0xFFC56AFD, 0xFFFFFFFF},
    {164512, 256, 128, 0xFF41D9F0, 0xFFFFFFFF},
    {337393, 128, 64, 0xFF574564, 0xFFFFFFFF},
    {175139, 256, 128, 0xFFDAFACF, 0xFFFFFFFF},
    {175141, 128, 128, 0xFF5769C2, 0xFFFFFFFF},
    {175143, 128, 128, 0xFF53D875, 0xFFFFFFFF},
    {175145, 128, 128, 0xFFD04769, 0xFFFFFFFF},
    {175147, 128, 64, 0xFFCC765C, 0xFFFFFFFF},
    {175149, 64, 32, 0xFF48E550, 0xFFFFFFFF},
    {175151, 128, 64, 0xFF455443, 0xFFFFFFFF},
    {175153, 128, 64, 0xFFC1C376, 0xFFFFFFFF},
    {175155, 256, 128, 0xFFFE726A, 0xFFFFFFFF},
    {175157, 256, 128, 0xFFFAE15D, 0xFFFFFFFF},
    {175159, 128, 128, 0xFF775051, 0xFFFFFFFF},
    {175161, 128, 128, 0xFF737F44, 0xFFFFFFFF},
    {175163, 128, 128, 0xFFEFEDF7, 0xFFFFFFFF},
    {175165, 128, 128, 0xFFEC5CEB, 0xFFFFFFFF},
    {175167, 256, 128, 0xFF68CBDE, 0xFFFFFFFF},
    {175169, 128, 64, 0xFF657AD1, 0xFFFFFFFF},
    {175171, 256, 128, 0xFFE1E9C5, 0xFFFFFFFF},
    {265592, 128, 128, 0xFFE1F347, 0xFFFFFFFF},
    {265594, 128, 128, 0xFF5E61FB, 0xFFFFFFFF},
    {265596, 256, 128, 0xFF5AD0EE, 0xFFFFFFFF},
    {229446, 256, 128, 0xFF6D56C6, 0xFFFFFFFF},
    {229448, 256, 128, 0xFFE9C5F9, 0xFFFFFFFF},
    {229452, 128, 128, 0xFF6263E0, 0xFFFFFFFF},
    {229454, 128, 128, 0xFF5ED2D3, 0xFFFFFFFF},
    {229456, 128, 128, 0xFFDB41C7, 0xFFFFFFFF},
    {229458, 256, 128, 0xFFD7F07A, 0xFFFFFFFF},
    {205483, 256, 128, 0xFF7A4ACB, 0xFFFFFFFF},
    {205485, 256, 128, 0xFFF6F9FE, 0xFFFFFFFF},
    {275558, 256, 128, 0xFF75D670, 0xFFFFFFFF},
    {229462, 256, 128, 0xFF50CE61, 0xFFFFFFFF},
    {229464, 256, 128, 0xFFCCFD54, 0xFFFFFFFF},
    {229468, 128, 128, 0xFF45DB7B, 0xFFFFFFFF},
    {229470, 128, 128, 0xFF424A6E, 0xFFFFFFFF},
    {229472, 128, 128, 0xFF7EF962, 0xFFFFFFFF},
    {205487, 256, 128, 0xFFF368F1, 0xFFFFFFFF},
    {205489, 256, 128, 0xFF6FD7E5, 0xFFFFFFFF},
    {329775, 128, 64, 0xFF6871DF, 0xFFFFFFFF},
    {329777, 128, 64, 0xFF64E0D2, 0xFFFFFFFF},
    {329776, 128, 64, 0xFFC6E959, 0xFFFFFFFF},
    {284001, 256, 128, 0xFF4570E1, 0xFFFFFFFF},
    {284003, 256, 128, 0xFFC1DFD4, 0xFFFFFFFF},
    {284005, 128, 128, 0xFFFE4EC7, 0xFFFFFFFF},
    {284007, 128, 128, 0xFFFA7DFB, 0xFFFFFFFF},
    {284009, 128, 128, 0xFF76ECEE, 0xFFFFFFFF},
    {284011, 128, 128, 0xFF735BE1, 0xFFFFFFFF},
    {284013, 256, 128, 0xFFEFCAD5, 0xFFFFFFFF},
    {329779, 128, 64, 0xFFE14FC6, 0xFFFFFFFF},
    {329778, 128, 64, 0xFF43584C, 0xFFFFFFFF},
    // The start menu: its icons (72 of 24 x 24), the bar's four states, the popup, the pointing
    // cursor and the refused-drop overlay; the mission progress bars' panel.
    {CONTENT_MENU_ICON_ART, 256, 256, 0xFF8A7A5A, 0xFF000000},
    {302960, 128, 128, 0xFF4A4A6A, 0xFF000000},
    {302961, 128, 128, 0xFF2B2A3C, 0xFF000000},
    {89820, 32, 32, 0xC0C03030, 0x00000000},
    {302962, 32, 32, 0xFF313949, 0xFF000000},
    // The attribute buttons (decrease and increase rows, four states across) and the faction
    // icons of the character sheet.
    {109042, 128, 64, 0xFF5A4A3A, 0xFF000000},
    {191406, 32, 32, 0xFF3A6AA0, 0xFF000000},
    {191408, 32, 32, 0xFFA03A3A, 0xFF000000},
    {191412, 32, 32, 0xFF3AA05A, 0xFF000000},
    {369945, 32, 32, 0xFFA0903A, 0xFF000000},
    // The observer windows' game icons, team buttons and mission strip, and the battle guide's
    // four card icons (an id of ours).
    {158156, 256, 128, 0xFF3A4A6A, 0xFFFFFFFF},
    {265576, 128, 16, 0xFF4A4A4A, 0xFFFFFFFF},
    {158269, 128, 64, 0xFF505A71, 0xFFFFFFFF},
    {0x7E0202, 256, 64, 0xFF6A4A2A, 0xFFFFFFFF},
    // The skill image's border cells.
    {265556, 256, 256, 0xFFB08A3C, 0xFF000000},
    // Its hover highlight, pending-use animation (16 cells) and idle glow: lit rims.
    {144753, 64, 64, 0xFFE0D080, 0xFFFFF0B0},
    {143774, 256, 256, 0xFF80C0E0, 0xFFB0E0FF},
    {143776, 64, 64, 0xFFD0A040, 0xFFFFE090},
    // The chat window's state button (two 40 x 32 images) and tab button (nine-slice), ours.
    {0x7E0310, 64, 64, 0xFF3C6E9A, 0xFFFFFFFF},
    {0x7E0311, 32, 32, 0xFF5E7A3C, 0xFFFFFFFF},
    // The effect monitors' counter and morale icons and the progress icon's two (ours); the
    // weapon bar's slot background; the skill progress bars' flashes; the status dot's dots and
    // combo states (ours); the skill lists' menu faces, icons and highlight (ours).
    {193167, 32, 32, 0xFF17A3C1, 0xFF000000},
    {32745, 32, 32, 0xFF22A6C2, 0xFF000000},
    {32746, 32, 32, 0xFF2DA9C3, 0xFF000000},
    {193170, 64, 32, 0xFF38ACC4, 0xFF000000},
    {144758, 128, 128, 0xFF2A3440, 0xFF9AA8B8},
    {CONTENT_KEY_GLYPH_ART, 128, 128, 0xFF4EB2C6, 0xFF000000},
    {155927, 16, 16, 0xFF59B5C7, 0xFF000000},
    {155929, 16, 16, 0xFF64B8C8, 0xFF000000},
    {155931, 16, 16, 0xFF6FBBC9, 0xFF000000},
    {193171, 32, 32, 0xFF7ABECA, 0xFF000000},
    {193172, 32, 32, 0xFF85C1CB, 0xFF000000},
    {898861, 64, 64, 0xFF90C4CC, 0xFF000000},
    {898862, 256, 128, 0xFF9BC7CD, 0xFF000000},
    {898863, 32, 32, 0xFFA6CACE, 0xFF000000},
    // The deck builder's toggle (four 64 x 16 rows) and the stylist's selected icon frame.
    {277152, 64, 64, 0xFF5A4A30, 0xFFFFFFFF},
    {257163, 32, 32, 0xFFE8C848, 0xFF000000},
    // The score boxes' icon strip (18 icons of 52 x 52) and the feat board's medal strips:
    // three 32 x 32 on 128 x 32 for result lines, four 64 x 96 on 256 x 128 for the tooltip
    // (the medal ids are ours).
    {332780, 512, 128, 0xFFB08A20, 0xFF000000},
    {0x7E0001, 128, 32, 0xFFA0A0B0, 0xFF000000},
    {0x7E0002, 256, 128, 0xFF5E8CB4, 0xFF000000},
    // The tournament party view's filter icons (four 24 x 24 on 128 x 32), their backgrounds
    // (three on 64 x 64) and highlight, the white square a pair's band fades and the art that
    // joins a pair (all ids of ours).
    {0x7E0010, 128, 32, 0xFF8A9AB0, 0xFF000000},
    {0x7E0011, 64, 64, 0xFF3A4A5A, 0xFF000000},
    {0x7E0012, 32, 32, 0xFFE4C464, 0xFF000000},
    {0x7E0013, 16, 16, 0xFFFDFDFD, 0xFFFFFFFF},
    {0x7E0014, 64, 64, 0xFF7A6A4A, 0xFFFFFFFF},
    // The agent texts: the party advertisement's icon, the speech balloon (its corners and tail
    // cut from one 32 x 32 picture) and the status marker beside a name.
    {9125, 16, 16, 0xFF5BD3A7, 0xFF000000},
    {CONTENT_BALLOON_ART, 32, 32, 0xFFE38B12, 0xFF000000},
    {379423, 32, 32, 0xFFC63B8E, 0xFF000000},
};

// Stores one whole file as stream 0 of a file id. False means that the stream could not be opened;
// the error code stays in here, so a caller that fails writes its own message with the id or the
// kind of file. Nearly every writer below ends in this function; the composite writer does not,
// since its files can name other streams.
bool WriteId(HArchive archive, uint32_t id, const void* data, uint32_t bytes) {
    unsigned error = 0;
    // The third argument is the stream number. The formats made here are kept whole in one stream,
    // so 0 is right for them.
    HFile file = FileOpenIdStream(archive, id, 0, FILE_OPEN_WRITE, &error);
    // Nothing has been opened yet at this point, so there is no handle to close on the way out.
    if (!file)
        return false;
    // An empty vector may give a null data pointer. For a length of zero this one static byte
    // stands in, so FileWrite gets a valid address in that case too. It is a real case: a font
    // range without a single drawable character comes out of ContentFontRange empty and still has
    // to exist as a file.
    static const uint8_t s_none = 0;
    FileWrite(file, bytes ? data : &s_none, bytes);
    // The handle is closed before returning, so a caller can write hundreds of files in a row
    // without holding more than one stream open.
    HandleClose(file);
    return true;
}

} // namespace

// Derives the key for a marked string from its id. The constant's low 24 bits are zero, so ids
// below 2 to the power of 24 do not overlap its set bits and two different ids get two different
// keys. The function has no state: calling it again with the same id gives the same key, which
// whoever checks the strings later depends on.
uint64_t ContentStringKey(uint32_t stringId) {
    // Any fixed key will do: the demo never shows these strings, it only stores them as the
    // real files do.
    return 0x48564B4559000000ull | stringId;
}

namespace {

// Writes the string files of language 0. For each file index it fetches the texts from
// ContentStringTexts, pairs each with its key, lets StrFileBuild encode them and stores the result
// under the id the client's own path table gives for that index. It stops at the first failure,
// and the files before it stay written.
bool WriteStringFiles(HArchive archive, std::string* error) {
    // An array of encoded file names for language 0, one per string file, in the order of the file
    // index. ExtractArchiveFileId turns an entry into the numeric id WriteId needs. Taking the ids
    // from this table keeps the archive in step with what the client opens.
    const char16_t* const* paths = ConstTextGetFileIds(0);
    // Both the path table and ContentStringTexts are indexed by this number, so one index selects
    // the texts and the place they go to.
    for (unsigned index = 0; index < STRING_FILES; ++index) {
        // A new spec for each file. The ids below are counted from the number of texts already in
        // it, so a spec carried over from the previous file would shift them all.
        StrFileSpec spec;
        spec.language = 0;
        spec.fileIndex = index;
        // Strings the security table marks are stored enciphered, each under its own key.
        const uint32_t first = index * STRFILE_MAX_TEXTS;
        // ContentStringTexts returns its vector by value, and the loop keeps that temporary alive
        // until the last text is done. It holds exactly STRFILE_MAX_TEXTS entries, so each file is
        // full and the position of a text alone gives its id.
        for (const std::u16string& text : ContentStringTexts(index)) {
            // The id is the file's first id plus the number of texts added so far, so it must be
            // worked out before the push_back below. In file 2 the third text finds two entries in
            // the spec and gets the id 2 * STRFILE_MAX_TEXTS + 2. A wrong id here would also give
            // the wrong key.
            const uint32_t id = first + uint32_t(spec.texts.size());
            spec.texts.push_back({text, ConstTextIsSecured(id) ? ContentStringKey(id) : 0});
        }
        // Filled by StrFileBuild and written in one go, so a text that cannot be encoded fails
        // before this file's stream is opened.
        std::vector<uint8_t> bytes;
        // StrFileBuild is handed the error string and reports its own reason there, so nothing is
        // added to it here.
        if (!StrFileBuild(spec, &bytes, error))
            return false;
        // An id of 0 means that the table's name did not yield a file id. It is tested together
        // with the write, so file 0 is not opened by mistake.
        const uint32_t id = ExtractArchiveFileId(paths[index]);
        if (!id || !WriteId(archive, id, bytes.data(), uint32_t(bytes.size()))) {
            *error = "cannot write string file " + std::to_string(index);
            // The string tables are needed as a set, so the first gap ends the step;
            // ContentWriteArchive then skips what follows.
            return false;
        }
    }
    // Reached only when each of the files was built and stored.
    return true;
}

// Languages 1-10 get the string file that holds their own name, in their own words, so the
// options page learns every native name.
bool WriteNativeLanguageNames(HArchive archive, std::string* error) {
    // The position in this list is the language number, so the order must match the client's
    // languages and a new language goes at the end of the list. The first entry only keeps the
    // positions aligned: the loop starts at 1, and the English name comes from the ordinary string
    // files. The escapes keep the source plain ASCII.
    static const char16_t* const s_native[] = {u"English",
                                               u"\uD55C\uAD6D\uC5B4",
                                               u"Fran\u00E7ais",
                                               u"Deutsch",
                                               u"Italiano",
                                               u"Espa\u00F1ol",
                                               u"\u7E41\u9AD4\u4E2D\u6587",
                                               u"\u7B80\u4F53\u4E2D\u6587",
                                               u"\u65E5\u672C\u8A9E",
                                               u"Polski",
                                               u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"};
    // Starts at 1 because language 0 was given its complete set of string files by
    // WriteStringFiles; writing its name file here would replace real texts with the filler.
    for (unsigned language = 1; language < std::size(s_native); ++language) {
        // The string id under which this language's name is looked up. The file written below
        // belongs to the same language, so the name is stored in the language it names.
        const uint32_t nameId = LangGetNameText(language);
        StrFileSpec spec;
        spec.language = language;
        // An id splits into a file and a place in it: the quotient by STRFILE_MAX_TEXTS is the
        // file index and the remainder the position. The same pair is used three times here, for
        // the file index, for the text's place and for the path table, and the three must agree or
        // the client finds the filler where it expects the name.
        spec.fileIndex = nameId / STRFILE_MAX_TEXTS;
        // Fills the whole file with the neutral text first, so that the file has its full number
        // of entries and the one real name can be put at its fixed position. The other texts of
        // that file read "..." in this language.
        spec.texts.assign(STRFILE_MAX_TEXTS, {NEUTRAL_TEXT, 0});
        // Replaces one filler entry. The index is a remainder and so below STRFILE_MAX_TEXTS,
        // which keeps it inside the vector filled above.
        spec.texts[nameId % STRFILE_MAX_TEXTS] = {s_native[language], 0};
        std::vector<uint8_t> bytes;
        // As for the main language, the builder leaves its own message in error.
        if (!StrFileBuild(spec, &bytes, error))
            return false;
        // Here the path table of this very language is used, not that of language 0, at the index
        // of the file that holds the name. Only this one file per language is written by this
        // function.
        const uint32_t id = ExtractArchiveFileId(ConstTextGetFileIds(language)[spec.fileIndex]);
        // A name that gives no id stops the step before anything is written for this language; the
        // files of the languages before it stay in place.
        if (!id || !WriteId(archive, id, bytes.data(), uint32_t(bytes.size()))) {
            *error = "cannot write the name file of language " + std::to_string(language);
            return false;
        }
    }
    return true;
}

// The score graph's small font: "(" to ">" (digits and the colon) in 7-unit cells.
constexpr uint32_t SCORE_GRAPH_FONT = 111770;

// Every glyph file the font table names; rows of one cell height share their files' bytes.
bool WriteFontRanges(HArchive archive, std::string* error) {
    // Characters 40 to 62 in a cell 7 pixels high. This font is asked for by its own file id and
    // not through a row of the font table, so it is made apart from the loop below and does not
    // take part in the cache.
    const std::vector<uint8_t> graph = ContentFontRange(40, 62, 7);
    // Failing here leaves the other fonts unwritten too; the whole step then counts as failed.
    if (!WriteId(archive, SCORE_GRAPH_FONT, graph.data(), uint32_t(graph.size()))) {
        *error = "cannot write font file " + std::to_string(SCORE_GRAPH_FONT);
        return false;
    }
    // A pointer to pairs: ranges[slot][0] is the first and ranges[slot][1] the last character of
    // the file in that slot. The ranges belong to the slots and not to the rows, so the rows of
    // the table cut the character set in the same way and differ in cell height.
    const uint32_t(*ranges)[2] = ConstFontGetRanges();
    // Glyph records made so far, by first character, last character and cell height, since these
    // three are all that ContentFontRange depends on. Scaling filters each glyph texel by texel,
    // so two rows with the same height and range reuse the bytes. Leaving the height out of the
    // key would give a row glyphs of the wrong size.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint8_t>> made;
    // Rows and slots are walked completely, so two rows that name different files for the same
    // glyphs both get their files.
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        const ConstFontRow* font = ConstFontGet(row);
        for (unsigned slot = 0; slot < CONST_FONT_FILES; ++slot) {
            // A row need not have a file in each slot; an empty slot names none and is passed
            // over.
            if (!font->files[slot])
                continue;
            // The key is built from the values and not from row or slot numbers, so equal fonts
            // meet in the cache wherever they stand in the table.
            const auto key = std::make_tuple(ranges[slot][0], ranges[slot][1], font->extentY);
            // The search comes first so that ContentFontRange runs only when the key is new.
            // Calling emplace directly would make the glyphs each time and throw them away when
            // the key was there already.
            auto found = made.find(key);
            if (found == made.end())
                found = made.emplace(key, ContentFontRange(ranges[slot][0], ranges[slot][1],
                                                           font->extentY))
                            .first;
            // A reference into the map, not a copy. Elements of a std::map stay where they are
            // when others are added, so it is good for the rest of this turn.
            const std::vector<uint8_t>& bytes = found->second;
            // The cache shares bytes, not files: each named file gets its own copy in the archive,
            // since the client opens it by its own id.
            const uint32_t id = ExtractArchiveFileId(font->files[slot]);
            // The vector may be empty, for a range without a drawable character, and that is not
            // an error: WriteId then makes an empty file. Only a name without an id or a stream
            // that does not open fails here, and in the first case the message shows file 0.
            if (!id || !WriteId(archive, id, bytes.data(), uint32_t(bytes.size()))) {
                *error = "cannot write font file " + std::to_string(id);
                return false;
            }
        }
    }
    // All files are stored by now; the cache is freed with the function.
    return true;
}

} // namespace

namespace {

// Whether texel (x, y) of a caption cell, counted from its top left, is part of its glyph:
// a cross to close, two stacked windows to restore, a bar along the foot to minimise.
bool Outline(int x, int y, int x0, int y0, int x1, int y1) {
    // Both corners belong to the rectangle: from (4, 8) to (13, 16) it is 10 texels wide and 9
    // high.
    const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
    // The left, right and bottom sides are one texel thick, while y0 and y0 + 1 together make the
    // thicker top. A texel strictly within these sides gives false, so the window's inside keeps
    // the colour of the button.
    return inside && (x == x0 || x == x1 || y <= y0 + 1 || y == y1); // a title bar two high
}

// Tells ContentArtPixels whether a texel of the caption strip is ink. The images come in pairs, a
// glyph at rest and the same glyph pushed: 0 and 1 close, 2 and 3 restore, 4 and 5 minimise. The
// coordinates are signed on purpose, since the shift for a pushed image takes the first column and
// row to -1, which must compare as less than the glyph's bounds.
bool CaptionGlyph(uint32_t image, int x, int y) {
    // Odd images are pushed. Subtracting one from the coordinates moves the drawing one texel
    // right and down: texel (6, 6) of a pushed image is judged as (5, 5), the corner of the cross.
    // The glyphs end at 16 at the latest, so the shifted ones end at 17 and still fit their cell
    // of 21.
    if (image % 2) { // pushed: the glyph pressed in
        --x;
        --y;
    }
    // Halving drops the pushed bit and leaves the glyph's number, so both images of a pair share
    // the drawing code and cannot drift apart.
    switch (image / 2) {
    case 0:
        // A cross in the square from 5 to 15, centred on (10, 10). One diagonal is x = y, the
        // other x + y = 20, and the tolerance of one on each side makes the strokes three texels
        // wide along a row. For instance (5, 15) lies on the second diagonal, as 5 + 15 - 20 = 0,
        // and (7, 10) on neither. The bounds cut the strokes off square at the ends.
        return x >= 5 && x <= 15 && y >= 5 && y <= 15 &&
               (std::abs(x - y) <= 1 || std::abs(x + y - 20) <= 1);
    case 1: {
        // The whole area of the front window, its inside included. It is used to hide the part of
        // the rear window that lies behind it, which makes the two outlines read as one window on
        // top of the other.
        const bool front = x >= 4 && x <= 13 && y >= 8 && y <= 16;
        // The front window's outline is drawn in full, the rear one's only outside the front
        // window's area. Texel (7, 12) is a corner of the rear window but lies inside the front
        // one, so it stays clear; (16, 12), the rear window's other lower corner, is beyond x = 13
        // and is drawn.
        return Outline(x, y, 4, 8, 13, 16) || (!front && Outline(x, y, 7, 4, 16, 12));
    }
    // Takes images 4 and 5, and any image number above them as well; the caller limits the number
    // to the images the strip has.
    default:
        // A solid bar 11 texels wide and 3 high, as wide as the cross and ending one row above the
        // foot of the front window, so that the three buttons look alike in weight.
        return x >= 5 && x <= 15 && y >= 13 && y <= 15;
    }
}

// The digits of the key labels, three texels by five, a row of bits each, left texel high.
constexpr uint8_t DIGIT_ROWS[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// A key label sheet texel: glyphs 0-8 are the keys 1-9 and glyph 9 the key 0, each digit drawn
// three times its size in the upper left of its cell; the other glyphs (keys without a label of
// their own, or none) stay clear.
bool KeyGlyphInk(uint32_t x, uint32_t y) {
    // The sheet is judged texel by texel: first the cell is found, then the place in the cell,
    // then the bit of the digit that covers it. ContentArtPixels calls this for two pictures, the
    // key labels and the item labels, so a change here shows in both.
    const uint32_t cell = CONTENT_KEY_GLYPH_CELL;
    // Cells are numbered along the rows: the second cell of the second row has the number
    // CONTENT_KEY_GLYPHS_ACROSS + 1.
    const uint32_t glyph = (y / cell) * CONTENT_KEY_GLYPHS_ACROSS + x / cell;
    // The column has to be tested on its own. A texel to the right of the last column would
    // otherwise be counted as a cell of the next row and show a part of that row's digit. Numbers
    // above 9 have no digit, and leaving early also keeps the table index below in range.
    if (x / cell >= CONTENT_KEY_GLYPHS_ACROSS || glyph > 9)
        return false;
    // The texel's place within its cell, counted from the cell's top left corner.
    const uint32_t dx = x % cell, dy = y % cell;
    // The digit covers 9 x 15 texels, three for each of its 3 columns and 5 rows, starting 4
    // texels in from the left and the top. The rest of the cell is clear. The test for less than 4
    // must come before the subtractions below, which are unsigned and would wrap round.
    if (dx < 4 || dy < 4 || dx >= 4 + 9 || dy >= 4 + 15)
        return false;
    // The order of the keys on the keyboard, not of the numbers: cell 0 shows 1, cell 8 shows 9
    // and cell 9 shows 0.
    const uint32_t digit = glyph == 9 ? 0 : glyph + 1;
    // Dividing by 3 takes a texel back to the small 3 x 5 drawing. The left column is the highest
    // of three bits, hence the shift by 2 minus the column. In cell 0, digit 1, the top row is the
    // value 2, binary 010: dx = 4 gives column 0 and a shift of 2, so no ink; dx = 7 gives column
    // 1 and a shift of 1, so ink. A row value above 7 would have no column for its upper bits.
    return (DIGIT_ROWS[digit][(dy - 4) / 3] >> (2 - (dx - 4) / 3)) & 1;
}

// A check mark's texel: 0 clear ground, 1 the box's inside, 2 ink (its edge or the tick).
unsigned CheckTexel(uint32_t image, int x, int y) {
    // The images, as this function and CheckColor treat them: 0 is an empty box, 1 the same
    // pushed, 2 a ticked box, 3 the same pushed, 4 a ticked box in the dim ink; from 5 on the box
    // is empty and dim. The pushed ones are drawn one texel further right and down, by the same
    // shift as in CaptionGlyph.
    if (image == 1 || image == 3) { // pushed: the box pressed in
        --x;
        --y;
    }
    // The box runs from 3 to 17 both ways, 15 texels a side. What lies outside is clear, so the
    // label's background shows around it; a pushed image's coordinate of -1 also ends here.
    if (x < 3 || y < 3 || x > 17 || y > 17)
        return 0;
    // The box's edge, one texel thick. It is ink, so it takes the dim colour together with the
    // tick.
    if (x == 3 || y == 3 || x == 17 || y == 17)
        return 2;
    // Image 5 and above fall outside the range on purpose: they are boxes without a tick.
    const bool ticked = image >= 2 && image <= 4;
    // Two strokes: down from (6, 10) to (9, 13), then up to (14, 6), each two texels thick.
    const bool shortStroke = x >= 6 && x <= 9 && (y - x == 4 || y - x == 3);
    // This stroke rises to the right, so the sum of x and y is constant along it, while on the
    // short one the difference is. Both strokes take in (9, 13), as 13 - 9 = 4 and 9 + 13 = 22,
    // which joins them without a gap.
    const bool longStroke = x >= 9 && x <= 14 && (x + y == 22 || x + y == 21);
    // The condition covers the whole of the "and" part: without a tick each texel inside the box
    // gives 1, the plain inside, wherever the strokes would run.
    return ticked && (shortStroke || longStroke) ? 2 : 1;
}

// Whether a texel centre lies inside the arrowhead of a side x side picture: the tip at the
// top middle, the barbs at the lower corners and a notch up the middle of the foot.
bool InArrow(float x, float y, float side) {
    // The measures are shares of the side, so the same arrow fits a picture of another size. For a
    // side of 32 the tip is at (16, 2) and the notch at (16, 22).
    const float tip[2] = {side / 2, side / 16}, notch[2] = {side / 2, side * 11 / 16};
    // The foot is the lowest line the barbs reach and half is the arrow's half width there. For a
    // side of 32 they are 30 and 11, so the arrow spans x from 5 to 27 at its widest and keeps
    // clear of the picture's edges.
    const float foot = side * 15 / 16, half = side * 11 / 32;
    // The allowed distance from the middle line grows evenly from 0 at the tip to half at the
    // foot. With a side of 32 and y = 16 it is 11 * 14 / 28 = 5.5, so x may run from 10.5 to 21.5.
    // The tests for tip and foot come first and cut the triangle off at both ends.
    if (y < tip[1] || y > foot || std::fabs(x - tip[0]) > half * (y - tip[1]) / (foot - tip[1]))
        return false;
    // Below the notch's slopes the foot is cut away.
    return y < notch[1] + (foot - notch[1]) * std::fabs(x - notch[0]) / half;
}

// An arrow texel: clear ground, the frame where a neighbour lies outside, the colour within.
uint32_t ArrowColor(const ContentArt& art, uint32_t x, uint32_t y) {
    // The arrow is scaled by the width alone, so a picture drawn this way should be square; in
    // another shape the arrow would not fill the height or would run out of it.
    const float side = float(art.width);
    // Judges this texel or a neighbour by its centre, half a texel in from its corner, which keeps
    // the two halves of the arrow alike. With a side of 32 the middle line x = 16 falls between
    // texels 15 and 16, and their centres are both half a texel away from it. A neighbour off the
    // picture is only a point to the test, so the border needs no special case.
    const auto inside = [&](int dx, int dy) {
        return InArrow(float(x) + 0.5f + float(dx), float(y) + 0.5f + float(dy), side);
    };
    // Outside the arrow the texel is fully clear, colour and alpha both 0, which is what lets the
    // ground or the map show round the arrow.
    if (!inside(0, 0))
        return 0;
    // A texel whose four direct neighbours are inside is the body; one with a neighbour outside
    // belongs to the outline. That gives an outline one texel thick along slopes and notch alike.
    // In a picture of 32 the first row with texels in the arrow is row 3, whose upper neighbours
    // are outside, so the tip is all outline. Diagonal neighbours are not asked.
    return inside(-1, 0) && inside(1, 0) && inside(0, -1) && inside(0, 1) ? art.color : art.frame;
}

// Turns CheckTexel's answer into a colour. The shape and the colour are kept apart so that the dim
// images can share the drawing of the normal ones: from image 4 on only the ink changes. The
// inside is the picture's own colour from the art table, and the ground outside the box is clear.
uint32_t CheckColor(uint32_t image, unsigned texel, uint32_t inside) {
    if (!texel)
        return 0;
    // The inside keeps its colour in the dim images too; only edge and tick are dimmed.
    if (texel == 1)
        return inside;
    return image >= 4 ? CONTENT_CHECK_DIM_INK : CONTENT_GLYPH_INK;
}

} // namespace

namespace {

// Makes one picture of the art table, or a picture described on the spot by WriteTableFiles, and
// stores it under its file id. The way is the same for both: pixels from ContentArtPixels, bytes
// in the order the encoder takes, a TGA file in memory, then WriteId. False means that either the
// encoding or the writing failed; the caller adds the message.
bool WriteArt(HArchive archive, const ContentArt& art) {
    // One value per texel, row after row from the top left, alpha in the highest byte.
    const std::vector<uint32_t> pixels = ContentArtPixels(art);
    // Four bytes for each pixel, sized in advance since the loop writes by index.
    std::vector<uint8_t> bits(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Splitting by shifts fixes the byte order whatever the machine's own is: 0xFF3060C0
        // becomes C0, 60, 30, FF. Copying the words as they lie in memory would give this order
        // only on a little-endian machine.
        for (unsigned b = 0; b < 4; ++b)
            bits[4 * i + b] = uint8_t(pixels[i] >> (8 * b)); // B, G, R, A in memory
    }
    // The encoder takes an array of levels. There is one, the picture at full size, so no smaller
    // copies are stored.
    const uint8_t* levels[1] = {bits.data()};
    TArray<uint8_t> file;
    // The two sizes and the format must describe the buffer above exactly, since the encoder gets
    // a bare pointer without a length. Four bytes a texel is what GR_FORMAT_ARGB8888 stands for
    // here.
    if (!ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, Coord2u{art.width, art.height}, 1, &file))
        return false;
    // Only a picture that was encoded reaches this line, so a failed encoding does not leave an
    // empty file under the id.
    return WriteId(archive, art.fileId, file.Ptr(), file.Count());
}

// Writes the five digit sheets, 4 x 4 cells each, where a cell is filled with one colour from
// ContentDigitColor. They bypass ContentArtPixels, which knows a body and a frame colour for a
// picture and not sixteen. Since the colour depends on the sheet and the cell, a digit drawn from
// the wrong place can be told by its colour.
bool WriteDigitSheets(HArchive archive, std::string* error) {
    // A sheet is four cells wide and four high.
    constexpr uint32_t SIDE = 4 * CONTENT_DIGIT_CELL;
    // The sheet number is also the index into CONTENT_DIGIT_SHEETS, so the bound must not go
    // beyond the entries that array has.
    for (uint32_t sheet = 0; sheet < 5; ++sheet) {
        // A fresh buffer for each sheet; the loops below set each of its bytes, so its starting
        // zeros do not matter.
        std::vector<uint8_t> bits(SIDE * SIDE * 4);
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x) {
                // Cells are counted along the rows, 0 to 15: a texel in the third column of the
                // second row belongs to cell 1 * 4 + 2 = 6. The factor 4 is the number of cells
                // across and must change together with SIDE.
                const uint32_t cell = (y / CONTENT_DIGIT_CELL) * 4 + x / CONTENT_DIGIT_CELL;
                // Depends on the cell and not on the texel, so the whole cell is one flat colour
                // without a border.
                const uint32_t argb = ContentDigitColor(sheet, cell);
                // The same byte order as in WriteArt: blue first, alpha last.
                for (unsigned b = 0; b < 4; ++b)
                    bits[4 * (y * SIDE + x) + b] = uint8_t(argb >> (8 * b)); // B, G, R, A
            }
        // A single level, as for the other pictures made here.
        const uint8_t* levels[1] = {bits.data()};
        TArray<uint8_t> file;
        // The "or" stops at the first failure, so the file is not written from an encoding that
        // failed. Both cases share one message, which names the sheet's file id.
        if (!ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, Coord2u{SIDE, SIDE}, 1, &file) ||
            !WriteId(archive, CONTENT_DIGIT_SHEETS[sheet], file.Ptr(), file.Count())) {
            *error = "cannot write digit sheet " + std::to_string(CONTENT_DIGIT_SHEETS[sheet]);
            // The sheets already written stay; the caller treats the archive as failed.
            return false;
        }
    }
    return true;
}

// Turns text into bytes with the low byte of each unit first. It adds no byte-order mark, so the
// text has to bring its own: the licence text starts with U+FEFF, which comes out as FF FE, the
// sign of this byte order. Surrogate pairs need no care, as their two units are written one after
// the other.
std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        // Narrowing to a byte keeps the low eight bits, and the next line takes the high ones;
        // swapping the two lines would turn the byte order round and contradict the mark.
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    return bytes;
}

// Decides which of the table's files WriteTableFiles makes as pictures. The licence text has a
// branch of its own there, and a kind that is in neither place gets the marker. A new kind of
// picture has to be added here, or its files become markers that cannot be shown.
bool IsImage(ConstFileKind kind) {
    // The listed kinds share one answer, so the order of the cases is free.
    switch (kind) {
    case ConstFileKind::MapImage:
    case ConstFileKind::SkillIcon:
    case ConstFileKind::StorePicture:
    case ConstFileKind::GuildEmblem:
    case ConstFileKind::GuildCape:
    case ConstFileKind::WorldImage:
    case ConstFileKind::Streak:
        return true;
    // Maps, models and the like end here, and so does a kind added to the enumeration later.
    default:
        return false;
    }
}

// Every file the constant tables name: images as small framed art of a colour of their
// own, licence texts as UTF-16 text, the rest (maps, models) as a marker no loader takes.
bool WriteTableFiles(HArchive archive, bool startupContent, std::string* error) {
    // The file ids still to be written, with their kinds. Collecting them first makes it possible
    // to strike out those that are written elsewhere, and the map drops repeated ids, so a file
    // that several tables name is made once. It also gives a fixed order, by id.
    std::map<uint32_t, ConstFileKind> files;
    // The enumeration calls back with each id and hands the context pointer through. The lambda
    // captures nothing and gets at the map by that pointer alone, so the pointer must stay the
    // address of this map and the cast must name its exact type.
    ConstEnumFileIds(
        [](uint32_t id, ConstFileKind kind, void* context) {
            // emplace leaves an entry alone that is already there, so an id reported twice keeps
            // the kind of its first report.
            static_cast<std::map<uint32_t, ConstFileKind>*>(context)->emplace(id, kind);
        },
        &files);
    // Files with an entry in the art table were written just before with their proper sizes and
    // shapes. Without this step they would be written a second time here as small plain pictures.
    for (const ContentArt& art : ARTS)
        files.erase(art.fileId);
    // When the caller does not want the start-up files, they are taken off the list, so the
    // archive lacks them unless another step writes them. The flag acts on this list alone: art
    // table entries, world pictures and the later steps are not affected by it.
    if (!startupContent) {
        unsigned count = 0;
        // A list of file ids and its length, looked up by the manifest's number.
        const uint32_t* ids = ConstManifestGet(CONTENT_STARTUP_MANIFEST, &count);
        // Erasing an id that is not in the map does nothing, so the manifest may name files the
        // tables do not, or files struck out above.
        for (unsigned i = 0; i < count; ++i)
            files.erase(ids[i]);
    }
    // What is left is written in the order of the ids. The kind alone decides the form of the
    // file.
    for (const auto& [id, kind] : files) {
        // These pictures are left to ContentWriteWorldPictures, which runs right after this step.
        // The test is made here and not in the lists above because it is a question about the id
        // and not a table.
        if (ContentIsWorldPicture(id))
            continue; // written at its size
        // Each of the three branches sets this, so one test at the end serves them all.
        bool written = false;
        // Pictures are the kinds the client may draw, so they must be real files that can be
        // loaded; the other kinds can do with a placeholder.
        if (IsImage(kind)) {
            // Scatters neighbouring ids over the colours: the product wraps at 32 bits, its upper
            // 24 bits become red, green and blue, and alpha is set to full. Id 1 gives 0x9E3779B1,
            // shifted 0x9E3779, so the colour is 0xFF9E3779. The colour depends on the id alone
            // and so is the same at each run, which lets a test or a person tell which file is on
            // the screen.
            const uint32_t color = 0xFF000000u | ((id * 2654435761u) >> 8);
            // A skill's icon carries its letter, large enough to read on the skill bar.
            const uint32_t side =
                kind == ConstFileKind::SkillIcon ? CONTENT_SKILL_ICON_SIDE : CONTENT_TABLE_ART_SIDE;
            // An entry made up on the spot, square and with a black frame. It goes through
            // ContentArtPixels like the table's entries, and that is where the letter of a skill
            // icon is added: the side must be CONTENT_SKILL_ICON_SIDE for it, as the letter is
            // drawn only at that width.
            written = WriteArt(archive, {id, side, side, color, 0xFF000000u});
        } else if (kind == ConstFileKind::LicenceText) {
            // The number is made as narrow text because the standard library has no direct way to
            // char16_t text; its digits are widened one by one below.
            const std::string number = std::to_string(id);
            // Starts with the byte-order mark, since Utf16Bytes does not add one. The file id at
            // the end makes the texts differ, so it can be seen which licence file was opened.
            std::u16string text = u"\uFEFFHalvorn licence agreement, file ";
            // Copying char by char to char16_t is right here because decimal digits are ASCII and
            // have the same value in both.
            text.append(number.begin(), number.end());
            const std::vector<uint8_t> bytes = Utf16Bytes(text);
            written = WriteId(archive, id, bytes.data(), uint32_t(bytes.size()));
        } else {
            // Eight bytes: seven letters and the kind as the last one. The file exists and has a
            // content, and the last byte tells which kind of file the tables expect under the id.
            // The kind is cut to a byte, so the numbers of the kinds have to stay below 256 to be
            // told apart.
            const uint8_t marker[8] = {'H', 'V', 'T', 'A', 'B', 'L', 'E', uint8_t(kind)};
            written = WriteId(archive, id, marker, sizeof(marker));
        }
        // One message for the three branches; the id is enough to find the kind again.
        if (!written) {
            *error = "cannot write table file " + std::to_string(id);
            return false;
        }
    }
    // Reached with an empty list as well, which counts as success.
    return true;
}

} // namespace

namespace {

// The progress bars' fill pieces are laid with their fill's edge at the bar's value: coloured
// left of the edge (as a share of the piece's width) and clear beyond, so that a bar shows how
// far it is filled. Stat and colour bars put the edge a third and seven eighteenths of the way,
// the action bars at 183 of 256.
struct BarFill {
    // The picture in the art table to which the share below applies. The size and the colours stay
    // in the art table; this one adds only where the fill ends.
    uint32_t fileId;
    // The edge as a fraction, edge over width, in the units the bar's own layout uses and not in
    // texels of the picture. Keeping two integers lets ContentArtPixels compare exactly, where a
    // decimal for one third would be rounded.
    uint32_t edge, width;
};
// Wide fills with 183 of 256, square ones with a third and two with seven eighteenths. For the
// sizes in the art table that makes 46 of 64 columns, 11 of 32 and 25 of 64. A picture listed here
// must not rely on another drawing rule before it in ContentArtPixels, because the fill rule sets
// each texel anew.
constexpr BarFill BAR_FILLS[] = {
    {205419, 183, 256}, {205420, 183, 256}, {205421, 183, 256}, {205422, 183, 256}, {205426, 1, 3},
    {205427, 1, 3},     {205428, 1, 3},     {205429, 1, 3},     {205430, 1, 3},     {205431, 1, 3},
    {205432, 1, 3},     {205433, 1, 3},     {205434, 1, 3},     {205435, 1, 3},     {205436, 1, 3},
    {198581, 7, 18},    {198582, 7, 18},
};
// Their frames, flashes and state marks lie over the fill: a band along the edge, clear inside.
constexpr uint32_t BAR_FRAMES[] = {205423, 205424, 205425, 205437, 205438,
                                   205439, 205440, 205441, 198583};

// Looks a picture up among the fills and returns the entry in the static table, or null for the
// many pictures that are no bar fill. The table is short, so a plain search does; the first match
// wins if an id is listed twice.
const BarFill* FindBarFill(uint32_t fileId) {
    // The loop takes a reference, which matters because the address of the entry is returned: the
    // address of a copy would be dead on return.
    for (const BarFill& fill : BAR_FILLS)
        if (fill.fileId == fileId)
            return &fill;
    // Null is the normal answer, and ContentArtPixels uses it as the sign to skip the fill rule.
    return nullptr;
}

// Frames have no share of their own to look up, so a yes or no is enough. They are handled
// together with the card border and the inset panels, whose insides are cleared in the same way.
bool IsBarFrame(uint32_t fileId) {
    return std::find(std::begin(BAR_FRAMES), std::end(BAR_FRAMES), fileId) != std::end(BAR_FRAMES);
}

} // namespace

// Draws a picture from its entry. Each texel begins as frame or body colour and then passes a row
// of tests on the file id; a test that matches replaces the colour, and where two match the later
// one stays. A new special picture gets a test of its own, placed after those it must override.
// The result holds one 0xAARRGGBB value a texel, row by row from the top left. Nothing is written
// or kept, so tests can call it to learn what a file should look like.
std::vector<uint32_t> ContentArtPixels(const ContentArt& art) {
    // Multiplied as size_t, so the product is not cut to 32 bits.
    std::vector<uint32_t> pixels(size_t(art.width) * art.height);
    // Asked once for the picture and not for each texel, since the answer depends on the file id
    // alone. The same holds for the next line.
    const BarFill* fill = FindBarFill(art.fileId);
    const bool barFrame = IsBarFrame(art.fileId);
    for (uint32_t y = 0; y < art.height; ++y) {
        for (uint32_t x = 0; x < art.width; ++x) {
            // The frame is the outermost ring, one texel thick. Comparing x + 1 with the width
            // instead of x with the width minus 1 avoids an unsigned wrap for a width of 0.
            const bool edge = x == 0 || y == 0 || x + 1 == art.width || y + 1 == art.height;
            // The default look of a picture, and the final one for those no test below matches. A
            // flat colour with a differing ring shows at a glance whether a picture is placed,
            // stretched or cut off wrongly.
            uint32_t color = edge ? art.frame : art.color;
            // The number of the image in a strip of caption cells. Two pictures use it, the
            // caption buttons and the check marks, which share the cell size. For the others the
            // value has no meaning and is not looked at.
            const uint32_t image = x / CONTENT_CAPTION_CELL;
            // The glyph is laid over the plain button, whose frame and colour stay around it. The
            // strip is wider and higher than its images, so the tests on the image number and on y
            // keep ink out of the unused rest; the row test also comes before the glyph's
            // coordinates are taken from x and y.
            if (art.fileId == CONTENT_CAPTION_ART && image < CONTENT_CAPTION_IMAGES &&
                y < CONTENT_CAPTION_CELL &&
                CaptionGlyph(image, int(x % CONTENT_CAPTION_CELL), int(y)))
                color = CONTENT_GLYPH_INK;
            // These two sheets have no ground: what is not a digit is clear, so the frame and
            // colour of their entries do not show. The ink is one colour for both, so the sheets
            // come out the same where their sizes agree.
            if (art.fileId == CONTENT_KEY_GLYPH_ART || art.fileId == CONTENT_ITEM_LABEL_ART)
                color = KeyGlyphInk(x, y) ? CONTENT_GLYPH_INK : 0;
            // A sheet of cells that are laid over an item's picture. Each cell is a hollow
            // rectangle in the entry's colour, clear inside so that the item stays visible, and
            // the entry's frame colour is not used.
            if (art.fileId == CONTENT_ITEM_OVERLAY_ART) {
                // The cell is not square, so its width and height come as a pair, width first; the
                // remainders give the place within the cell.
                const uint32_t ox = x % CONTENT_ITEM_OVERLAY_CELL[0],
                               oy = y % CONTENT_ITEM_OVERLAY_CELL[1];
                // The distance to the nearest of the cell's four sides, 0 on the outermost ring.
                // The last column of a cell has the place width - 1, hence the subtraction, which
                // cannot wrap because a remainder is at most that.
                const uint32_t inCell =
                    std::min(std::min(ox, oy), std::min(CONTENT_ITEM_OVERLAY_CELL[0] - 1 - ox,
                                                        CONTENT_ITEM_OVERLAY_CELL[1] - 1 - oy));
                color = inCell < CONTENT_CARD_BORDER_BAND ? art.color : 0;
            }
            // This picture and the two after it are drawn completely by a function of their own,
            // which gets the texel's place and nothing of the entry. The colours given for them in
            // the art table therefore do not reach the file, though the sizes do.
            if (art.fileId == CONTENT_MENU_ICON_ART)
                color = ContentMenuIconPixel(x, y);
            // As with the menu icons, the function decides the frame too, so the ring drawn as the
            // default is replaced.
            if (art.fileId == CONTENT_BAG_BUTTON_ART)
                color = ContentBagButtonPixel(x, y);
            // The coins are drawn on their own sheet, and the texel's place is counted from the
            // sheet's corner and not from a cell's.
            if (art.fileId == CONTENT_COIN_ART)
                color = ContentCoinPixel(x, y);
            // The logos carry a word on their plain colour. The ring is left out, so they keep the
            // frame of their entry, and the word is fitted to the picture by the width and height
            // handed over, so one word serves logos of different sizes.
            if (std::find(std::begin(CONTENT_LOGO_ARTS), std::end(CONTENT_LOGO_ARTS), art.fileId) !=
                    std::end(CONTENT_LOGO_ARTS) &&
                !edge)
                color = ContentWordPixel(CONTENT_LOGO_WORD, art.color, art.width, art.height, x, y);
            // The same way of drawing as for the logos with another word: colour and frame from
            // the entry, the word within. It makes an empty card tell itself apart from a picture
            // that merely has not loaded.
            if (art.fileId == CONTENT_EMPTY_CARD_ART && !edge)
                color = ContentWordPixel(CONTENT_EMPTY_CARD_WORD, art.color, art.width, art.height,
                                         x, y);
            // The letter is 0 for a file that is no skill icon, and then nothing changes. The test
            // on the width matters as well: the letter is drawn only on icons of the full side,
            // the size WriteTableFiles gives them, so a picture of another size under such an id
            // keeps its plain look.
            if (const char letter = ContentSkillIconLetter(art.fileId);
                letter && art.width == CONTENT_SKILL_ICON_SIDE)
                color = ContentGlyphIconPixel(letter, art.color, art.width, x, y);
            // The arrow replaces body and frame alike. The entry's two colours are still used, the
            // body colour for the arrow's inside and the frame colour for its outline, while the
            // rest of the square becomes clear.
            if (std::find(std::begin(CONTENT_ARROW_ARTS), std::end(CONTENT_ARROW_ARTS),
                          art.fileId) != std::end(CONTENT_ARROW_ARTS))
                color = ArrowColor(art, x, y);
            // The strip of check marks. Unlike the caption strip it has no ground: right of the
            // last image and below the cells the picture is cleared, because a check mark is drawn
            // over whatever is behind the control. The shape comes from CheckTexel and the ink
            // from CheckColor, and both must be given the same image number, or a dim image would
            // get a bright tick.
            if (art.fileId == CONTENT_CHECK_ART)
                color = image < CONTENT_CHECK_IMAGES && y < CONTENT_CAPTION_CELL
                            ? CheckColor(image,
                                         CheckTexel(image, int(x % CONTENT_CAPTION_CELL), int(y)),
                                         art.color)
                            : 0;
            // The distance to the nearest side of the whole picture: 0 on the frame, 1 on the ring
            // within it. In a picture 32 wide and high, texel (5, 30) has the distance min(5, 30,
            // 26, 1) = 1.
            const uint32_t fromEdge =
                std::min(std::min(x, y), std::min(art.width - 1 - x, art.height - 1 - y));
            // Whether the picture is one of the panels that lie over other content and so must be
            // hollow.
            const bool inset =
                std::find(std::begin(CONTENT_INSET_ARTS), std::end(CONTENT_INSET_ARTS),
                          art.fileId) != std::end(CONTENT_INSET_ARTS);
            // Card border, bar frames and insets keep a band of CONTENT_CARD_BORDER_BAND texels
            // along their sides and lose what is within. They are drawn on top of a card, a fill
            // or a page, so a filled inside would hide it. The outermost ring of the band has the
            // frame colour, the rest of it the body colour, both set as the default above.
            if ((art.fileId == CONTENT_CARD_BORDER_ART || barFrame || inset) &&
                fromEdge >= CONTENT_CARD_BORDER_BAND)
                color = 0;
            // The edge is tested at the texel's centre: (x + 1/2) / width of the picture against
            // edge / width of the fill, multiplied out so that integers do. For 183 of 256 on a
            // picture 64 wide, 2x + 1 must be below 91.5, so columns 0 to 45 are coloured and 46
            // onward are clear. At exactly the edge a texel would be clear.
            if (fill) {
                // Rows inside are the colour to the edge; the top and bottom rows frame it.
                const bool filled =
                    uint64_t(2 * x + 1) * fill->width < uint64_t(2) * fill->edge * art.width;
                // Only the top and bottom rows take the frame colour. A rim on the left or at the
                // edge itself would be drawn as a vertical line through a bar that is pieced
                // together from this picture.
                const bool rim = y == 0 || y + 1 == art.height;
                // Sets the colour in each case and so overrides the default frame, the right-hand
                // ring included: beyond the edge the picture is clear in the rim rows too.
                color = !filled ? 0 : rim ? art.frame : art.color;
            }
            // The place within a cell of the skill border sheet. The cells are square, so one size
            // serves both directions.
            const uint32_t cell = CONTENT_SKILL_FRAMES_CELL, cx = x % cell, cy = y % cell;
            // The sheet holds several borders, so the band is measured from the sides of each cell
            // and not from those of the picture as for the card border above. Within the band the
            // default colours stay; the inside is cleared so that the skill's icon can be seen
            // through the border.
            if (art.fileId == CONTENT_SKILL_FRAMES_ART &&
                std::min(std::min(cx, cy), std::min(cell - 1 - cx, cell - 1 - cy)) >=
                    CONTENT_CARD_BORDER_BAND)
                color = 0;
            // The place within a cell of the glow pictures. A glow with one image is a single
            // cell, an animated one a sheet of them, and the remainder treats both alike.
            const uint32_t gx = x % CONTENT_SKILL_GLOW_CELL, gy = y % CONTENT_SKILL_GLOW_CELL;
            // The last place in a cell, used to measure from the right and the lower side.
            const uint32_t glowEdge = CONTENT_SKILL_GLOW_CELL - 1;
            // A glow is a lit rim. Its inside is set to a fixed neutral colour instead of a clear
            // one, which is the difference from the borders above: the value is meant for pictures
            // that are blended over the icon, and taking 0 here instead would change what the
            // blend does to it.
            if (std::find(std::begin(CONTENT_SKILL_GLOW_ARTS), std::end(CONTENT_SKILL_GLOW_ARTS),
                          art.fileId) != std::end(CONTENT_SKILL_GLOW_ARTS) &&
                std::min(std::min(gx, gy), std::min(glowEdge - gx, glowEdge - gy)) >=
                    CONTENT_CARD_BORDER_BAND)
                color = CONTENT_SKILL_GLOW_NEUTRAL;
            // A strip of square cells with two looks. The mask cell is one flat colour from side
            // to side, since it is what gets tinted; the others are hollow frames to be laid over
            // a swatch, with the band of the entry's colours left as it is.
            if (art.fileId == CONTENT_SWATCH_ART) {
                // The place within a cell, for measuring the band; the mask cell does not need it.
                const uint32_t sx = x % CONTENT_SWATCH_CELL, sy = y % CONTENT_SWATCH_CELL;
                // The mask test comes first, so the mask stays solid: the hollowing in the branch
                // after it would clear its middle, and a tinted swatch would show as an empty
                // frame.
                if (x / CONTENT_SWATCH_CELL == CONTENT_SWATCH_MASK)
                    color = CONTENT_SWATCH_MASK_COLOR;
                else if (std::min(std::min(sx, sy), std::min(CONTENT_SWATCH_CELL - 1 - sx,
                                                             CONTENT_SWATCH_CELL - 1 - sy)) >=
                         CONTENT_CARD_BORDER_BAND)
                    color = 0;
            }
            // The only place where a texel is stored, after all the tests, so each test may freely
            // replace what an earlier one chose. The index is formed in size_t like the size of
            // the vector.
            pixels[size_t(y) * art.width + x] = color;
        }
    }
    // An entry with a width or height of 0 gives an empty vector.
    return pixels;
}

// Gives the whole art table and its length through count, which must not be null. The entries are
// constants that live as long as the program, so the pointer may be kept. The order is that of the
// table, which is also the order in which ContentWriteArchive writes them.
const ContentArt* ContentArtGet(unsigned* count) {
    *count = unsigned(sizeof(ARTS) / sizeof(ARTS[0]));
    // The table itself and not a copy, so an address found in it can be compared with one from
    // ContentArtFind.
    return ARTS;
}

// Looks up an entry by file id, for a caller that wants to know how a picture was made. Null means
// that the table does not describe the file; it may still be in the archive, since WriteTableFiles
// and other steps make pictures without an entry here.
const ContentArt* ContentArtFind(uint32_t fileId) {
    // A plain search from the start. The table is grouped by screens and not sorted by id, so a
    // binary search would miss entries.
    const ContentArt* art =
        std::find_if(std::begin(ARTS), std::end(ARTS),
                     [fileId](const ContentArt& a) { return a.fileId == fileId; });
    // The end of the array is not a valid entry, so it is turned into null before it leaves the
    // function.
    return art == std::end(ARTS) ? nullptr : art;
}

namespace {

// Turns a table of lines into the text of a profile by filling a real profile object and asking it
// for its text. That way the text follows the same rules the client's reader expects, and no
// formatting code has to be kept here. The number of lines is taken from the array's type, so a
// table can grow without a count beside it; a pointer would not compile.
template <size_t N> std::u16string ProfileText(const FormLine (&lines)[N]) {
    // An empty profile that belongs to this call. Each table gets its own, so the sections of two
    // files cannot mix.
    HProfile profile = ProfileCreate();
    // Lines are set in the order of the table; sections are given by name on each line, so no
    // order of sections is assumed.
    for (const FormLine& line : lines)
        ProfileSetString(profile, line.section, line.key, line.value, 0);
    // Receives the text from the profile; it is a separate object, so it outlives the profile
    // closed below.
    TArray<char16_t> text;
    // Must come before the handle is closed, as the profile is gone afterwards.
    ProfileGetText(profile, &text);
    HandleClose(profile);
    // Built with the explicit length, so the copy does not stop at, or depend on, a terminating
    // zero. The return value is independent of the array, which is freed here.
    return std::u16string(text.Ptr(), text.Count());
}

// The sound categories the client plays in, with the limits a fresh install has.
constexpr FormLine SOUND_CATEGORY_LINES[] = {
    {u"default", u"Volume", u"0"},    {u"default", u"MinSounds", u"4"},
    {u"default", u"MaxSounds", u"8"}, {u"music", u"Volume", u"0"},
    {u"music", u"MinSounds", u"1"},   {u"music", u"MaxSounds", u"2"},
    {u"voice", u"Volume", u"0"},      {u"voice", u"MinSounds", u"1"},
    {u"voice", u"MaxSounds", u"2"},
};

// The agent views' model effects, each one layer over the body in a colour of the table:
// {effect id, file blend code, colour, effect record flags}. Code 12 screens the body with the
// colour (lighter, and towards the colour, even where the body is already saturated), code 1
// adds it; neither replaces the body, so it stays filled. The glow's colour is the one the
// view sets as the model's colour parameter (a team's or a glow colour's), which the model
// applies only under an effect that asks for it.
struct CModelEffectLook {
    // The id becomes one byte of a combined effect id in ContentModelEffects, so it has to lie
    // between 1 and 255. The blend code and the colour make up the effect's single layer; the
    // flags belong to the whole effect and are joined when several looks are combined.
    uint32_t id, blendCode, colour, flags;
};
// The order of these lines matters: ids must rise. ContentModelEffects shifts earlier ids up as it
// adds later ones, so the last line ends in the low byte, where the largest id is expected. Four
// ids of a byte fill a 32-bit word, 3, 5, 8 and 10 together giving 0x0305080A, so a fifth look
// would push the first one out.
constexpr CModelEffectLook MODEL_EFFECT_LOOKS[] = {
    {3, 12, 0xFF185818, 0},                      // status: a green tint
    {5, 12, 0xFF606070, 0},                      // hover: lightened, a little cool
    {8, 1, 0xFFA06050, 0},                       // hit flash: a bright warm wash
    {10, 1, 0xFF284878, MDL_EFFECT_FLAG_COLOUR}, // glow: an additive blue
};

// The character selection's figure (effect 4): a figure carries it alone, as no agent view adds
// it, so one entry holds it: a warm light screened over the body, which lights the chosen
// figure without replacing it.
constexpr CModelEffectLook FIGURE_EFFECT_LOOK = {4, 12, 0xFF584830, 0};

// Appends the figure's effect together with its own colour. It is kept out of MODEL_EFFECT_LOOKS
// so that it does not take part in the combinations, which would double their number. Whoever
// calls it has to sort the list afterwards, since the entry goes to the end.
void AddFigureEffect(MdlgenEffects* effects) {
    // The colour has to be added before its index can be known from the size of the list.
    effects->colours.push_back(FIGURE_EFFECT_LOOK.colour);
    // The index of the colour just added: with the four looks already in place it is 4. Taking it
    // from the size keeps it right when the looks change in number.
    const uint32_t colour = uint32_t(effects->colours.size() - 1);
    // One layer: the blend code first and the colour's index third, in the same places as in the
    // layers of the combined looks.
    effects->effects.push_back(
        {FIGURE_EFFECT_LOOK.id, 0, {{FIGURE_EFFECT_LOOK.blendCode, 0, colour, 0, 0}}, {}});
}

} // namespace

// Builds the table of model effects that WriteModels stores: the two plain effects 1 and 2, one
// entry for each combination of the four looks, and the figure's effect, 2 + 15 + 1 = 18 entries,
// sorted by id. The colours are kept in a list beside the effects and the layers refer to them by
// index, so the steps below must keep the two in line.
MdlgenEffects ContentModelEffects() {
    // Effects 1 and 2 have no texture: start-up makes no texture of them.
    MdlgenEffects effects;
    // Assigns the whole list, so it has to come before the loop adds to it. Neither of the two
    // layers uses a colour of the table through this function's loop; they are complete as they
    // stand.
    effects.effects = {{1, 0, {{0, 2, 0, 0, 0}}, {}}, {2, 0, {{1, 2, 0, 0, 0}}, {}}};
    // An instance's active effects are looked up as one word, the largest id in the low byte,
    // so every combination of these looks needs its own entry: their layers in turn.
    constexpr uint32_t LOOKS = uint32_t(std::size(MODEL_EFFECT_LOOKS));
    // Adds the looks' colours first and in the table's order, so that look i has colour index i.
    // The layers built below use i for both, which holds only while nothing is put in front of
    // these colours; the figure's colour therefore comes after them.
    for (uint32_t i = 0; i < LOOKS; ++i)
        effects.colours.push_back(MODEL_EFFECT_LOOKS[i].colour);
    // Each bit of the mask stands for one look, bit 0 for the first. Starting at 1 leaves out the
    // empty combination, so four looks give the masks 1 to 15. The count doubles with each look
    // added to the table.
    for (uint32_t mask = 1; mask < (1u << LOOKS); ++mask) {
        // Value-initialised, so the id and the flags start from 0: both are built up step by step
        // in the loop below and need that start.
        MdlgenEffect effect{};
        // Looks are visited in rising order, which fixes the order of the bytes in the id and the
        // order in which the layers lie over the body.
        for (uint32_t i = 0; i < LOOKS; ++i)
            if (mask & (1u << i)) {
                // Moves the ids so far up a byte and puts this one below them. Mask 5 takes looks
                // 0 and 2: first the id is 3, then 3 shifted by 8 with 8 below it, 0x0308. Mask 1
                // gives simply 3, so a single look keeps its plain id.
                effect.id = effect.id << 8 | MODEL_EFFECT_LOOKS[i].id;
                // A combination needs what each of its parts needs: as soon as the glow is in it,
                // the whole effect carries the colour flag and the model applies the colour the
                // view has set.
                effect.flags |= MODEL_EFFECT_LOOKS[i].flags;
                // One layer for each look in the mask, in the order of the bytes in the id. The
                // third value is the index of the look's colour, which is i thanks to the loop
                // above.
                effect.layers.push_back({MODEL_EFFECT_LOOKS[i].blendCode, 0, i, 0, 0});
            }
        // Stored in the order of the masks, which is not that of the ids: mask 3 gives 0x0305, and
        // mask 4 after it gives 8.
        effects.effects.push_back(effect);
    }
    // After the combinations, so that its colour gets an index behind theirs.
    AddFigureEffect(&effects);
    // Puts the entries in rising order of id, so the list begins 1, 2, 3, 4, 5, 8, 10 and goes on
    // with the combinations; the figure's effect moves between two of the looks. Only the effects
    // change places. Their layers point into the colour list, which stays as it is, so the indices
    // remain right.
    std::sort(effects.effects.begin(), effects.effects.end(),
              [](const MdlgenEffect& a, const MdlgenEffect& b) { return a.id < b.id; });
    return effects;
}

namespace {

// One room-effect preset: a small plain room.
constexpr FormLine EAX_PROFILE_LINES[] = {
    {u"room", u"RoomEffect", u"-1000"},
    {u"room", u"RoomEffectHF", u"-100"},
    {u"room", u"DecayTime", u"1.49"},
};

// The announcement file: the chat filter's section and news for every player, for English
// players in America and for Korean ones.
constexpr FormLine ANNOUNCEMENT_LINES[] = {
    {u"ChatFilter", u"Words", u"darn"},
    {u"Welcome", u"header", u"Welcome to Halvorn"},
    {u"Welcome", u"text", u"The demo world is open. <a=1>Read more</a>"},
    {u"Americas", u"exact", u"LangEnglish LocAmerica"},
    {u"Americas", u"header", u"Server news"},
    {u"Americas", u"text", u"Maintenance on Tuesday."},
    {u"Korea", u"exact", u"LangKorean LocKorea"},
    {u"Korea", u"header", u"Korea"},
    {u"Korea", u"text", u"Korean news."},
};

// About a second and a half of the writer's tone.
constexpr unsigned START_MUSIC_FRAMES = 58;

// The game view's short sounds: the trade prompt, cancelled and completed, and two notices.
constexpr uint32_t GAME_VIEW_SOUNDS[] = {134899, 134907, 134909, 175322, 144773};
// Measured like the start-up music, where 58 frames last about a second and a half, 4 frames are
// roughly a tenth of a second: long enough to hear, short enough not to be in the way.
constexpr unsigned GAME_VIEW_SOUND_FRAMES = 4;
// The dye window's and the stylist's Apply.
constexpr uint32_t GAME_VIEW_STYLIST_SOUNDS[] = {91632, 144759};
// The compass's ping and the quest marker's burst.
constexpr uint32_t COMPASS_SOUNDS[] = {63533, 122702};

// Stores one short tone under the ids of the game view, the stylist and the compass, nine files in
// all. The client needs each id to be there and playable; the sounds need not differ, so the tone
// is made once. To add a sound, put its id in one of the three lists.
bool WriteGameViewSounds(HArchive archive, std::string* error) {
    // Made before the loop and only read in it, so the nine files are equal byte for byte.
    const std::vector<uint8_t> tone = Mp3ToneStream(GAME_VIEW_SOUND_FRAMES);
    // Starts the list with one table and appends the other two. The order has no effect beyond the
    // order of writing, and an id that stood in two tables would merely be written twice with the
    // same bytes.
    std::vector<uint32_t> ids(std::begin(GAME_VIEW_STYLIST_SOUNDS),
                              std::end(GAME_VIEW_STYLIST_SOUNDS));
    ids.insert(ids.end(), std::begin(GAME_VIEW_SOUNDS), std::end(GAME_VIEW_SOUNDS));
    ids.insert(ids.end(), std::begin(COMPASS_SOUNDS), std::end(COMPASS_SOUNDS));
    for (uint32_t id : ids) {
        // Stops at the first id that cannot be written and names it; the sounds before it stay in
        // the archive.
        if (!WriteId(archive, id, tone.data(), uint32_t(tone.size()))) {
            *error = "cannot write sound " + std::to_string(id);
            return false;
        }
    }
    return true;
}

// Writes the files the sound system reads at start-up, the start-up music and the announcements,
// and then the short sounds. The announcements are no sound, but they are made from a profile
// table in the same way as the category and room files, which is why they are written here.
bool WriteSoundFiles(HArchive archive, std::string* error) {
    // The three profile tables go the same way: lines to a profile's text, and the text to bytes,
    // low byte first. The loops of the client's reader see them like any saved profile.
    const std::vector<uint8_t> categories = Utf16Bytes(ProfileText(SOUND_CATEGORY_LINES));
    // The preset's numbers are kept as text in the table; nothing is converted here.
    const std::vector<uint8_t> eax = Utf16Bytes(ProfileText(EAX_PROFILE_LINES));
    // Longer than the game view's tones, since it is what plays as music on the first screen.
    const std::vector<uint8_t> music = Mp3ToneStream(START_MUSIC_FRAMES);
    // Built before the first write, like the others, so the four files are complete in memory when
    // the writing begins.
    const std::vector<uint8_t> announcements = Utf16Bytes(ProfileText(ANNOUNCEMENT_LINES));
    // The "and" chain stops at the first file that fails, and the ones after it are not tried. The
    // message is one for the four, so it does not say which of them it was; the order here is
    // announcements, categories, room effect, music.
    const bool written =
        WriteId(archive, CONTENT_ANNOUNCEMENT_FILE, announcements.data(),
                uint32_t(announcements.size())) &&
        WriteId(archive, SND_FILE_CATEGORIES, categories.data(), uint32_t(categories.size())) &&
        WriteId(archive, SND_FILE_EAX_PROFILE, eax.data(), uint32_t(eax.size())) &&
        WriteId(archive, CONTENT_START_MUSIC_FILE, music.data(), uint32_t(music.size()));
    if (!written)
        *error = "cannot write the sound and announcement files";
    // The short sounds are written only when the four files above are in place, and that function
    // sets its own message, so the one given here is not overwritten.
    return written && WriteGameViewSounds(archive, error);
}

} // namespace

// The text of the form file, before it is turned into bytes. ContentWriteArchive stores it; having
// it as a function of its own lets others read the very forms that the archive gets. The text is
// built anew at each call.
std::u16string ContentFormText() {
    return ProfileText(FORM_LINES);
}

namespace {

// The table's texts of the string file that starts at first, over what texts holds.
template <typename Table>
void Overlay(const Table& table, uint32_t first, std::vector<std::u16string>* texts) {
    // The first key not below the file's first id, and from there on while the ids belong to the
    // file. A table without such an id leaves texts alone. With a file starting at first, the id
    // first + 5 replaces the sixth text. The table must be ordered by id and texts must hold
    // STRFILE_MAX_TEXTS entries; the value may be a literal or a string, since both can be
    // assigned. An empty value counts as a text and replaces the filler.
    for (auto text = table.lower_bound(first);
         text != table.end() && text->first < first + STRFILE_MAX_TEXTS; ++text)
        (*texts)[text->first - first] = text->second;
}

} // namespace

// All texts of one string file for language 0, in the order of their ids. It starts with the
// filler and lays the tables over it one after the other, so each id ends up with the text of the
// last table that has it. WriteStringFiles stores the result. The vector has STRFILE_MAX_TEXTS
// entries for any index, also for one that no table touches.
std::vector<std::u16string> ContentStringTexts(unsigned fileIndex) {
    // Gives the vector its full length before the overlays, which write by index and do not
    // append.
    std::vector<std::u16string> texts(STRFILE_MAX_TEXTS, NEUTRAL_TEXT);
    // The id of the text at position 0. Position and id differ by this amount throughout the file.
    const uint32_t first = fileIndex * STRFILE_MAX_TEXTS;
    // Later tables win: the curated English over the generated rows.
    Overlay(ContentSkillTexts(), first, &texts);
    // From here on the order of the calls is the order of precedence, the later over the earlier.
    // Moving a line changes which text is seen for an id that two tables share.
    Overlay(ContentErrorTexts(), first, &texts);
    // The country names are a table of their own; like the others it only touches the ids it
    // lists.
    Overlay(ContentCountryTexts(), first, &texts);
    // The credits texts are made up row by row, so a later table may replace one of them simply by
    // listing its id.
    Overlay(ContentCreditsTexts(), first, &texts);
    // Store texts before window texts and the general English, so that a text written by hand in
    // one of those replaces the store's for the same id.
    Overlay(ContentStoreTexts(), first, &texts);
    Overlay(ContentWindowTexts(), first, &texts);
    // EnglishTexts comes last, so a line added there is sure to show, whatever the other tables
    // say about the id. That makes it the place to correct a single text.
    Overlay(EnglishTexts(), first, &texts);
    // Ids that none of the seven tables holds still read as the neutral text.
    return texts;
}

namespace {

// The demo map: a stored client map that the client expands the first time it loads it, and
// the textures and models its layers name.
bool WriteMap(HArchive archive, std::string* error) {
    // The file ids the map's layers refer to, worked out from the first map tile's id. The same
    // set goes into the map and into the files written below, so what the map names is what the
    // archive holds.
    const mapgen::DemoFiles files = mapgen::DemoFileIds(CONTENT_MAP_TILES[0]);
    // Filled by mapgen::Build; its container is the stored form of the map.
    mapgen::Output map;
    // Building comes first in the chain, so the container is written only after it was built. A
    // false from either half ends in the one message below.
    bool written =
        mapgen::Build(mapgen::DemoMap(files), &map) &&
        WriteId(archive, CONTENT_MAP_FILE, map.container.data(), uint32_t(map.container.size()));
    // Goes through all the files, but writes no more of them once written is false. A file without
    // bytes counts as a failure here, although WriteId could store an empty one: an empty texture
    // or model would mean that the generator gave nothing for an id the map needs.
    for (const auto& [id, bytes] : mapgen::DemoMapFiles(files))
        written =
            written && !bytes.empty() && WriteId(archive, id, bytes.data(), uint32_t(bytes.size()));
    // One message for the map and its files; which of them failed is not told.
    if (!written)
        *error = "cannot write the demo map";
    return written;
}

} // namespace

namespace {

// The models are kept in their stored form only: the program expands them on first use.
bool WriteModels(HArchive archive, std::string* error) {
    // Writes the models of the screens before the game, the store's scenes, the completion
    // banners, the display book and the effects file, in this order, and stops at the first that
    // fails. This loop makes the first group. A model is described by an MdlgenModel, turned into
    // its geometry stream by MdlgenStream0 and wrapped by MdlgenContainer.
    for (uint32_t i = 0; i < std::size(CONTENT_PREGAME_MODELS); ++i) {
        // A new description each time, so that boxes, cylinders and sequences of one model do not
        // reach the next. A default one comes with a first box and a first sequence, which the
        // code below overwrites in place.
        MdlgenModel model;
        // The sky has to enclose the scene, so it gets a half width of 4000. The others grow with
        // their index, 20 for the first and 35 for index 3, so models of different ids can be told
        // apart by size.
        const float half = i == CONTENT_PREGAME_SKY ? 4000.0f : 20.0f + 5.0f * float(i);
        // As deep and wide as it is high: with a half width of 20 the box is 40 units along each
        // axis. In z it runs from minus the height to 0, so it touches the plane z = 0 with one
        // face and lies wholly on one side of it, while x and y are centred on the origin.
        model.boxes[0] = MdlgenBox{{-half, -half, -2 * half}, {half, half, 0}, 0, 0};
        // A second shape taken from the same measure, so box and column keep their proportions in
        // each model. The assignment replaces the whole list, so there is exactly one.
        model.cylinders = {{0, half, 2 * half, 0}};
        // The same two steps with the same first argument are used for each model in this
        // function.
        const std::vector<uint8_t> file = MdlgenContainer(2, MdlgenStream0(model));
        // The index picks size and file id together, so the order of CONTENT_PREGAME_MODELS
        // decides which model gets which size.
        if (!WriteId(archive, CONTENT_PREGAME_MODELS[i], file.data(), uint32_t(file.size()))) {
            *error = "cannot write model " + std::to_string(CONTENT_PREGAME_MODELS[i]);
            return false;
        }
    }
    // The store's backdrop scenes: a small box and a column each, of their own sizes, leaving
    // the backdrop's colour around them.
    constexpr uint32_t STORE_SCENES[] = {193159, 193156, 296983, 272066, 200569};
    // The same pattern as above for the scenes, but in a much smaller scale, since these models
    // are looked at from close by in a picture of the store page.
    for (uint32_t i = 0; i < std::size(STORE_SCENES); ++i) {
        // Starts from the defaults again; only the box and the column are changed.
        MdlgenModel model;
        // Half widths 2, 3, 4, 5 and 6 for the five scenes, so a scene shown on the wrong page can
        // be spotted.
        const float half = 2.0f + float(i);
        // Centred on the origin in all three axes, unlike the models above, whose box lies on one
        // side of z = 0.
        model.boxes[0] = MdlgenBox{{-half, -half, -half}, {half, half, half}, 0, 0};
        // Half as thick as the box and as long as the box is wide, so the two shapes can be told
        // apart.
        model.cylinders = {{0, half / 2, 2 * half, 0}};
        const std::vector<uint8_t> file = MdlgenContainer(2, MdlgenStream0(model));
        // Like the loop above it names the failing id; the models written before stay.
        if (!WriteId(archive, STORE_SCENES[i], file.data(), uint32_t(file.size()))) {
            *error = "cannot write model " + std::to_string(STORE_SCENES[i]);
            return false;
        }
    }
    // The completion display's banners, each with the sequences it plays (two seconds each).
    struct Banner {
        // The file id the completion display loads the banner from.
        uint32_t file;
        // The ids of the sequences that can be asked of this banner. Their order here is the order
        // in which they lie on the model's time line, one behind the other; the order does not
        // change which ids can be played.
        std::vector<uint32_t> sequences;
    };
    // A banner without one of the ids its display asks for could not play that part, so the lists
    // name them per file. The first two have a single sequence, the others three to five.
    const Banner banners[] = {
        {301094, {0x35E6AE29}},
        {301107, {0x35E6AE29}},
        {175190, {0x31E4DA33, 0x36375250, 0x3000A470}},
        {229493, {0x31E4DA33, 0x36375250, 0x3000A470}},
        {293044, {0xEED59343, 0x36375250, 0x3000A470, 0xEFFC3528, 0xD08981E2}},
        {9179, {0xCB8A2E7F, 0xEED59343, 0xB23844D1, 0xEFFC3528}},
    };
    for (const Banner& banner : banners) {
        // The banners share one shape and differ in their sequences alone.
        MdlgenModel model;
        // A flat board, 40 wide, 4 thick and 30 high, with its foot or head on z = 0 depending on
        // which way z is drawn.
        model.boxes[0] = MdlgenBox{{-20, -2, -30}, {20, 2, 0}, 0, 0};
        // Drops the sequence a default model comes with, so the model has exactly those in the
        // list; otherwise one with a foreign id would lie over the first of them in time.
        model.sequences.clear();
        // Where the next sequence begins. It starts at 0 for each banner, since the time line
        // belongs to the model.
        uint32_t start = 0;
        // With three ids the spans are 0 to 200000, 200000 to 400000 and 400000 to 600000.
        for (uint32_t id : banner.sequences) {
            MdlgenSequence sequence;
            // The id is what the display asks for; the span says which part of the time line that
            // plays.
            sequence.id = id;
            sequence.start = start;
            // 200000 units are the two seconds named above, so a second has 100000 of them.
            sequence.end = start + 200000;
            // The end of one sequence is the start of the next: no gap and no overlap, so playing
            // one does not show a part of another.
            start = sequence.end;
            // Added after its span is complete, as the vector takes a copy.
            model.sequences.push_back(sequence);
        }
        const std::vector<uint8_t> file = MdlgenContainer(2, MdlgenStream0(model));
        // Written after the sequence list is finished, because the geometry stream is made from
        // the whole description at once.
        if (!WriteId(archive, banner.file, file.data(), uint32_t(file.size()))) {
            *error = "cannot write model " + std::to_string(banner.file);
            return false;
        }
    }
    // The display book: a closed book's block with the one sequence its window plays when a
    // page goes in or comes out.
    {
        // The ids stand here because they are used in this block alone. The second one is the
        // sequence the window asks for, not a file.
        constexpr uint32_t DISPLAY_BOOK = 329762, DISPLAY_BOOK_TURN = 0x30502BC2;
        // This model keeps the sequence that comes with the defaults and changes it, where the
        // banners clear the list and make their own.
        MdlgenModel model;
        // Centred on the origin: 24 wide, 6 thick and 32 high, the proportions of a closed book.
        model.boxes[0] = MdlgenBox{{-12, -3, -16}, {12, 3, 16}, 0, 0};
        // Only the id and the end are set, so the start stays what the default gives.
        model.sequences[0].id = DISPLAY_BOOK_TURN;
        // A second and a half at the 100000 units a second used for the banners.
        model.sequences[0].end = 150000;
        const std::vector<uint8_t> file = MdlgenContainer(2, MdlgenStream0(model));
        // On failure the effects file below is not written either.
        if (!WriteId(archive, DISPLAY_BOOK, file.data(), uint32_t(file.size()))) {
            *error = "cannot write model " + std::to_string(DISPLAY_BOOK);
            return false;
        }
    }
    // The effects are a file of their own and not part of a model, as the looks are laid over
    // whatever model a view shows. ContentModelEffects returns them sorted, and they are encoded
    // in that order.
    const std::vector<uint8_t> bytes = MdlgenEffectsFile(ContentModelEffects());
    // The last file of this step; its message needs no id, since there is one such file.
    if (!WriteId(archive, CONTENT_MODEL_EFFECTS_FILE, bytes.data(), uint32_t(bytes.size()))) {
        *error = "cannot write the model effects file";
        return false;
    }
    return true;
}

} // namespace

namespace {

// The small composite data file and every texture and geometry file its records name.
bool WriteComposites(HArchive archive, std::string* error) {
    // The description from which both the data file and the files it names are made. Using one
    // object for both keeps the ids in the records and the ids of the files in agreement.
    const CpsDataSpec spec = CpsDataSmall();
    // Receives the encoded data file and is then moved into the list, so it is empty afterwards
    // and must not be used again.
    std::vector<uint8_t> bytes;
    // All files of this step in one list, the data file as well, so one loop writes them. Each
    // carries its id, its stream number and its bytes.
    std::vector<CpsDataFile> files;
    // The data file goes in as stream 0 of its fixed id and comes first in the list.
    if (CpsDataWrite(spec, &bytes))
        files.push_back({COMPOSITE_DATA_FILE_ID, 0, std::move(bytes)});
    // Adds the textures and geometry that the records name. The two functions handed over shape
    // them: one for whole characters and one for single pieces, so the generator itself need not
    // know what the demo's people look like.
    CpsDataAssets(spec, &files, ContentDressCharacter, ContentDressPiece);
    // The order of the list is the order of writing.
    for (const CpsDataFile& file : files) {
        // Opened directly and not through WriteId, because a file here names its own stream, while
        // WriteId is tied to stream 0. Two entries may therefore share an id and differ in the
        // stream.
        HFile out = FileOpenIdStream(archive, file.id, file.stream, FILE_OPEN_WRITE, nullptr);
        // The message names the id; the handle was not opened, so there is nothing to close.
        if (!out) {
            *error = "cannot write composite file " + std::to_string(file.id);
            return false;
        }
        FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
        // Closed within the loop, so a long list does not pile up open streams.
        HandleClose(out);
    }
    return true;
}

} // namespace

namespace {

// A DXT1 picture of solid blocks: a checker of 32-texel cells in two colours (RGB565). Each
// block's second colour, which a block of only first-colour texels never shows, is its tag: the
// block's column in bits 0-6, its row in bits 7-13 and the caller's two bits above.
bool WriteCheckerDxt1(HArchive archive, uint32_t id, uint32_t width, uint32_t height,
                      uint16_t light, uint16_t dark, uint16_t tag = 0) {
    // The file's pixel data as DXT1 lays it out: blocks of 4 x 4 texels, 8 bytes each, row by row.
    // The blocks are written directly instead of compressing a picture, because a compressor would
    // choose the second colour itself and the tag could not be placed in it.
    std::vector<uint8_t> blocks;
    // For 512 x 512 texels that is 128 * 128 * 8 = 131072 bytes. Width and height must be
    // multiples of 4; a remainder would be cut off by the division while the header still names
    // the full size.
    blocks.reserve(size_t(width / 4) * (height / 4) * 8);
    // by and bx count blocks, not texels, so the limits are a quarter of the picture's size.
    for (uint32_t by = 0; by < height / 4; ++by) {
        for (uint32_t bx = 0; bx < width / 4; ++bx) {
            // Eight blocks of 4 texels make a cell of 32. The cell's column and row are added, and
            // an odd sum takes the dark colour, which gives the checker: the first cell is light,
            // its neighbours to the right and below are dark.
            const uint16_t c = ((bx / 8 + by / 8) % 2) ? dark : light;
            // Puts the block's own place into the unused colour. With tag 2, row 3 and column 5
            // the value is 0x8000 + 0x180 + 5 = 0x8185. Seven bits hold 0 to 127, just enough for
            // a picture of 512 texels; in a larger one the numbers start again. The tag must be 0
            // to 3, since only two bits are left above them.
            const uint16_t t = uint16_t(tag << 14 | (by & 0x7F) << 7 | (bx & 0x7F));
            // The two colours, low byte first, then 32 bits with a two-bit choice for each of the
            // 16 texels. With all choices 0 each texel shows the first colour, in both of DXT1's
            // modes, so it does not matter which of the two values is the greater, although that
            // is what selects the mode.
            const uint8_t block[8] = {
                uint8_t(c), uint8_t(c >> 8), uint8_t(t), uint8_t(t >> 8), 0, 0, 0, 0};
            blocks.insert(blocks.end(), block, block + 8);
        }
    }
    // One level, as with the other pictures. A smaller copy would need blocks and tags of its own.
    const uint8_t* levels[1] = {blocks.data()};
    TArray<uint8_t> file;
    // The encoder is told the size in texels, not in blocks. For the other format the file would
    // be a TGA; compressed blocks go into a DDS file.
    if (!ImgDdsWrite(levels, nullptr, GR_FORMAT_DXT1, Coord2u{width, height}, 1, &file))
        return false;
    // The caller reports a failure, as it knows what the picture is for.
    return WriteId(archive, id, file.Ptr(), file.Count());
}

// The map view's explored-area ramp: clear at u = 0 to opaque at u = 1, so that a detail
// chunk's explored fraction (its second texture coordinates) is its alpha.
bool WriteExploredRamp(HArchive archive, std::string* error) {
    // The file id of the ramp and its side. The ramp runs along x alone, so the height is of no
    // consequence to the values; the picture is square only for simplicity of size.
    constexpr uint32_t RAMP = 52024, SIDE = 32;
    // Starts at zero, and each byte is then set by the loops.
    std::vector<uint8_t> bits(SIDE * SIDE * 4);
    // Each row is the same, as the value depends on x and not on y.
    for (uint32_t y = 0; y < SIDE; ++y)
        for (uint32_t x = 0; x < SIDE; ++x) {
            // The first of the texel's four bytes; the order is blue, green, red, alpha, as in
            // WriteArt.
            uint8_t* texel = &bits[4 * (y * SIDE + x)];
            // White in each column, so that the ramp changes how much is seen and not its colour.
            // If the colour fell together with alpha, half explored ground would turn dark as
            // well.
            texel[0] = texel[1] = texel[2] = 0xFF; // B, G, R
            // Dividing by SIDE - 1 and not by SIDE makes the last column reach full alpha: x = 0
            // gives 0, x = 15 gives 123 and x = 31 gives 255. With 32 as the divisor the last
            // column would stop at 247, and fully explored ground would remain a little
            // see-through.
            texel[3] = uint8_t(x * 255 / (SIDE - 1));
        }
    const uint8_t* levels[1] = {bits.data()};
    TArray<uint8_t> file;
    // Encoding and writing in one condition; the file is written only from a successful encoding.
    if (!ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, Coord2u{SIDE, SIDE}, 1, &file) ||
        !WriteId(archive, RAMP, file.Ptr(), file.Count())) {
        *error = "cannot write the explored-area ramp";
        return false;
    }
    return true;
}

// The compass's minimap pictures: the 2 x 2 world-map chunks from the one under mission 0's
// outpost (world 0), so that the demo map reaches across a chunk line, each in colours of its
// own and its blocks tagged with their place and the chunk's parities; and the whole-map picture
// of the first mission whose row names one.
bool WriteMinimapImages(HArchive archive, std::string* error) {
    // The side of a chunk, used in two ways that must agree: it turns map positions into chunk
    // numbers, and it is the size in texels of a chunk's picture.
    constexpr uint32_t CHUNK = 512;
    // A light and a dark colour in RGB565 for each of the four places in the 2 x 2 group.
    // Different colours make the line between two chunks visible on the compass.
    constexpr uint16_t COLOURS[4][2] = {
        {0x4C47, 0x3205}, {0x6B4D, 0x4228}, {0x5C8B, 0x3A66}, {0x7D2A, 0x52A5}};
    // Mission 0's record as a row of words, read by the CONST_MISSION_WORD constants. The
    // reference point for the chunks is its outpost rectangle.
    const uint32_t* outpost = ConstMissionGetClientData(0)->words;
    // The world the outpost lies in; it selects both the grid below and the file ids of the
    // pictures.
    const unsigned world = outpost[CONST_MISSION_WORD_WORLD];
    // Gives the number of chunks the world has across and down, which limits the loop and forms
    // the file numbers.
    const ConstWorldRow* row = ConstWorldGetData(world);
    // The chunk that holds the rectangle's first corner: the division drops the rest, so an x of
    // 1300 lies in chunk 2. The next word is the y of the same corner.
    const uint32_t cx0 = outpost[CONST_MISSION_WORD_OUTPOST_RECT] / CHUNK;
    const uint32_t cy0 = outpost[CONST_MISSION_WORD_OUTPOST_RECT + 1] / CHUNK;
    // Two rows and two columns from that chunk on. For a corner in chunk (2, 1) these are (2, 1),
    // (3, 1), (2, 2) and (3, 2).
    for (uint32_t cy = cy0; cy < cy0 + 2; ++cy)
        for (uint32_t cx = cx0; cx < cx0 + 2; ++cx) {
            // Skips a place that has no picture: a world beyond those with images, or a chunk past
            // the right or lower end of the world's grid. Leaving out the test on cx would be the
            // worst, because cy * chunkCX + cx would then name the first chunk of the next row. At
            // the end of the world fewer than four pictures are written, and that is no error.
            if (world >= CONST_WORLD_IMAGE_WORLDS || cx >= row->chunkCX || cy >= row->chunkCY)
                continue;
            // Chosen by the place in the group, 0 to 3, and so independent of where in the world
            // the group lies.
            const uint16_t* colours = COLOURS[(cy - cy0) * 2 + (cx - cx0)];
            // The lowest bits of the chunk's own row and column, which become the two top bits of
            // each block's tag. In any 2 x 2 group the four pairs differ: chunk (2, 1) gives 2,
            // (3, 1) gives 3, (2, 2) gives 0 and (3, 2) gives 1. A block's tag therefore names the
            // chunk within the group as well as the place in it.
            const uint16_t parities = uint16_t((cy & 1) << 1 | (cx & 1));
            // Chunks are numbered along the rows of the world's grid: in a grid 8 wide, chunk (2,
            // 1) is number 10. The file id comes from the world and this number.
            if (!WriteCheckerDxt1(archive, ConstWorldImageFileId(world, 0, cy * row->chunkCX + cx),
                                  CHUNK, CHUNK, colours[0], colours[1], parities)) {
                *error = "cannot write the minimap chunk";
                // A chunk that cannot be written ends the step, and the whole-map picture below is
                // not tried.
                return false;
            }
        }
    // One other mission's whole-map image; the road's is the ground (contentground).
    for (unsigned mission = 0; mission < MISSIONS; ++mission) {
        // The file id of this mission's whole-map picture, 0 when the row names none.
        const uint32_t file =
            ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_IMAGE_FILE];
        // Passes over missions without a picture, and over the one whose picture the ground writer
        // makes, which would otherwise be replaced by a checker.
        if (!file || mission == CONTENT_GROUND_MISSION)
            continue;
        // 256 x 128 texels, that is 64 x 32 blocks. No tag is given, so it is 0 and the tags hold
        // the block's place alone.
        if (!WriteCheckerDxt1(archive, file, 256, 128, 0x8C51, 0x5A8B)) {
            *error = "cannot write the mission picture " + std::to_string(file);
            return false;
        }
        // Leaves the loop after the first mission that qualified; one picture of this kind is
        // enough to show. The break is reached only after a successful write, as a failure returns
        // above. If no mission qualifies the loop simply ends, and that counts as success too.
        break;
    }
    return true;
}

} // namespace

// The entry point: opens the archive, runs the steps and closes it again. True means that each
// step succeeded. On false, error holds the message of the step that failed, and the archive keeps
// what was written up to then, so it should be made anew and not be used. With startupContent
// false the files of the start-up manifest are left off the list WriteTableFiles works through;
// the other steps do not look at the flag.
bool ContentWriteArchive(const char16_t* archivePath, std::string* error, bool startupContent) {
    // The code of a failed opening; unlike WriteId this function passes it on in its message,
    // since the caller can do something about a wrong path.
    unsigned openError = 0;
    // Opened for reading as well as writing. The handle is shared by all the writers below, which
    // open one stream at a time in it.
    HArchive archive =
        FileOpenArchive(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, &openError, nullptr);
    // The only early return. From here on failures are carried in written, so that the end of the
    // function, where the archive is closed, is reached in each case.
    if (!archive) {
        *error = "cannot open the archive (error " + std::to_string(openError) + ")";
        return false;
    }
    // The saved form of a profile: UTF-16 text that starts with its byte-order mark.
    const std::vector<uint8_t> bytes = Utf16Bytes(ContentFormText());
    // The first step sets the flag on which the rest of the chain depends.
    bool written = WriteId(archive, CONTENT_FORM_FILE, bytes.data(), uint32_t(bytes.size()));
    if (!written)
        *error = "cannot write the form file";
    // The pattern of the steps that follow: the "and" looks at written first, so after a failure
    // the later functions are not called and cannot overwrite the message. A new step has to keep
    // this form and set error itself when it fails.
    written = written && WriteStringFiles(archive, error);
    // After the main string files; it writes one file for each of the other languages and does not
    // touch those of language 0.
    written = written && WriteNativeLanguageNames(archive, error);
    // Fonts need no image library, so they may come before it is started.
    written = written && WriteFontRanges(archive, error);
    // Has to run before the first call of the TGA or DDS encoders, and the loop right below makes
    // that call. Steps that write pictures must therefore stay after this line.
    ImgStartup();
    // Runs to the end of the table even after a failure, but the test on written comes first, so
    // nothing more is written and the message keeps the id of the first picture that failed.
    for (const ContentArt& art : ARTS) {
        if (written && !WriteArt(archive, art)) {
            *error = "cannot write art " + std::to_string(art.fileId);
            written = false;
        }
    }
    // Writes the rest of the files the tables name, mostly plain pictures and markers. It stands
    // after the art table, whose ids it leaves out, and before the steps with real content: where
    // such a step has an id that also got a placeholder here, its own file is the one written
    // later.
    written = written && WriteTableFiles(archive, startupContent, error);
    // Makes the pictures that WriteTableFiles passes over by the same test on the id, so leaving
    // this line out would leave those files missing.
    written = written && ContentWriteWorldPictures(archive, error);
    written = written && ContentWriteCompass(archive, error);
    written = written && WriteDigitSheets(archive, error);
    // After the table files, since the tables may name a chunk's picture too; in that order the
    // tagged checker is what is written last.
    written = written && WriteMinimapImages(archive, error);
    written = written && WriteExploredRamp(archive, error);
    // The map brings its own textures and models, so it depends on none of the steps before it.
    written = written && WriteMap(archive, error);
    written = written && WriteSoundFiles(archive, error);
    // Also writes the model effects, so both the models and the looks laid over them come from
    // this step.
    written = written && WriteModels(archive, error);
    written = written && WriteComposites(archive, error);
    // The last step; characters use the composite data written by the line above as their
    // companion, and both must come from the same run.
    written = written && ContentWriteCharacters(archive, error);
    // Reached on success and on failure alike, so the archive is not left open when a step fails.
    HandleClose(archive);
    // False here always goes with a message, because each step that can clear the flag has set
    // error first.
    return written;
}
