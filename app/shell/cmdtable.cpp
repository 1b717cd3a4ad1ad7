/*
 * The tool command registry: one record per command 0..107 with its group, enable
 * conditions, option panels, mouse mode, handlers, button images and display name;
 * the current and previous command; and the selection protocol that decides when each
 * handler runs.
 */
#include "shell.h"
#include "services.h"
#include <stdio.h>
#include <string.h>

// One-letter names for the enable conditions keep each table row on one line. They stay defined to
// the end of the file, so a later identifier spelled S, P or N would be replaced by the
// preprocessor.
#define D CMDC_DOC
#define S CMDC_SEL
#define C CMDC_CLIP
#define U CMDC_UNDO
#define R CMDC_REDO
#define P CMDC_PREV
#define N CMDC_NEXT
#define A CMDC_UNVIEWED

// One row of the fixed table. The seven handler fields are filled by position from the macros
// below, so moving, adding or removing a field means changing those macros and the rows that spell
// out their handlers.
typedef struct CmdDef {
    // The id in here must equal the row's position in kDefs: CmdGetInfo finds a row by position,
    // while CmdRegisterEx picks the record to fill by this id.
    CmdInfo info;               // id, names, group, mode, conditions, toggle, labels
    CmdSelectProc select;
    CmdDownProc down;
    CmdMoveProc move;
    CmdHoverProc hover;
    CmdUpProc up;               // Run handlers are stored here through RUN()
    CmdDeselectProc deselect;
    CmdCursorProc cursor;
} CmdDef;

// Run handlers take no arguments, so they don't have the type of an up handler. The cast lets both
// share one field, and the code must cast back to CmdRunProc before the call. Mouse mode 0 is what
// tells that the field holds a run handler.
#define RUN(f) (CmdUpProc)(void *)(f)
// No handlers in the row itself. For the file commands CmdRegisterEx supplies the action through
// FileRunFor; row 54 is registered as a control instead.
#define NO 0, 0, 0, 0, 0, 0, 0
#define ONLYRUN(f) 0, 0, 0, 0, RUN(f), 0, 0
// Builds the handler names by token pasting: TOOL6(Pen) gives ToolPenSelect, ToolPenDown,
// ToolPenMove, a null hover, ToolPenUp, ToolPenDeselect and ToolPenCursor. Such a tool must define
// all six functions under these exact names.
#define TOOL6(n) Tool##n##Select, Tool##n##Down, Tool##n##Move, 0, Tool##n##Up, Tool##n##Deselect, Tool##n##Cursor
#define TOOL5(n) Tool##n##Select, Tool##n##Down, Tool##n##Move, 0, Tool##n##Up, Tool##n##Deselect, 0
#define DMU(n) 0, Tool##n##Down, Tool##n##Move, 0, Tool##n##Up, 0, 0
#define MU(n) 0, 0, Tool##n##Move, 0, Tool##n##Up, 0, 0
// Like TOOL6 without a select handler; CmdCallSelect then answers 1, as if the tool had accepted.
#define DMUXC(n) 0, Tool##n##Down, Tool##n##Move, 0, Tool##n##Up, Tool##n##Deselect, Tool##n##Cursor
// Commands 10 to 14 share one set of handlers, so the rows differ just in their info part.
#define SEL DMUXC(Sel)

// clang-format off
static const CmdDef kDefs[CMD_COUNT] = {
{{0, "Undo", 0, 2, 0, D | U, 0, "Undo", "元に戻す"}, ONLYRUN(UndoCmdUndo)},
{{1, "Redo", 0, 2, 0, D | R, 0, "Redo", "やり直し"}, ONLYRUN(UndoCmdRedo)},
{{2, "Cut", 0, 3, 0, D | S, 0, "Cut", "切り取り"}, ONLYRUN(ToolCutRun)},
{{3, "Copy", 0, 3, 0, D | S, 0, "Copy", "コピー"}, ONLYRUN(ToolCopyRun)},
{{4, "Paste", 0, 3, 0, C, 0, "Paste", "貼り付け"}, ONLYRUN(ToolPasteRun)},
{{5, "Rotate", 0, 3, 2, D | S, 0, "Rotate", "回転"}, TOOL6(Rotate)},
{{6, "XMirror", 0, 3, 0, D | S, 0, "Mirror U-D", "上下ミラー"}, ONLYRUN(ToolXMirrorRun)},
{{7, "YMirror", 0, 3, 0, D | S, 0, "Mirror L-R", "左右ミラー"}, ONLYRUN(ToolYMirrorRun)},
{{8, "SelAll", 0, 3, 0, D, 0, "Select All", "全エリア選択"}, ONLYRUN(ToolSelAllRun)},
{{9, "SelReverse", 0, 3, 0, D, 0, "Select Reverse", "選択反転"}, ONLYRUN(ToolSelReverseRun)},
{{10, "SelPic", 0, 3, 1, D | 0x400, 0, "Picture select", "ピクチャー選択"}, SEL},
{{11, "SelPoly", 0, 3, 2048, D | 0x400, 0, "Drag polygon select", "ドラッグ多角形選択"}, SEL},
{{12, "SelPoly2", 0, 3, 2048, D | 0x400, 0, "Point-polygon select", "ポイント多角形選択"}, SEL},
{{13, "SelRect", 0, 3, 2, D | 0x400, 0, "Rectangle select", "長方形選択"}, SEL},
{{14, "SelCirc", 0, 3, 2, D | 0x400, 0, "Oval select", "楕円形選択"}, SEL},
{{15, "Eraser", 0, 4, 1, D | 0x38, 0, "Eraser", "消しゴム"}, TOOL6(Eraser)},
{{16, "Fill", 0, 4, 1, D | 0x380, 0, "Fill", "塗りつぶし"}, 0, 0, 0, 0, ToolFillUp, 0, 0},
{{17, "Spoid", 0, 4, 1, D, 0, "Spoid", "色の選択"}, ToolSpoidSelect, 0, 0, ToolSpoidHover, ToolSpoidUp, ToolSpoidDeselect, 0},
{{18, "AirBrush", 0, 4, 1, D | 0x1, 0, "Air Brush", "エアブラシ"}, TOOL5(AirBrush)},
{{19, "BokashiPen", 0, 4, 1, D | 0x7, 0, "Blur pen", "ぼかしペン"}, TOOL5(BokashiPen)},
{{20, "Pen", 0, 4, 1, D | 0x38, 0, "Pen", "ペン"}, TOOL6(Pen)},
{{21, "Line", 0, 4, 2, D | 0x38, 0, "Line", "直線"}, DMU(Line)},
{{22, "Spline", 0, 4, 2048, D | 0x38, 0, "Spline", "曲線"}, MU(Spline)},
{{23, "Ougi", 0, 4, 3, D | 0x268, 0, "Arc(Sector+Shift)", "円弧(扇形+Shift)"}, MU(Ougi)},
{{24, "Rect", 0, 4, 2, D | 0x268, 0, "Rectangle", "長方形"}, DMU(Rect)},
{{25, "Poly", 0, 4, 2048, D | 0x268, 0, "Polygon", "多角形"}, MU(Poly)},
{{26, "Circle", 0, 4, 2, D | 0x268, 0, "Oval(Circle+Shift)", "楕円(円+Shift)"}, DMU(Circle)},
{{27, "Text", 0, 4, 1, D | 0x400, 0, "Text", "文字"}, TOOL6(Text)},
{{28, "INTERLACE", 0, 6, 0, D, 0, "Interlace ON/OFF", "インタレースON/OFF"}, ONLYRUN(ToolINTERLACERun)},
{{29, "TRANSP", 0, 6, 0, D, 0, "Transparent ON/OFF", "透明色ON/OFF"}, ONLYRUN(ToolTRANSPRun)},
{{30, "Spoid2", 0, 6, 1, D, 0, "Transparent Spoid", "透明色の選択"}, ToolSpoidSelect, 0, 0, ToolSpoidHover, ToolSpoid2Up, ToolSpoidDeselect, 0},
{{31, "Mag", 0, 5, 0, D, 0, "Zoom In/Out", "拡大／縮小"}, ONLYRUN(FxCmdMag)},
{{32, "Size", 0, 5, 0, D, 0, "Change Size", "サイズ変更"}, ONLYRUN(FxCmdSize)},
{{33, "Color", 0, 5, 0, D, 0, "Color tone change", "色調変換"}, ONLYRUN(FxCmdColor)},
{{34, "Colsub", 0, 5, 0, D, 0, "Change color mode", "減色処理"}, ONLYRUN(FxCmdColsub)},
{{35, "Enbos", 0, 5, 0, D, 0, "Emboss All", "エンボス処理（浮き彫り）"}, ONLYRUN(FxCmdEnbos)},
{{36, "Sharp", 0, 5, 0, D, 0, "Sharp All", "色のシャープ化（コントラスト）"}, ONLYRUN(FxCmdSharp)},
{{37, "Bokashi", 0, 5, 0, D, 0, "Blur All", "ぼかし処理"}, ONLYRUN(FxCmdBokashi)},
{{38, "Colinv", 0, 5, 0, D, 0, "Negative <-> Positive", "色反転（ネガ→ポジ）"}, ONLYRUN(FxCmdColinv)},
{{39, "Colput", 0, 5, 0, D, 0, "Substitution of the color", "色の置き換え"}, ONLYRUN(FxCmdColput)},
{{40, "MkBtn", 0, 5, 0, D, 0, "Change to the button form", "ボタン作成"}, ONLYRUN(FxCmdMkBtn)},
{{41, "WithBefore", 0, 8, 0, D, 1, "Animation Cell image view ON/OFF", "アニメーション・セル画表示ON/OFF"}, ONLYRUN(KomaCmdWithBefore)},
{{42, "ForceBefore", 0, 8, 0, D, 1, "Force with Previous frame ON/OFF", "直前のコマの強制表示モードON/OFF"}, ONLYRUN(KomaCmdForceBefore)},
{{43, "Move", 0, 7, 1, D, 0, "Move position of frame", "コマの位置移動"}, 0, KomaMoveDown, KomaMoveDrag, 0, KomaMoveUp, 0, KomaMoveCursor},
{{44, "Fowkoma", 0, 7, 0, D | P, 0, "Change the Frame before", "ひとつ前のコマに切り替える"}, ONLYRUN(KomaCmdFowkoma)},
{{45, "Backkoma", 0, 7, 0, D | N, 0, "Change the Frame after", "ひとつ後のコマに切り替える"}, ONLYRUN(KomaCmdBackkoma)},
{{46, "FowkomaA", 0, 7, 0, D | P, 0, "Open the Frame before", "ひとつ前のコマを開く"}, ONLYRUN(KomaCmdFowkomaA)},
{{47, "BackkomaA", 0, 7, 0, D | N, 0, "Open the Frame after", "ひとつ後のコマを開く"}, ONLYRUN(KomaCmdBackkomaA)},
{{48, "Allkoma", 0, 7, 0, D | A, 0, "Open All Frames", "すべてのコマを開く"}, ONLYRUN(KomaCmdAllkoma)},
{{49, "Viewtry", 0, 8, 0, D, 0, "Image viewer", "表示イメージ"}, ONLYRUN(KomaCmdViewtry)},
{{50, "Redraw", 0, 8, 0, D, 0, "Standard", "標準表示"}, ONLYRUN(ViewZoomReset)},
{{51, "RedrawMatch", 0, 8, 0, D, 0, "Zoom, to Window Size", "ウインドウサイズ表示"}, ONLYRUN(ViewZoomFitCurrent)},
{{52, "Pan", 0, 8, 1, D, 0, "Center of view", "表示の中心"}, 0, 0, 0, 0, ViewPanUp, 0, 0},
{{53, "Zoom", 0, 8, 2, D, 0, "Zoom In/Out", "拡大／縮小"}, 0, ViewZoomDown, ViewZoomMove, 0, ViewZoomUp, 0, 0},
{{54, "", 0, 1, 0, 0, 0, "File-Extension settings", "ファイルの拡張子設定"}, NO},
{{55, "Compact", 0, 7, 0, D, 0, "Compact all cells", "すべてのセル・コンパクト"}, ONLYRUN(KomaCmdCompact)},
{{56, "CellSize", 0, 7, 0, D, 0, "Adjustment all cells size", "すべてのセル・画像サイズ変換"}, ONLYRUN(KomaCmdCellSize)},
{{57, "SameBack", 0, 7, 0, D, 1, "Transparency is the color of Previous frame ON/OFF", "透明部分は、前のコマと同じ色ON/OFF"}, ONLYRUN(KomaCmdSameBack)},
{{58, "KomaAdd", 0, 7, 0, D, 0, "Add New frame", "次に新規コマを追加"}, ONLYRUN(KomaCmdAdd)},
{{59, "KomaImp", 0, 7, 0, D, 0, "Import Files as in the next frame", "次にファイルをコマとして取り込み"}, ONLYRUN(KomaCmdImp)},
{{60, "KomaMake", 0, 7, 0, D, 0, "Make frames Automatically", "コマの自動作成"}, ONLYRUN(KomaCmdMake)},
{{61, "KomaAttr", 0, 7, 0, D, 0, "Change attributes", "コマの属性変更"}, ONLYRUN(KomaCmdDispatch)},
{{62, "KomaCmt", 0, 7, 0, D, 0, "Set file comment", "ファイルへのコメント設定・変更"}, ONLYRUN(KomaCmdDispatch)},
{{63, "KomaNum", 0, 7, 0, D, 0, "Switch of Editing frame/Add/Make frames Automatically", "編集コマの切り換え/追加/自動作成"}, ONLYRUN(KomaCmdDispatch)},
{{64, "KomaOrder", 0, 7, 0, D, 0, "Order of arrangement / Delete", "コマの順番変更／削除"}, ONLYRUN(KomaCmdDispatch)},
{{65, "KomaOff", 0, 7, 0, D, 0, "Change position of frame (Pop-Menu)", "コマの位置変更(Pop-Menu)"}, ONLYRUN(KomaCmdDispatch)},
{{66, "KomaConv", 0, 7, 0, D, 0, "Collective converted frames", "コマの一括変換"}, ONLYRUN(KomaCmdDispatch)},
{{67, "XorBefore", 0, 8, 0, D, 1, "Change color of Previous frame ON/OFF", "直前のコマの変更色表示モードON/OFF"}, ONLYRUN(KomaCmdXorBefore)},
{{68, "Roop", 0, 7, 0, D, 1, "Animation Loop ON/OFF", "アニメーションの繰り返しON/OFF"}, ONLYRUN(KomaCmdRoop)},
{{69, "RoopCnt", 0, 7, 0, D, 0, "Loop Count", "繰り返し回数"}, ONLYRUN(KomaCmdRoopCnt)},
{{70, "LocalPal", "GrobalPal", 7, 0, D, 1, "ColorPalette (Global/Local)", "カラーパレット(グローバル／ローカル)"}, ONLYRUN(KomaCmdLocalPal)},
{{71, "KomaDelay2", 0, 7, 0, D, 0, "Change Delay-time of frame", "コマのディレイ時間変更"}, ONLYRUN(KomaCmdDispatch)},
{{72, "KomaDMD0", 0, 7, 0, D, 0, "Disposal method", "コマ表示後の動作変更"}, ONLYRUN(KomaCmdDispatch)},
{{73, "KomaCmt2", 0, 7, 0, D, 0, "Set frame comment", "コマへのコメント設定・変更"}, ONLYRUN(KomaCmdDispatch)},
{{74, "AllUndo", 0, 2, 0, D | U, 0, "Undo All", "すべて元に戻す"}, ONLYRUN(UndoCmdAllUndo)},
{{75, "AllRedo", 0, 2, 0, D | R, 0, "Redo All", "すべてやり直し"}, ONLYRUN(UndoCmdAllRedo)},
{{76, "FNew", 0, 1, 0, 0, 0, "New", "新規作成"}, NO},
{{77, "FViewpick", 0, 1, 0, 0, 0, "Open with Picture list", "絵で開く"}, NO},
{{78, "FSave", 0, 1, 0, D, 0, "Save", "上書き保存"}, NO},
{{79, "FSaveAs", 0, 1, 0, D, 0, "Save As File Name", "名前を付けて保存"}, NO},
{{80, "FClose", 0, 1, 0, D, 0, "Close", "閉じる"}, NO},
{{81, "FHrdcpy", 0, 1, 0, 0, 0, "Display Capture", "ハードコピー"}, NO},
{{82, "FTwainSet", 0, 1, 0, 0, 0, "TWAIN Settings", "TWAINの設定"}, NO},
{{83, "FTwainExec", 0, 1, 0, 0, 0, "Extracting TWAIN", "TWAINからの取り込み"}, NO},
{{84, "Angle", 0, 5, 0, D, 0, "Rotation", "画像の回転"}, ONLYRUN(FxCmdAngle)},
{{85, "Triming", 0, 5, 2, D | 0x800, 0, "Trimming", "トリミング"}, DMUXC(Triming)},
{{86, "SelSZ", 0, 3, 0, D, 1, "SmartZoom in the choice image reduction ON/OFF", "選択画像縮小時のスマートズームON/OFF"}, ONLYRUN(ToolSelSZRun)},
{{87, "SharpPen", 0, 4, 1, D | 0x7, 0, "Sharp pen", "シャープペン"}, TOOL5(SharpPen)},
{{88, "Gradat", 0, 3, 2, D | S, 0, "Gradation", "グラデーション"}, TOOL5(Gradat)},
{{89, "ToneCurve", 0, 5, 0, D, 0, "Tone Curve", "トーンカーブ"}, ONLYRUN(FxCmdToneCurve)},
{{90, "OutlineExt", 0, 5, 0, D, 0, "Outline extraction", "輪郭抽出"}, ONLYRUN(FxCmdOutlineExt)},
{{91, "Distortion", 0, 5, 4, D, 0, "Distortion(Rectangle+Shift)", "歪み補正(長方形+Shift)"}, DMUXC(Distortion)},
{{92, "AlphaFill", 0, 6, 1, D, 0, "Fill with Transparency", "透明度塗りつぶし"}, 0, 0, 0, 0, ToolAlphaFillUp, 0, 0},
{{93, "Alpha", 0, 6, 1, D, 0, "Pen with Transparency", "透明度ペン"}, TOOL6(Alpha)},
{{94, "AlphaNum", 0, 6, 0, D, 0, "A setup of transparency", "透明度設定"}, ONLYRUN(ToolAlphaNumLevelRun)},
{{95, "AlphaNum", 0, 6, 0, D, 0, "A setup of width of the transparency pen", "透明度ペン幅設定"}, ONLYRUN(ToolAlphaNumWidthRun)},
{{96, "AlphaNum", 0, 6, 0, D, 0, "A setup of operation of the transparency", "透明度操作設定"}, ONLYRUN(ToolAlphaNumModeRun)},
{{97, "AlphaNum", 0, 6, 0, D, 0, "A setup of Polygon/PolyLine of the transparency", "透明度 面/線 設定"}, ONLYRUN(ToolAlphaNumPolyRun)},
{{98, "ALPHALine", 0, 6, 2, D, 0, "Line with Transparency", "透明度直線"}, DMU(ALPHALine)},
{{99, "ALPHAOugi", 0, 6, 3, D, 0, "Arc with Transparency(Sector+Shift)", "透明度円弧(扇形+Shift)"}, MU(ALPHAOugi)},
{{100, "ALPHARect", 0, 6, 2, D, 0, "Rectangle with Transparency", "透明度長方形"}, DMU(ALPHARect)},
{{101, "ALPHAPoly", 0, 6, 2048, D, 0, "Polygon with Transparency", "透明度多角形"}, MU(ALPHAPoly)},
{{102, "ALPHACircle", 0, 6, 2, D, 0, "Oval with Transparency(Circle+Shift)", "透明度楕円(円+Shift)"}, DMU(ALPHACircle)},
{{103, "AlphaBpen", 0, 6, 1, D, 0, "Blur pen with Transparency", "透明度ぼかしペン"}, TOOL5(AlphaBpen)},
{{104, "FPrintSet", 0, 1, 0, 0, 0, "Print setup", "印刷設定"}, NO},
{{105, "FPrintDpi", 0, 1, 0, D, 0, "Resolution setup", "解像度設定"}, NO},
{{106, "FPrintExec", 0, 1, 0, D, 0, "Print", "印刷"}, NO},
{{107, "FPrintPrev", 0, 1, 0, D, 0, "Print Preview", "印刷前の表示"}, NO},
};
// clang-format on

// The file commands' actions press the matching menu command of the main window.
static const struct { int id, menu; } kMenuRuns[] = {
    {76, 40057}, {77, 40035}, {78, 40037}, {79, 40038}, {80, 40058}, {81, 40059},
    {82, 40115}, {83, 40116}, {104, 40073}, {105, 41261}, {106, 40075}, {107, 40074}};

// Lives for the whole run, so a pointer from CmdGetRecord stays usable, but CmdRegisterAll clears
// and refills what it points to.
static CmdRecord g_cmd[CMD_COUNT];  // the table, indexed by id
static int g_count;                 // records registered
// Stays a valid index because each place that changes it checks the id first. The handler getters
// below rely on this and index g_cmd without a check.
static int g_current = CMD_PAN;     // current command
// Also the command that CmdClickProtocol goes back to after a run command, so changing it during
// an action changes where the click ends.
static int g_previous = CMD_PAN;    // command current before the last change
static int g_imageList;             // "ToolCommandStack"
// Counts clicks on mode 0 commands, also when the record has no action to call. CmdRegisterAll
// doesn't reset it.
static int g_runs[CMD_COUNT];       // actions run per command (tests read it)

static int InRange(int id) { return id >= 0 && id < CMD_COUNT; }

const CmdInfo *CmdGetInfo(int id) { return InRange(id) ? &kDefs[id].info : nullptr; }
CmdRecord *CmdGetRecord(int id) { return InRange(id) ? &g_cmd[id] : nullptr; }
int CmdRegisteredCount(void) { return g_count; }
int CmdImageList(void) { return g_imageList; }
int CmdRunCount(int id) { return InRange(id) ? g_runs[id] : 0; }

// Translates the table's condition bits (CMDC_) into the record's bits (CMDB_). Row 2 with D | S,
// for example, becomes CMDB_DOC | CMDB_SEL. A new condition needs its own line here, or it is
// dropped without notice.
static uint32_t PackConditions(uint32_t c)
{
    // The option panel bits have the same positions in both forms, so the mask copies them
    // unchanged.
    uint32_t r = c & CMDB_PANELS;
    if (c & CMDC_DOC) r |= CMDB_DOC;
    if (c & CMDC_SEL) r |= CMDB_SEL;
    if (c & CMDC_CLIP) r |= CMDB_CLIP;
    if (c & CMDC_UNDO) r |= CMDB_UNDO;
    if (c & CMDC_REDO) r |= CMDB_REDO;
    if (c & CMDC_PREV) r |= CMDB_PREV;
    if (c & CMDC_NEXT) r |= CMDB_NEXT;
    if (c & CMDC_UNVIEWED) r |= CMDB_UNVIEWED;
    return r;
}

// SendMessage returns after the main window has handled the command, so the menu action is
// finished before CmdClickProtocol goes back to the previous tool. Command 78, for example, sends
// 40037. Without a main window, or for an id not in the list, nothing happens.
static void MenuRunAction(int id)
{
    for (const auto &m : kMenuRuns)
        if (m.id == id && AppMainWindow())
            SendMessageA(AppMainWindow(), WM_COMMAND, (WPARAM)m.menu, 0);
}
// A run handler gets no argument and so can't be told which command it serves. Each file command
// therefore has its own small function with the id built in. A new one needs an entry in
// kMenuRuns, a FILE_RUN line and a case in FileRunFor.
#define FILE_RUN(n) static void FileRun##n(void) { MenuRunAction(n); }
FILE_RUN(76) FILE_RUN(77) FILE_RUN(78) FILE_RUN(79) FILE_RUN(80) FILE_RUN(81) FILE_RUN(82)
FILE_RUN(83) FILE_RUN(104) FILE_RUN(105) FILE_RUN(106) FILE_RUN(107)
static CmdRunProc FileRunFor(int id)
{
    switch (id) {
    case 76: return FileRun76;   case 77: return FileRun77;   case 78: return FileRun78;
    case 79: return FileRun79;   case 80: return FileRun80;   case 81: return FileRun81;
    case 82: return FileRun82;   case 83: return FileRun83;   case 104: return FileRun104;
    case 105: return FileRun105; case 106: return FileRun106; case 107: return FileRun107;
    }
    return nullptr;
}

// Reads the saved settings for the first checked state, so AppIni must be loaded before
// CmdRegisterAll runs.
static int ToggleStartsChecked(int id)
{
    IniSettings *s = &AppIni;
    switch (id) {
    case 41: return (s->flags & INIF_viewWithBefore) != 0;
    case 42: return (s->flags & INIF_viewForceBefore) != 0;
    case 57: return (s->flags & INIF_decompactSameBack) != 0;
    case 67: return (s->flags & INIF_viewChgColorBefore) != 0;
    case 86: return (s->flags2 & INIF2_selectSmartZoom) != 0;
    }
    return 0; // 68 and 70 follow the current document; none is open at start
}

// One record from the fixed description: cursor, images, handlers, conditions.
static void CmdRegisterEx(const CmdDef *d)
{
    // The id chooses the slot, so the order of registration has no effect on where a record ends
    // up.
    CmdRecord *r = &g_cmd[d->info.id];
    const char *image = d->info.name;
    char langName[32];
    // In Japanese the picture name becomes "KomaDMD0j", otherwise "KomaDMD0e". It is chosen once
    // here; CmdSetDisplayNames changes texts but not this picture.
    if (d->info.id == 72) { // the disposal button has a picture per language
        snprintf(langName, sizeof langName, "%s%c", image, AppIsJapanese() ? 'j' : 'e');
        image = langName;
    }
    // Without a second name both states use the same picture. Command 70 is the one row that has
    // one: "LocalPal" normally and "GrobalPal" for the other state.
    const char *checkedImage = d->info.checkedName ? d->info.checkedName : image;
    char curName[48];
    // The cursor resource is named after the command, "PenCur" for "Pen". It uses the table name
    // and not the language variant made above.
    snprintf(curName, sizeof curName, "%sCur", d->info.name);
    // A command without such a resource gets 0, and the cursor functions below then fall back. The
    // stored index points into the cursor cache, which CurInit empties, so CurInit has to come
    // before registration.
    r->cursor = CurGet(0, curName);
    int w = 0, h = 0;
    CmdLoadButtonBitmaps(d->info.id, image, checkedImage, &w, &h);
    // A size with one side missing is treated as no picture at all, so width and height are either
    // both positive or both zero.
    if (w < 1 || h < 1)
        w = h = 0;
    r->width = w;
    r->height = h;
    r->group = d->info.group;
    r->mouseMode = d->info.mouseMode;
    r->select = d->select;
    r->down = d->down;
    r->move = d->move;
    r->hover = d->hover;
    r->up = d->up;
    // Gives the file commands their action: row 78 has NO and mode 0, so it gets FileRun78. For
    // another mode 0 row without a handler FileRunFor returns null and the field stays empty.
    if (!r->up && d->info.mouseMode == 0)
        r->up = RUN(FileRunFor(d->info.id));
    // The table has no column for a character handler, so the record starts without one.
    r->chr = nullptr;
    r->deselect = d->deselect;
    r->cursorProc = d->cursor;
    r->flags = d->info.toggle ? CMDF_TOGGLE : 0;
    if (d->info.toggle && ToggleStartsChecked(d->info.id))
        r->flags |= CMDF_CHECKED;
    // The record holds the packed form; code that tests it must use the CMDB_ names, not the CMDC_
    // names of the table.
    r->condition = PackConditions(d->info.conditions);
    r->state = CmdStateUp;
    r->prevState = CmdStateUp;
    r->palette = r->slot = -1;
    g_count++;
}

// The format list (formatbar.cpp) is the only control item.

static void CmdRegisterControl(int id, CmdCtlSizeProc size, CmdCtlCreateProc create,
                               CmdCtlCommandProc command)
{
    int w = 0, h = 0;
    // If the control can't give its size, the record stays zeroed and isn't counted, so
    // CmdRegisteredCount comes out one lower.
    if (!size(&w, &h))
        return;
    CmdRecord *r = &g_cmd[id];
    // No toggle flag is set, so CmdSetChecked ignores this item, and the mouse handlers stay null
    // from the clearing in CmdRegisterAll.
    r->flags = CMDF_CONTROL;
    r->width = w;
    r->height = h;
    r->condition = 0;
    r->group = kDefs[id].info.group;
    r->ctlSize = size;
    r->ctlCreate = create;
    r->ctlCommand = command;
    r->palette = r->slot = -1;
    g_count++;
}

// Builds the whole table anew. The settings, the language and the cursor cache must be ready,
// since the records read all three. The clearing comes first and the display names last, because
// the names are stored in the records that the clearing wipes.
void CmdRegisterAll(void)
{
    // The order in which the buttons are registered and their pictures loaded. Command 54 is left
    // out because it is the control registered separately below.
    static const int kOrder[] = {76, 77, 78, 79, 80, 81, 82, 83, 104, 105, 106, 107, 74, 75, 0,
                                 1, 2, 3, 4, 88, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14, 86, 15, 16,
                                 17, 18, 87, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 92,
                                 103, 93, 98, 99, 100, 101, 102, 94, 95, 96, 97, 31, 32, 84, 85,
                                 89, 33, 34, 35, 36, 37, 38, 90, 91, 39, 40, 41, 42, 67, 43, 44,
                                 45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 56, 57, 58, 59, 60, 61,
                                 62, 63, 64, 65, 66, 68, 69, 70, 72, 71, 73};
    // Checks the number of entries, 107 for 108 commands, and not their values. An id listed twice
    // in place of another would pass and leave the other record empty, so compare the ids by hand
    // after an edit.
    static_assert(sizeof kOrder / sizeof kOrder[0] == CMD_COUNT - 1, "every button command once");
    g_count = 0;
    memset(g_cmd, 0, sizeof g_cmd);
    g_imageList = ImgListOpen("ToolCommandStack", 144, 24);
    CmdCreatePaletteFont();
    CmdRegisterControl(54, CmdFormatComboSize, CmdCreateFormatCombo, CmdFormatComboChanged);
    for (int id : kOrder)
        CmdRegisterEx(&kDefs[id]);
    CmdSetDisplayNames();
}

// Stores a copy cut to the record's buffer and terminated, so the caller keeps its text. Null is
// stored as an empty name.
void CmdSetDisplayName(int id, const char *text)
{
    if (InRange(id))
        lstrcpynA(g_cmd[id].displayName, text ? text : "", sizeof g_cmd[id].displayName);
}

// Rewrites the names of all commands, the control included, in the present language. It can be
// called again after a language change, but it also replaces names set one by one with
// CmdSetDisplayName.
void CmdSetDisplayNames(void)
{
    int jp = AppIsJapanese();
    for (int i = 0; i < CMD_COUNT; i++)
        CmdSetDisplayName(i, jp ? kDefs[i].info.japanese : kDefs[i].info.english);
}

void CmdFreeResources(void)
{
    CmdDeletePaletteFont();
    if (g_imageList)
        ImgListDestroy(g_imageList);
    // The zero makes a second call skip the destroy, and CmdImageList then reports no list.
    g_imageList = 0;
}

int CmdGetCurrent(void) { return g_current; }
int CmdGetPrevious(void) { return g_previous; }
// Leaves the current command alone. Called from inside a run action, it decides which command
// becomes current afterwards, as CmdClickProtocol reads g_previous after the action returns.
void CmdSetPrevious(int id)
{
    if (InRange(id))
        g_previous = id;
}
// Sets both values without redrawing and without calling select or deselect handlers. From inside
// a run action it makes id the command that stays current, because going back to the previous
// command then leads to id as well.
void CmdSetCurrentRaw(int id)
{
    if (InRange(id))
        g_current = g_previous = id;
}

int CmdIsChecked(int id)
{
    if (!InRange(id))
        return 0;
    // The current command counts as checked whether it is a toggle or not. For others the checked
    // bit counts just together with the toggle flag.
    return id == g_current || ((g_cmd[id].flags & CMDF_TOGGLE) && (g_cmd[id].flags & CMDF_CHECKED));
}

// Changes the mark and redraws the button but doesn't run the command's action, so code that has
// already changed the setting can bring the button in line. Commands that aren't toggles are
// ignored.
void CmdSetChecked(int id, int on)
{
    if (!InRange(id) || !(g_cmd[id].flags & CMDF_TOGGLE))
        return;
    if (on)
        g_cmd[id].flags |= CMDF_CHECKED;
    else
        g_cmd[id].flags &= ~CMDF_CHECKED;
    CmdRedrawButton(id, CmdStateUp);
}

CmdSelectProc CmdGetSelectHandler(void) { return g_cmd[g_current].select; }
CmdDownProc CmdGetDownHandler(void) { return g_cmd[g_current].down; }
CmdMoveProc CmdGetMoveHandler(void) { return g_cmd[g_current].move; }
CmdHoverProc CmdGetHoverHandler(void) { return g_cmd[g_current].hover; }
// While a mode 0 command is current this is really a run handler behind a cast, so check the mouse
// mode before calling it with mouse arguments.
CmdUpProc CmdGetUpHandler(void) { return g_cmd[g_current].up; }
CmdCharProc CmdGetCharHandler(void) { return g_cmd[g_current].chr; }
CmdDeselectProc CmdGetDeselectHandler(void) { return g_cmd[g_current].deselect; }

// A command without a select handler counts as accepted and gives 1; a handler may return 0 to
// refuse.
int CmdCallSelect(void)
{
    CmdSelectProc p = CmdGetSelectHandler();
    return p ? p() : 1;
}
int CmdCallDeselect(void)
{
    CmdDeselectProc p = CmdGetDeselectHandler();
    return p ? p() : 1;
}

// This can be the animated arrow file from the settings, since CurGet looks for a mapped file
// before it loads the system cursor.
static HCURSOR Arrow(void) { return CurGetHandle(CurGet(1, (const char *)IDC_ARROW)); }

// Tries three sources in turn: the tool's cursor for this position, the command's own cursor, then
// the arrow.
HCURSOR CmdGetCursor(int x, int y)
{
    const CmdRecord *r = &g_cmd[g_current];
    int index = 0;
    // The position handler is asked just while a view is open. A result of 0 means it has no
    // cursor for this point, and the command's own is used.
    if (ViewCount() > 0 && r->cursorProc)
        index = r->cursorProc(x, y);
    if (!index)
        index = r->cursor;
    HCURSOR h = index ? CurGetHandle(index) : nullptr;
    // A resource cursor is loaded at its first use and may fail then, so a nonzero index can still
    // give a null handle.
    return h ? h : Arrow();
}

// Works for any command, not just the current one, and leaves out the position handler. An unknown
// id or a missing cursor gives the arrow.
HCURSOR CmdGetOwnCursor(int id)
{
    HCURSOR h = InRange(id) && g_cmd[id].cursor ? CurGetHandle(g_cmd[id].cursor) : nullptr;
    return h ? h : Arrow();
}

// Sets the cursor at once, so a new tool shows its cursor before the mouse moves. The position is
// converted to client coordinates of the last view in the list, because the tool's handler gets
// view positions. With no view open the cursor is left as it is.
void CmdUpdateCursor(void)
{
    if (ViewCount() <= 0)
        return;
    HWND v = ViewWindowAt(ViewCount() - 1);
    POINT p;
    GetCursorPos(&p);
    if (v)
        ScreenToClient(v, &p);
    SetCursor(CmdGetCursor(p.x, p.y));
}

const char *CmdGetDisplayName(int id) { return InRange(id) ? g_cmd[id].displayName : ""; }

static void Log(const char *name)
{
    char line[96];
    snprintf(line, sizeof line, " SetCommand : %s", name);
    zlvlogWrite(line);
}

// Changes the current command without its select handler, the old one's deselect handler or any
// action, and leaves g_previous as it was. A real click goes through CmdClickProtocol instead.
// Selecting the command that is already current does nothing.
void CmdSelect(int id)
{
    if (!InRange(id) || id == g_current)
        return;
    int old = g_current;
    // Set before the redraws, so that CmdIsChecked already answers for the new command while both
    // buttons are drawn.
    g_current = id;
    CmdRedrawButton(old, CmdStateUp);
    CmdRedrawButton(id, CmdStateUp);
    CmdShowOptionBars(id);
    CmdUpdateCursor();
}

// A click (press and release on the same enabled button) of a command that is not a toggle.
void CmdClickProtocol(int id)
{
    if (!InRange(id))
        return;
    // A second click on the current tool doesn't switch it off or call its handlers; it just
    // resets the option bars.
    if (id == g_current) {
        CmdResetOptionBars();
        return;
    }
    // From here on id is the current command, so the deselect, select and run handlers below all
    // see the new command in CmdGetCurrent.
    g_previous = g_current;
    g_current = id;
    CmdRedrawButton(g_previous, CmdStateUp);
    // Just mode 0 commands run on a click. For a mouse tool the same field is the button release
    // handler, which must not be called here.
    CmdRunProc action = g_cmd[id].mouseMode == 0 ? (CmdRunProc)(void *)g_cmd[id].up : nullptr;
    if (g_previous != g_current) {
        // Taken from the old command's record, because CmdCallDeselect would now use the new one.
        // The result is ignored: the old tool can't stop the change.
        CmdDeselectProc des = g_cmd[g_previous].deselect;
        if (des)
            des();
        CmdSelectProc sel = g_cmd[id].select;
        // A refusal doesn't undo the switch. With Pen (20) current, a click on Text (27) gives
        // previous 20 and current 27; if the select handler returns 0, previous becomes 27 too and
        // Pen is forgotten.
        if (sel && !sel())
            g_previous = id;
    }
    CmdRedrawButton(id, CmdStateUp);
    Log(g_cmd[id].displayName);
    // A run command is current just while its action runs. With Pen (20) current, a click on Copy
    // (3) deselects Pen, makes 3 current, runs ToolCopyRun, makes 20 current again and calls Pen's
    // select handler.
    if (action || g_cmd[id].mouseMode == 0) {
        g_runs[id]++;
        if (action)
            action();
        // Read after the action, which may itself have changed the current command; the button to
        // redraw is the one that is current now.
        int ran = g_current;
        g_current = g_previous;
        CmdRedrawButton(ran, CmdStateUp);
        CmdRedrawButton(g_current, CmdStateUp);
        // Balances the deselect call made above, so the tool gets back what it set up at
        // selection. The option bars weren't changed for the run command, so the return skips
        // them.
        CmdCallSelect();
        return;
    }
    CmdShowOptionBars(id);
}

// A toggle leaves the current command and g_previous alone and calls no select or deselect
// handlers. The toggle flag isn't tested here, so the caller must choose between this and
// CmdClickProtocol.
void CmdToggleProtocol(int id)
{
    if (!InRange(id))
        return;
    // Flipped before the action runs, so the action finds the new state in CmdIsChecked.
    g_cmd[id].flags ^= CMDF_CHECKED;
    CmdRedrawButton(id, CmdStateUp);
    if (g_cmd[id].mouseMode == 0) {
        Log(g_cmd[id].displayName);
        g_runs[id]++;
        CmdRunProc action = (CmdRunProc)(void *)g_cmd[id].up;
        if (action)
            action();
    }
}

const char *CmdGroupName(int group)
{
    // The result for group 2 is put together in this shared buffer, which the next call for that
    // group overwrites. Callers must not free any of the returned names, and should copy this one
    // if they keep it across a language change.
    static char undoRedo[64];
    int jp = AppIsJapanese();
    switch (group) {
    case 1: return jp ? "ファイル" : "File";
    case 2:
        snprintf(undoRedo, sizeof undoRedo, "%s / %s", jp ? "元に戻す" : "Undo",
                 jp ? "やり直し" : "Redo");
        return undoRedo;
    case 3: return jp ? "選択系" : "Select";
    case 4: return jp ? "描画" : "Paint";
    case 5: return jp ? "特殊効果" : "Effect";
    case 6: return jp ? "インタレース/透明色/アルファ データ" : "Interlace / Tranceparency / Alpha";
    case 7: return jp ? "コマ操作/コメント" : "Frame operation / Comments";
    case 8: return jp ? "表示" : "View";
    }
    // Reached for any group number outside 1 to 8, so the function doesn't return null.
    return jp ? "その他" : "Others";
}

// This getter and those below read AppIni at each call, so a changed setting applies at the next
// use without any notice to the tools.
int IniGetLineWidth(void) { return AppIni.lineWidth; }
int IniGetLineWidthSpecial(void) { return AppIni.lineWidthSpecial; }
int IniGetLineEnd(void) { return AppIni.lineEnd; }
int IniGetLineEndSpecial(void) { return AppIni.lineEndSpecial; }
int IniGetLinePattern(void) { return AppIni.linePattern; }
int IniGetLinePatternSpecial(void) { return AppIni.linePatternSpecial; }
int IniGetFillType(void) { return AppIni.filltype; }
int IniGetFillWidth(void) { return AppIni.fillWidth; }
int IniGetFillSD(void) { return AppIni.fillSD; }
int IniGetBrushType(void) { return AppIni.brushtype; }
int IniGetBrushHatch(void) { return AppIni.brushHatch; }
int IniGetCopyType(void) { return AppIni.copytype; }
int IniGetTrimOpt(void) { return AppIni.trimopt; }
void IniGetBrushPicturePath(char *buffer)
{
    // The caller's buffer must hold 512 bytes; a longer path is cut to 511 characters plus the
    // terminator. A null buffer is ignored.
    if (buffer)
        lstrcpynA(buffer, AppIni.brushPicture, 512);
}
// The drawing engine caches the picture by name and owns it: it is asked each time (a
// held pointer would outlive a load of another name, which frees it) and never freed here.
BMIF *IniGetBrushPicture(void)
{
    // An empty path means no brush picture is set, so the drawing engine isn't asked and callers
    // must be ready for null.
    if (!AppIni.brushPicture[0])
        return nullptr;
    return PenLoadBrushPicture(AppIni.brushPicture);
}
void IniFreeBrushPicture(void) {}
