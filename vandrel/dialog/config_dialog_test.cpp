// The settings dialog, driven for real: the dialog runs modally on the test's main
// thread while a driver thread finds it, types, clicks and selects with ordinary
// window messages. A recording source in the current scene shows what the preview
// pushes; the host's element write log shows what OK writes, in order.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/wine_only.h"
#include "devhost/obsapi/devhost_api.h"
#include "vandrel/source/source_test_support.h"
#include "devhost/obsapi/devhost_ui.h"
#include "devhost/runner/run_devhost.h"
#include "host/plugin.h"
#include "vandrel/dialog/config_dialog.h"
#include "vandrel/dialog/config_dialog_ids.h"
#include "vandrel/plugin/create_source.h"
#include "vandrel/module_instance.h"
#include "vandrel/source/player_status_source.h"
#include "win32/utf.h"

namespace {

using Calls = std::vector<std::string>;
using Json = nlohmann::json;

// The driver thread finds the dialog by this exact title together with the dialog window class, so
// the text must equal the caption in the resource. With another title the driver finds no window,
// and nothing ends the modal dialog.
const wchar_t caption[] = L"Vesko播放器状态显示设置";

// A null text becomes a visible word, so a null that reaches a setter shows up in the recorded
// call instead of being handed to the conversion.
std::string U8(CTSTR text) {
    if (!text) return "(null)";
    return WideToUtf8(text);
}

// "%g" drops trailing zeros, so a pushed 5.0f is recorded as "5". The expected preview lines rely
// on this, while values written by OK go through a JSON dump and read "5.0".
std::string Num(float v) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// A running source that only records what reaches it.
class Recorder : public ImageSource {
public:
    // Drawing and size leave no record, so the expected call lists hold nothing but setter calls
    // and reloads.
    void Render(const Vect2 &, const Vect2 &) override {}
    Vect2 GetSize() const override { return Vect2(); }
    // The reload is recorded in the same list as the setters, which lets a test check that it
    // comes after the previewed edits.
    void ReloadSettings() override { Add("ReloadSettings"); }
    // Colours arrive here as signed numbers too: a picked 0xFF00FF00 is recorded as -16711936.
    void SetInt(CTSTR key, int value) override { Add("SetInt " + U8(key) + " " + std::to_string(value)); }
    void SetFloat(CTSTR key, float value) override { Add("SetFloat " + U8(key) + " " + Num(value)); }
    void SetString(CTSTR key, CTSTR value) override { Add("SetString " + U8(key) + " " + U8(value)); }

    // Hands over the calls since the last Take and leaves the list empty, so each test step sees
    // only what it caused itself. The swap happens under the lock because the driver thread takes
    // while the dialog's thread may be adding.
    Calls Take() {
        std::lock_guard<std::mutex> hold(lock);
        Calls taken;
        taken.swap(calls);
        return taken;
    }

private:
    // Runs on the thread that owns the dialog, since the preview calls the setters from the dialog
    // procedure. The lock pairs with the one in Take. The string is built by the caller, before
    // the lock is held.
    void Add(std::string call) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(std::move(call));
    }
    std::mutex lock;
    Calls calls;
};

// The open dialog as the driver thread sees it.
struct Dialog {
    // The window belongs to the test's main thread. The helpers below use SendMessageW, which
    // returns only after that thread has handled the message, so the pushes of an action are
    // already recorded when its helper returns.
    HWND window;
    // May be null when a test puts a real source in the scene; Pushed must not be called then.
    Recorder *live;

    HWND Item(int id) const { return GetDlgItem(window, id); }
    void Type(int id, const wchar_t *text) const {
        // Setting the text of an edit replaces it in one go and gives one EN_CHANGE, so one Type
        // leads to one push, even when the new text is out of range and the old value is pushed
        // again.
        SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    // Types into the edit field of the font list, key by key over what it held (the
    // edit of a combo box reports no change for WM_SETTEXT, as on Windows).
    void TypeFont(const wchar_t *text) const {
        COMBOBOXINFO info{};
        // GetComboBoxInfo fails unless the size is filled in first, and the edit's handle would
        // stay null.
        info.cbSize = sizeof info;
        GetComboBoxInfo(Item(IDC_FONT), &info);
        // The range 0 to -1 selects the whole text, so the first character typed replaces what the
        // field held.
        SendMessageW(info.hwndItem, EM_SETSEL, 0, -1);
        // Each character changes the edit by itself, so the preview looks up every partial name on
        // the way. A full name that matches at its last letter is therefore pushed once, provided
        // that no shorter beginning of it is a font name as well.
        for (const wchar_t *c = text; *c; ++c) SendMessageW(info.hwndItem, WM_CHAR, *c, 1);
    }
    // The message goes straight to the control and works on a disabled one too. The preview test
    // depends on this: it ticks the scroll mode box while the vertical script box keeps it
    // disabled.
    void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    // Selecting from a list: the selection, then the notification the list sends.
    void Select(int id, int index) const {
        SendMessageW(Item(id), CB_SETCURSEL, index, 0);
        // CB_SETCURSEL sends no notification of its own, and without one the preview would never
        // run. The list's handle goes along in lParam because the font case of the preview reads
        // the selection from it.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
    }
    void Pick(int id, DWORD color) const { SendMessageW(Item(id), DEV_CCM_PICK, 0, static_cast<LPARAM>(color)); }
    void Ok() const { Click(IDOK); }
    void Cancel() const { Click(IDCANCEL); }
    // Reaches the WM_CLOSE case of the dialog procedure and not the IDCANCEL command, so both ways
    // out need a test of their own.
    void Close() const { SendMessageW(window, WM_CLOSE, 0, 0); }

    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Ticked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    int Pos(int spin) const { return static_cast<int>(SendMessageW(Item(spin), UDM_GETPOS32, 0, 0)); }
    int Selection(int id) const { return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }
    std::wstring Text(int id) const {
        wchar_t text[256] = L"";
        GetWindowTextW(Item(id), text, 256);
        return text;
    }
    std::wstring Entry(int id, int index) const {
        wchar_t text[256] = L"";
        // CB_GETLBTEXT takes no buffer size, so an entry must fit into 256 characters with its
        // terminator. For an index outside the list nothing is copied and the result is empty.
        SendMessageW(Item(id), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        return text;
    }
    int Count(int id) const { return static_cast<int>(SendMessageW(Item(id), CB_GETCOUNT, 0, 0)); }
    // Reading also empties the recorder; tests call this and drop the result to forget earlier
    // pushes.
    Calls Pushed() const { return live->Take(); }
};

// Posted, not sent, so the driver thread does not block on a dialog that is slow to answer. The
// command takes the same path as the Cancel button, which makes ConfigureTextSource return on the
// main thread.
void EndDialogFromOutside(HWND window) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

// Polls because the driver thread starts before the dialog exists. "#32770" is the window class of
// standard dialogs. The limit counts only the sleeps of 10 ms, so the real wait can be somewhat
// longer; after it the result is null.
HWND WaitForWindow(const wchar_t *title, DWORD milliseconds = 15000) {
    for (DWORD waited = 0; waited < milliseconds; waited += 10) {
        if (HWND window = FindWindowW(L"#32770", title)) return window;
        Sleep(10);
    }
    return nullptr;
}

// One item element with its "data" and, by default, a recording source of the same
// name in the current scene.
struct Session {
    // The source is found through the element's name, so the element and the scene item get the
    // same one. With inScene false no item is added, and the preview then has no source called
    // `name` to reach unless another session added one.
    explicit Session(const char *json = "{\"font\":\"Arial\"}", const wchar_t *name = L"clock", bool inScene = true)
        : root(DevCreateRootElement(name)) {
        XElement *data = root->CreateElement(L"data");
        char error[128];
        // The stored settings are loaded before Run turns the write log on, so they never show up
        // in `writes`. EXPECT is used because a fatal ASSERT cannot return from a constructor.
        EXPECT_TRUE(DevLoadElementJson(data, json, error, sizeof error)) << error;
        if (inScene) DevAddSceneItem(name, root.get(), &live);
        sceneName = inScene ? name : L"";
    }
    ~Session() {
        // The scene was given pointers to the element and the recorder, so the item goes before
        // these members are destroyed. It also frees the name for the next session, as many tests
        // open several sessions called "clock" in a loop.
        if (!sceneName.empty()) DevRemoveSceneItem(sceneName.c_str());
    }

    // Opens the dialog, lets `drive` work it from another thread (it must end it) and
    // returns the callback's result; `writes` then holds what was written.
    bool Run(const std::function<void(Dialog &)> &drive) {
        // Message boxes of earlier runs are forgotten, so a count read inside `drive` belongs to
        // this opening.
        DevClearMessageBoxes();
        DevRecordElementWrites(true);
        std::atomic<bool> found{false};
        // The dialog is modal: ConfigureTextSource does not return until it ends, so whatever
        // works the controls has to run on another thread.
        std::thread driver([&] {
            HWND window = WaitForWindow(caption);
            if (!window) return;
            found = true;
            // The title can be found before InitDialog has run to its end, and until it sets
            // dialogReady an edit would be ignored by the preview.
            SendMessageW(window, WM_NULL, 0, 0);  // returns once the initialisation is done
            Dialog dialog{window, &live};
            drive(dialog);
            // The dialog goes once its modal loop sees the end; close it if the
            // driver did not end it.
            for (int waited = 0; IsWindow(window) && waited < 5000; waited += 10) Sleep(10);
            // A failed ASSERT in `drive` leaves only that function, so the dialog may still be
            // open here. Ending it after the wait of 5 seconds lets the main thread return, and
            // the test reports a failure instead of hanging in the modal loop.
            if (IsWindow(window)) {
                ADD_FAILURE() << "the driver left the dialog open";
                EndDialogFromOutside(window);
            }
        });
        // Called on the main thread, which thereby owns the dialog and runs its message loop.
        bool result = ConfigureTextSource(root.get(), false);
        driver.join();
        // Recording lasts past the end of the dialog on purpose: the item's cx and cy are written
        // after the dialog has closed, just before the callback returns.
        DevRecordElementWrites(false);
        EXPECT_TRUE(found) << "no dialog appeared";
        // The first call, without a buffer, only asks for the length; one more character makes
        // room for the terminator.
        std::vector<char> text(DevElementWritesJson(nullptr, 0) + 1);
        DevElementWritesJson(text.data(), text.size());
        writes.clear();
        // Each log entry is an array of element name, key and value. The dump keeps the type
        // visible: an integer gives "data.fontSize=48", a float "data.outlineSize=2.0" and a
        // string "data.font=" followed by the quoted face. Comparing these texts thus checks
        // SetInt against SetFloat as well.
        for (const Json &w : Json::parse(text.data()))
            writes.push_back(w[0].get<std::string>() + "." + w[1].get<std::string>() + "=" + w[2].dump());
        return result;
    }

    // The value OK wrote for `key` ("data.key" or "clock.cx"), or "" when none.
    std::string Written(const std::string &key) const {
        std::string found;
        // The "=" is part of the comparison, so "data.nextLine" does not match
        // "data.nextLineOpacity=50". When a key was written more than once the last value wins.
        for (const std::string &w : writes)
            if (w.compare(0, key.size() + 1, key + "=") == 0) found = w.substr(key.size() + 1);
        return found;
    }

    Root root;
    Recorder live;
    // Empty when no scene item was added; the destructor then has nothing to remove.
    std::wstring sceneName;
    Calls writes;
};

class ConfigDialog : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, and what it sets up is shared by all of them.
    // GDI+ has to be running before any test presses OK, because the base size is measured with a
    // GDI+ font.
    static void SetUpTestSuite() {
        ASSERT_TRUE(DevStartGdiplus());
        // The dialog resource is linked into this program, as it is into the plug-in.
        moduleInstance = GetModuleHandleW(nullptr);
        // The dialog holds controls of the class OBSColorControl. Windows creates no dialog from
        // an ordinary template that names an unknown class, so this comes before the first one
        // opens.
        InitColorControl(moduleInstance);
        // The configure callback asks the host for its main window and makes it the owner of the
        // dialog.
        DevCreateMainWindow(false);
        DevTraceEnable(false);
    }
};

// The TrueType fonts the platform reports, as (full name, face) pairs, and whether
// another kind of font was reported too.
struct Enumerated {
    std::vector<std::pair<std::wstring, std::wstring>> trueType;
    // The faces of the fonts that the dialog's own enumeration callback skips.
    std::set<std::wstring> others;
};
int CALLBACK Collect(const LOGFONTW *font, const TEXTMETRICW *, DWORD type, LPARAM param) {
    auto *out = reinterpret_cast<Enumerated *>(param);
    // EnumFontFamiliesExW passes a larger structure than the callback's signature says; the cast
    // gives access to the full name behind the LOGFONTW part.
    auto *entry = reinterpret_cast<const ENUMLOGFONTEXW *>(font);
    if (type == TRUETYPE_FONTTYPE)
        out->trueType.emplace_back(entry->elfFullName, entry->elfLogFont.lfFaceName);
    else
        out->others.insert(entry->elfLogFont.lfFaceName);
    // Any value but 0 continues the enumeration.
    return 1;
}
Enumerated EnumerateFonts() {
    Enumerated out;
    HDC dc = GetDC(nullptr);
    // Zeroed, the query asks for ANSI_CHARSET, whose value is 0. That is the character set the
    // dialog queries too, so both lists can be compared.
    LOGFONTW query{};
    EnumFontFamiliesExW(dc, &query, reinterpret_cast<FONTENUMPROCW>(Collect), reinterpret_cast<LPARAM>(&out), 0);
    ReleaseDC(nullptr, dc);
    return out;
}

// ---------------------------------------------------------------------------------

struct ControlRow {
    // -1 for labels and the group box, which no code looks up by id.
    int id;
    const char *kind;  // label, combo, list, edit, number, spin, color, check, button, group
    // Compared for labels, check boxes, buttons and the group box; empty and not compared for the
    // other kinds.
    const wchar_t *caption;
    // In dialog units, as in the template, not in pixels.
    int x, y, w, h;
};
// The rows stand in the order in which the dialog creates its controls, and the test walks both
// side by side, so a control inserted in the dialog needs its row at the same place. "number" is
// an edit that takes digits only, "edit" one without that limit: the lyrics offset goes down to
// -600000 and needs a minus sign.
const ControlRow controls[] = {
    {-1, "label", L"字体:", 9, 9, 82, 8},
    {1001, "combo", L"", 93, 7, 120, 30},
    {-1, "label", L"字体大小:", 218, 9, 88, 8},
    {1002, "number", L"", 308, 7, 40, 14},
    {1003, "spin", L"", 350, 7, 10, 14},
    {-1, "label", L"颜色:", 9, 27, 82, 8},
    {1004, "color", L"", 93, 24, 33, 14},
    {-1, "label", L"不透明度:", 9, 46, 82, 8},
    {1005, "number", L"", 93, 43, 40, 14},
    {1006, "spin", L"", 132, 43, 10, 14},
    {-1, "label", L"卷动速度:", 9, 64, 82, 8},
    {1007, "edit", L"", 93, 61, 40, 14},
    {1008, "spin", L"", 132, 61, 10, 14},
    {-1, "label", L"背景颜色:", 9, 83, 82, 8},
    {1009, "color", L"", 93, 80, 33, 14},
    {-1, "label", L"背景不透明度:", 9, 102, 82, 8},
    {1010, "number", L"", 93, 99, 40, 14},
    {1011, "spin", L"", 132, 99, 11, 14},
    {1012, "check", L"使用文字框架", 7, 118, 149, 10},
    {-1, "label", L"颜色:", 9, 135, 82, 8},
    {1013, "color", L"", 93, 132, 33, 14},
    {-1, "label", L"框架厚度:", 9, 153, 82, 8},
    {1014, "number", L"", 93, 150, 40, 14},
    {1015, "spin", L"", 132, 150, 11, 14},
    {-1, "label", L"不透明度:", 9, 171, 82, 8},
    {1016, "edit", L"", 93, 168, 40, 14},
    {1017, "spin", L"", 132, 168, 10, 14},
    {1018, "check", L"粗体", 154, 24, 164, 10},
    {1019, "check", L"斜体", 154, 38, 164, 10},
    {1020, "check", L"下划线", 154, 52, 164, 10},
    {1021, "check", L"垂直", 154, 66, 164, 10},
    {1022, "check", L"使用点滤镜", 154, 80, 164, 10},
    {1023, "check", L"使用自定义文字区域", 173, 118, 175, 10},
    {-1, "label", L"大小:", 175, 136, 82, 8},
    {1024, "number", L"", 259, 134, 40, 14},
    {1025, "spin", L"", 299, 134, 10, 14},
    {1026, "number", L"", 313, 134, 40, 14},
    {1027, "spin", L"", 354, 134, 10, 14},
    {1028, "check", L"自动换行", 173, 152, 94, 10},
    {1029, "check", L"卷动模式", 269, 152, 96, 10},
    {-1, "label", L"对齐:", 173, 171, 82, 8},
    {1030, "list", L"", 257, 169, 108, 30},
    {1, "button", L"确定", 261, 315, 50, 14},
    {2, "button", L"退出", 315, 315, 50, 14},
    {1044, "list", L"", 93, 187, 89, 30},
    {-1, "label", L"显示类型:", 9, 189, 82, 8},
    {-1, "group", L"歌词", 7, 205, 359, 104},
    {-1, "label", L"卡拉OK填色：", 9, 219, 108, 8},
    {1046, "list", L"", 119, 217, 150, 60},
    {-1, "label", L"已唱文字颜色：", 9, 238, 108, 8},
    {1047, "color", L"", 119, 235, 33, 14},
    {-1, "label", L"已唱描边颜色：", 179, 238, 90, 8},
    {1048, "color", L"", 271, 235, 33, 14},
    {-1, "label", L"歌词偏移（毫秒，正数提前）：", 9, 255, 108, 8},
    {1049, "edit", L"", 119, 253, 40, 14},
    {1050, "spin", L"", 159, 253, 10, 14},
    {1051, "check", L"应用歌词文件中的 [offset:]", 179, 255, 180, 10},
    {1052, "check", L"显示下一句", 14, 273, 103, 10},
    {-1, "label", L"下一句不透明度（%）：", 179, 273, 90, 8},
    {1053, "number", L"", 271, 271, 40, 14},
    {1054, "spin", L"", 311, 271, 10, 14},
    {-1, "label", L"换行淡入淡出（毫秒）：", 9, 291, 108, 8},
    {1055, "number", L"", 119, 289, 40, 14},
    {1056, "spin", L"", 159, 289, 10, 14},
    {-1, "label", L"无标记歌词文件的编码：", 179, 291, 90, 8},
    {1057, "list", L"", 271, 289, 90, 60},
    {1045, "check", L"双语歌词（同一时间的各行一起显示）", 7, 317, 240, 10},
};

// The dialog's table of controls: each setting it shows has a control of its own (a
// number its spin control too), and a setting it does not show has none.
TEST(ConfigDialogControls, EveryShownSettingHasControlsOfItsOwn) {
    // Edit and spin ids go into one set, so an id used twice is caught even when one use is a
    // control and the other a spin.
    std::set<int> ids;
    for (const SettingRow &row : AllSettings()) {
        SCOPED_TRACE(testing::Message() << row.key);
        const SettingControl control = ControlOf(row);
        if (!ShownInDialog(row)) {
            // ControlOf gives a default entry with id 0 for a setting that is not in its table, so
            // a row added to the table for a setting the dialog does not show fails here.
            EXPECT_EQ(control.id, 0);
            continue;
        }
        EXPECT_NE(control.id, 0);
        EXPECT_TRUE(ids.insert(control.id).second);
        // ShowStoredValue and ControlNumber address a number through its spin, so a number row
        // without a spin id would neither show nor read its value.
        EXPECT_EQ(control.spin != 0, row.dialog.control == DialogControl::number);
        if (control.spin) {
            EXPECT_TRUE(ids.insert(control.spin).second);
        }
    }
}

TEST_F(ConfigDialog, ResourceHoldsTheControlsInTabOrder) {
    Session session;
    session.Run([](Dialog &d) {
        wchar_t title[64];
        GetWindowTextW(d.window, title, 64);
        EXPECT_EQ(std::wstring(title), caption);
        LONG style = GetWindowLongW(d.window, GWL_STYLE);
        EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        RECT client;
        GetClientRect(d.window, &client);
        // The size is given in dialog units and converted with the dialog's own font, so the check
        // holds whatever the pixel size of that font is.
        RECT units{0, 0, 373, 335};
        MapDialogRect(d.window, &units);
        EXPECT_EQ(client.right, units.right);
        EXPECT_EQ(client.bottom, units.bottom);

        // The first child is the top of the Z-order, which in a newly opened dialog is the first
        // control of the template. The Tab key follows the same order.
        HWND child = GetWindow(d.window, GW_CHILD);
        for (const ControlRow &row : controls) {
            // On failure this leaves only the lambda; Run then finds the dialog open and ends it.
            ASSERT_TRUE(child) << "missing control " << row.id;
            std::string kind = row.kind;
            SCOPED_TRACE("control " + std::to_string(row.id) + " " + U8(row.caption));
            // Both sides are cut to 16 bits because a label's id may come back as 65535 or as -1;
            // as a WORD both are 0xFFFF.
            EXPECT_EQ(static_cast<WORD>(GetDlgCtrlID(child)), static_cast<WORD>(row.id));
            wchar_t cls[64];
            GetClassNameW(child, cls, 64);
            const wchar_t *expected = kind == "label"                      ? L"Static"
                                      : kind == "combo" || kind == "list"  ? L"ComboBox"
                                      : kind == "edit" || kind == "number" ? L"Edit"
                                      : kind == "spin"                     ? L"msctls_updown32"
                                      : kind == "color"                    ? L"OBSColorControl"
                                                                           : L"Button";
            // Window class names ignore case, and a control may report a spelling other than the
            // one listed.
            EXPECT_EQ(CompareStringOrdinal(cls, -1, expected, -1, TRUE), CSTR_EQUAL) << U8(cls);
            LONG s = GetWindowLongW(child, GWL_STYLE);
            EXPECT_EQ((s & WS_TABSTOP) != 0, kind != "label" && kind != "spin" && kind != "group");
            if (kind == "label" || kind == "check" || kind == "button" || kind == "group") {
                wchar_t text[64];
                GetWindowTextW(child, text, 64);
                EXPECT_EQ(std::wstring(text), row.caption);
            }
            if (kind == "label") {
                EXPECT_EQ(s & SS_TYPEMASK, SS_RIGHT);
            }
            if (kind == "check") {
                EXPECT_EQ(s & BS_TYPEMASK, BS_AUTOCHECKBOX);
            }
            if (kind == "group") {
                EXPECT_EQ(s & BS_TYPEMASK, BS_GROUPBOX);
            }
            if (kind == "edit" || kind == "number") {
                EXPECT_EQ((s & ES_NUMBER) != 0, kind == "number");
            }
            if (kind == "combo") {
                // CBS_DROPDOWNLIST contains the bit of CBS_DROPDOWN, so the mask is needed to tell
                // them apart. The font list is sorted, which moves its entries away from the order
                // of enumeration; this is why each entry carries its index as item data.
                EXPECT_EQ(s & (CBS_DROPDOWNLIST | CBS_SORT), CBS_DROPDOWN | CBS_SORT);
            }
            if (kind == "list") {
                // The choice lists must not be sorted, because the position of an entry is the
                // number that is stored.
                EXPECT_EQ(s & (CBS_DROPDOWNLIST | CBS_SORT), CBS_DROPDOWNLIST);
            }
            if (kind == "spin") {
                // UDS_SETBUDDYINT makes the spin write its number into the edit and take it from
                // there. The preview relies on both directions: it waits for the edit's EN_CHANGE
                // and then reads the position of the spin.
                LONG want = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS;
                EXPECT_EQ(s & want, want);
                // Each spin control is attached to the edit just before it.
                EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(child, UDM_GETBUDDY, 0, 0)),
                          GetWindow(child, GW_HWNDPREV));
            }
            // The lists' rectangles include their drop-down part.
            if (kind != "combo" && kind != "list") {
                // `right` and `bottom` carry width and height here, not edges, and are compared
                // with sizes below. `got` arrives in screen coordinates and is moved into the
                // client area of the dialog first.
                RECT place{row.x, row.y, row.w, row.h}, got;
                MapDialogRect(d.window, &place);  // position and size are mapped apart
                GetWindowRect(child, &got);
                MapWindowPoints(nullptr, d.window, reinterpret_cast<POINT *>(&got), 2);
                EXPECT_EQ(got.left, place.left);
                EXPECT_EQ(got.top, place.top);
                // Wine gives a spin control a width of its own; its place stays.
                if (kind != "spin" || !RunningUnderWine()) {
                    EXPECT_EQ(got.right - got.left, place.right);
                }
                EXPECT_EQ(got.bottom - got.top, place.bottom);
            }
            child = GetWindow(child, GW_HWNDNEXT);
        }
        EXPECT_FALSE(child) << "more controls than the 67 of the dialog";
        // The order of the entries is checked along with their texts, since the index is what gets
        // stored: 2 in "align" has to stay the third entry.
        EXPECT_EQ(d.Entry(IDC_ALIGN, 0) + d.Entry(IDC_ALIGN, 1) + d.Entry(IDC_ALIGN, 2), L"靠左对齐中间对齐靠右对齐");
        EXPECT_EQ(d.Entry(IDC_MSGTYPE, 0) + d.Entry(IDC_MSGTYPE, 1), L"播放器当前片名播放器时间状态");
        EXPECT_EQ(d.Count(IDC_KARAOKE), 3);
        EXPECT_EQ(d.Entry(IDC_KARAOKE, 0) + L"|" + d.Entry(IDC_KARAOKE, 1) + L"|" + d.Entry(IDC_KARAOKE, 2),
                  L"关闭|仅有逐字时间的行|所有行（无逐字时间的行整行匀速）");
        EXPECT_EQ(d.Count(IDC_LEGACYENCODING), 3);
        EXPECT_EQ(d.Entry(IDC_LEGACYENCODING, 0) + L"|" + d.Entry(IDC_LEGACYENCODING, 1) + L"|" +
                      d.Entry(IDC_LEGACYENCODING, 2),
                  L"GBK（简体中文）|Big5（繁體中文）|Shift-JIS（日本語）");
        d.Cancel();
    });
}

// OK right after opening writes what the controls took from the stored values: the
// numbers held to their ranges, the lists' selections, the ticks and colours as stored.
TEST_F(ConfigDialog, OpensWithTheStoredValuesHeldToTheirRanges) {
    struct Case {
        const char *stored;
        // Only the listed keys are compared; a key that OK did not write reads as "" and fails.
        std::vector<std::pair<const char *, const char *>> written;
    };
    // Ranges show at both ends: fontSize 2 becomes 5 and 9000 becomes 8192; outlineSize 25.7
    // becomes 20.0. Lists differ by whether their range is held. "karaoke" 7 is held to 2, its
    // last entry, while "align" 5 and "msgtype" 7 lie past the end, select nothing and are written
    // as -1. A negative value selects entry 0 in either case. A check box is ticked by any value
    // but 0, so "italic" 3 comes back as 1.
    const Case cases[] = {
        {R"({"font":"Arial","fontSize":2,"textOpacity":150,"scrollSpeed":-5000,"backgroundOpacity":-3,
             "outlineSize":25.7,"outlineOpacity":-1,"extentWidth":10,"extentHeight":9000,"align":-2,"msgtype":7,
             "color":16711935,"backgroundColor":255,"outlineColor":-16711936,"bold":1,"italic":3,"underline":1,
             "vertical":1,"pointFiltering":1,"useOutline":1,"useTextExtents":1,"wrap":1,"scrollMode":1,
             "file":"x.txt","mode":1,"bilingual":5,"karaoke":7,"karaokeColor":255,"karaokeOutlineColor":65280,
             "lyricsOffset":-700000,"useFileOffset":2,"nextLine":1,"nextLineOpacity":101,"fadeMs":-5,
             "legacyEncoding":-1})",
         {{"fontSize", "5"},
          {"textOpacity", "100"},
          {"scrollSpeed", "-4095"},
          {"backgroundOpacity", "0"},
          {"outlineSize", "20.0"},
          {"outlineOpacity", "0"},
          {"extentWidth", "32"},
          {"extentHeight", "8192"},
          {"align", "0"},
          {"msgtype", "-1"},
          {"color", "16711935"},
          {"backgroundColor", "255"},
          {"outlineColor", "-16711936"},
          {"bold", "1"},
          {"italic", "1"},
          {"underline", "1"},
          {"vertical", "1"},
          {"pointFiltering", "1"},
          {"useOutline", "1"},
          {"useTextExtents", "1"},
          {"wrap", "1"},
          {"scrollMode", "1"},
          {"bilingual", "1"},
          {"karaoke", "2"},
          {"karaokeColor", "255"},
          {"karaokeOutlineColor", "65280"},
          {"lyricsOffset", "-600000"},
          {"useFileOffset", "1"},
          {"nextLine", "1"},
          {"nextLineOpacity", "100"},
          {"fadeMs", "0"},
          {"legacyEncoding", "0"},
          {"file", "\"\""},
          {"text", "\"\""},
          {"mode", "0"},
          {"font", "\"Arial\""}}},
        {R"({"font":"Arial","fontSize":9000,"align":5,"msgtype":-1,"outlineSize":0,"scrollSpeed":4096})",
         {{"fontSize", "8192"}, {"align", "-1"}, {"msgtype", "0"}, {"outlineSize", "1.0"}, {"scrollSpeed", "4095"}}},
        // Within the lyrics settings' ranges: as stored, a negative offset too.
        {R"({"font":"Arial","karaoke":1,"lyricsOffset":-1234,"nextLineOpacity":0,"fadeMs":2000,"legacyEncoding":2})",
         {{"karaoke", "1"},
          {"lyricsOffset", "-1234"},
          {"nextLineOpacity", "0"},
          {"fadeMs", "2000"},
          {"legacyEncoding", "2"}}},
        // Beyond a float (infinities once stored): the nearest bound, as the source reads them.
        {R"({"font":"Arial","fontSize":1e39,"outlineSize":-1e39,"extentWidth":1e39,"textOpacity":-1e39,
             "lyricsOffset":1e39,"karaoke":-1e39})",
         {{"fontSize", "8192"},
          {"outlineSize", "1.0"},
          {"extentWidth", "8192"},
          {"textOpacity", "0"},
          {"lyricsOffset", "600000"},
          {"karaoke", "0"}}},
        // Nothing stored: the dialog's own defaults.
        {R"({"font":"Arial"})",
         {{"fontSize", "48"},
          {"color", "-1"},
          {"textOpacity", "100"},
          {"scrollSpeed", "0"},
          {"backgroundColor", "-16777216"},
          {"backgroundOpacity", "0"},
          {"outlineColor", "-16777216"},
          {"outlineSize", "2.0"},
          {"outlineOpacity", "100"},
          {"extentWidth", "32"},
          {"extentHeight", "32"},
          {"align", "0"},
          {"msgtype", "0"},
          {"bold", "0"},
          {"useOutline", "0"},
          {"useTextExtents", "0"},
          {"bilingual", "0"},
          {"karaoke", "0"},
          {"karaokeColor", "-13382401"},
          {"karaokeOutlineColor", "-16777216"},
          {"lyricsOffset", "0"},
          {"useFileOffset", "0"},
          {"nextLine", "0"},
          {"nextLineOpacity", "50"},
          {"fadeMs", "0"},
          {"legacyEncoding", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        Session session(c.stored);
        Calls pushed;
        EXPECT_TRUE(session.Run([&](Dialog &d) {
            // Setting the spins does change their edits, but dialogReady is still false while
            // InitDialog runs, so Preview returns early.
            pushed = d.Pushed();  // filling the controls pushes nothing
            d.Ok();
        }));
        EXPECT_EQ(pushed, Calls{});
        for (const auto &w : c.written) EXPECT_EQ(session.Written(std::string("data.") + w.first), w.second) << w.first;
    }
}

TEST_F(ConfigDialog, OkWritesEverySettingInOrderThenTheItemSize) {
    // With a text area the base size is taken straight from its width and height, so the expected
    // numbers do not depend on any font.
    Session session(R"({"font":"Arial","useTextExtents":1,"extentWidth":400,"extentHeight":100})");
    EXPECT_TRUE(session.Run([](Dialog &d) { d.Ok(); }));
    // The keys under "data" come in the order of SettingsInOkOrder, with the base size first. The
    // item's own cx and cy are last because Configure writes them after the dialog has closed with
    // OK. Colours are signed: -1 is 0xFFFFFFFF and -16777216 is 0xFF000000.
    const Calls expected = {"data.baseSizeCX=400.0",
                            "data.baseSizeCY=100.0",
                            "data.font=\"Arial\"",
                            "data.color=-1",
                            "data.fontSize=48",
                            "data.textOpacity=100",
                            "data.scrollSpeed=0",
                            "data.bold=0",
                            "data.italic=0",
                            "data.vertical=0",
                            "data.wrap=0",
                            "data.scrollMode=0",
                            "data.underline=0",
                            "data.pointFiltering=0",
                            "data.backgroundColor=-16777216",
                            "data.backgroundOpacity=0",
                            "data.useOutline=0",
                            "data.outlineColor=-16777216",
                            "data.outlineSize=2.0",
                            "data.outlineOpacity=100",
                            "data.useTextExtents=1",
                            "data.extentWidth=400",
                            "data.extentHeight=100",
                            "data.align=0",
                            "data.file=\"\"",
                            "data.text=\"\"",
                            "data.mode=0",
                            "data.msgtype=0",
                            "data.bilingual=0",
                            "data.karaoke=0",
                            "data.karaokeColor=-13382401",
                            "data.karaokeOutlineColor=-16777216",
                            "data.lyricsOffset=0",
                            "data.useFileOffset=0",
                            "data.nextLine=0",
                            "data.nextLineOpacity=50",
                            "data.fadeMs=0",
                            "data.legacyEncoding=0",
                            "clock.cx=400.0",
                            "clock.cy=100.0"};
    EXPECT_EQ(session.writes, expected);
    EXPECT_EQ(session.live.Take(), Calls{}) << "OK leaves the running source as previewed";
}

TEST_F(ConfigDialog, BaseSizeFollowsTheTextAreaOrTheFont) {
    struct Case {
        const char *stored;
        const char *cx, *cy;
    };
    // The first case has a text area, and its font size of 300 has no influence. In the others the
    // empty text is measured: size 48 gives 32 x 48, because no side goes below 32, and size 20
    // gives 32 x 32. Vertical text turns the long side around to 48 x 32. The outline, bold and
    // italic cases expect the same numbers as plain text.
    const Case cases[] = {
        {R"({"font":"Arial","useTextExtents":1,"extentWidth":400,"extentHeight":100,"fontSize":300})", "400.0",
         "100.0"},
        {R"({"font":"Arial","fontSize":48})", "32.0", "48.0"},
        {R"({"font":"Arial","fontSize":20})", "32.0", "32.0"},
        {R"({"font":"Arial","fontSize":48,"vertical":1})", "48.0", "32.0"},
        {R"({"font":"Arial","fontSize":48,"useOutline":1,"outlineSize":4})", "32.0", "48.0"},
        {R"({"font":"Arial","fontSize":20,"useOutline":1,"outlineSize":20,"bold":1,"italic":1})", "32.0", "32.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        Session session(c.stored);
        EXPECT_TRUE(session.Run([](Dialog &d) { d.Ok(); }));
        // The size is written twice from the same state: under "data" by the dialog, and on the
        // item itself after it has closed.
        EXPECT_EQ(session.Written("data.baseSizeCX"), c.cx);
        EXPECT_EQ(session.Written("data.baseSizeCY"), c.cy);
        EXPECT_EQ(session.Written("clock.cx"), c.cx);
        EXPECT_EQ(session.Written("clock.cy"), c.cy);
    }
}

TEST_F(ConfigDialog, EnablingRulesFollowTheTicks) {
    // The spins are listed with their edits since both must go grey together. The area group
    // includes the wrap box, 1028, which has no effect without a text area.
    const int outline[] = {1013, 1014, 1015, 1016, 1017};
    const int area[] = {1024, 1025, 1026, 1027, 1028};
    // Alignment needs a text area and wrapping; scroll mode needs both and text that is not
    // vertical.
    auto check = [&](Dialog &d, bool outlineOn, bool areaOn, bool alignOn, bool scrollModeOn) {
        for (int id : outline) EXPECT_EQ(d.Enabled(id), outlineOn) << id;
        for (int id : area) EXPECT_EQ(d.Enabled(id), areaOn) << id;
        EXPECT_EQ(d.Enabled(IDC_ALIGN), alignOn);
        EXPECT_EQ(d.Enabled(IDC_SCROLLMODE), scrollModeOn);
    };
    struct Case {
        const char *stored;
        bool outline, area, align, scrollMode;
    };
    // Here the rules run once, after InitDialog has put the stored ticks in place. The last case
    // shows that a stored wrap tick alone enables nothing, as the text area is missing.
    const Case opened[] = {
        {R"({"font":"Arial"})", false, false, false, false},
        {R"({"font":"Arial","useOutline":1,"useTextExtents":1,"wrap":1})", true, true, true, true},
        {R"({"font":"Arial","useTextExtents":1,"wrap":1,"vertical":1})", false, true, true, false},
        {R"({"font":"Arial","useTextExtents":1})", false, true, false, false},
        {R"({"font":"Arial","wrap":1})", false, false, false, false},
    };
    for (const Case &c : opened) {
        SCOPED_TRACE(c.stored);
        Session session(c.stored);
        session.Run([&](Dialog &d) {
            check(d, c.outline, c.area, c.align, c.scrollMode);
            d.Cancel();
        });
    }

    // After clicks; disabled controls keep their ticks and values, and OK writes them.
    Session session(R"({"font":"Arial","scrollMode":1,"extentWidth":300})");
    session.Run([&](Dialog &d) {
        d.Click(IDC_USETEXTEXTENTS);
        check(d, false, true, false, false);
        d.Click(IDC_WRAP);
        check(d, false, true, true, true);
        d.Click(IDC_VERTICALSCRIPT);
        check(d, false, true, true, false);
        // The rules change only whether a control can be used, never its tick.
        EXPECT_TRUE(d.Ticked(IDC_SCROLLMODE));
        d.Click(IDC_USEOUTLINE);
        check(d, true, true, true, false);
        d.Click(IDC_VERTICALSCRIPT);
        // Vertical script goes off first, so the scroll mode box would be usable again; switching
        // the text area off then disables it together with the alignment, although wrap is still
        // ticked.
        d.Click(IDC_USETEXTEXTENTS);
        check(d, true, false, false, false);
        d.Ok();
    });
    EXPECT_EQ(session.Written("data.useTextExtents"), "0");
    EXPECT_EQ(session.Written("data.wrap"), "1");
    EXPECT_EQ(session.Written("data.scrollMode"), "1");
    EXPECT_EQ(session.Written("data.extentWidth"), "300");
}

TEST_F(ConfigDialog, EditsPreviewOnTheRunningSource) {
    Session session(R"({"font":"Arial","scrollSpeed":10})");
    struct Step {
        std::function<void(Dialog &)> act;
        Calls pushed;
    };
    // The steps build on each other, so their order matters. After 20 the text 9000 is above the
    // bound of 8192: the spin keeps 20, the edit still reports a change, and 20 is pushed a second
    // time. The outline size goes through SetFloat, the other numbers through SetInt. An empty
    // list stands for an edit that must push nothing: a cleared selection, or one of the settings
    // that take effect only on a reload.
    const Step steps[] = {
        {[](Dialog &d) { d.Type(IDC_TEXTSIZE, L"20"); }, {"SetInt fontSize 20"}},
        {[](Dialog &d) { d.Type(IDC_TEXTSIZE, L"9000"); }, {"SetInt fontSize 20"}},  // out of range: last valid
        {[](Dialog &d) { d.Type(IDC_TEXTOPACITY, L"50"); }, {"SetInt textOpacity 50"}},
        {[](Dialog &d) { d.Type(IDC_SCROLLSPEED, L"-30"); }, {"SetInt scrollSpeed -30"}},
        {[](Dialog &d) { d.Type(IDC_SCROLLSPEED, L"fast"); }, {"SetInt scrollSpeed -30"}},  // no number: last valid
        {[](Dialog &d) { d.Type(IDC_BACKGROUNDOPACITY, L"40"); }, {"SetInt backgroundOpacity 40"}},
        {[](Dialog &d) { d.Type(IDC_OUTLINETHICKNESS, L"5"); }, {"SetFloat outlineSize 5"}},
        {[](Dialog &d) { d.Type(IDC_OUTLINEOPACITY, L"70"); }, {"SetInt outlineOpacity 70"}},
        {[](Dialog &d) { d.Type(IDC_EXTENTWIDTH, L"640"); }, {"SetInt extentWidth 640"}},
        {[](Dialog &d) { d.Type(IDC_EXTENTHEIGHT, L"120"); }, {"SetInt extentHeight 120"}},
        {[](Dialog &d) { d.Pick(IDC_COLOR, 0x00FF8000); }, {"SetInt color 16744448"}},
        {[](Dialog &d) { d.Pick(IDC_BACKGROUNDCOLOR, 0x000000FF); }, {"SetInt backgroundColor 255"}},
        {[](Dialog &d) { d.Pick(IDC_OUTLINECOLOR, 0xFF00FF00); }, {"SetInt outlineColor -16711936"}},
        {[](Dialog &d) { d.Click(IDC_USEOUTLINE); }, {"SetInt useOutline 1"}},
        {[](Dialog &d) { d.Click(IDC_BOLD); }, {"SetInt bold 1"}},
        {[](Dialog &d) { d.Click(IDC_ITALIC); }, {"SetInt italic 1"}},
        {[](Dialog &d) { d.Click(IDC_UNDERLINE); }, {"SetInt underline 1"}},
        {[](Dialog &d) { d.Click(IDC_VERTICALSCRIPT); }, {"SetInt vertical 1"}},
        {[](Dialog &d) { d.Click(IDC_USETEXTEXTENTS); }, {"SetInt useTextExtents 1"}},
        {[](Dialog &d) { d.Click(IDC_WRAP); }, {"SetInt wrap 1"}},
        {[](Dialog &d) { d.Click(IDC_SCROLLMODE); }, {"SetInt scrollMode 1"}},
        {[](Dialog &d) { d.Click(IDC_BOLD); }, {"SetInt bold 0"}},
        {[](Dialog &d) { d.Select(IDC_ALIGN, 2); }, {"SetInt align 2"}},
        {[](Dialog &d) { d.Select(IDC_ALIGN, -1); }, {}},
        {[](Dialog &d) { d.Click(IDC_POINTFILTERING); }, {}},
        {[](Dialog &d) { d.Select(IDC_MSGTYPE, 1); }, {}},
        {[](Dialog &d) { d.Click(IDC_BILINGUAL); }, {}},
        {[](Dialog &d) { SendMessageW(d.Item(IDC_TEXTSIZE_SPIN), UDM_SETPOS32, 0, 64); }, {"SetInt fontSize 64"}},
        // The lyrics band: every control previews, a negative offset too.
        {[](Dialog &d) { d.Select(IDC_KARAOKE, 2); }, {"SetInt karaoke 2"}},
        {[](Dialog &d) { d.Pick(IDC_KARAOKECOLOR, 0xFF112233); }, {"SetInt karaokeColor -15654349"}},
        {[](Dialog &d) { d.Pick(IDC_KARAOKEOUTLINECOLOR, 0x00445566); }, {"SetInt karaokeOutlineColor 4478310"}},
        {[](Dialog &d) { d.Type(IDC_LYRICSOFFSET, L"-1500"); }, {"SetInt lyricsOffset -1500"}},
        {[](Dialog &d) { d.Type(IDC_LYRICSOFFSET, L"-600001"); }, {"SetInt lyricsOffset -1500"}},
        {[](Dialog &d) { d.Type(IDC_LYRICSOFFSET, L"-600000"); }, {"SetInt lyricsOffset -600000"}},
        {[](Dialog &d) {
             // Moves the spin instead of typing. The spin writes its number into the edit, and the
             // edit's change event is what leads to the push.
             SendMessageW(d.Item(IDC_LYRICSOFFSET_SPIN), UDM_SETPOS32, 0, -250);
             EXPECT_EQ(d.Text(IDC_LYRICSOFFSET), L"-250") << "a plain number, without grouping";
         },
         {"SetInt lyricsOffset -250"}},
        {[](Dialog &d) { d.Type(IDC_LYRICSOFFSET, L"600000"); }, {"SetInt lyricsOffset 600000"}},
        {[](Dialog &d) { d.Click(IDC_USEFILEOFFSET); }, {"SetInt useFileOffset 1"}},
        {[](Dialog &d) { d.Click(IDC_NEXTLINE); }, {"SetInt nextLine 1"}},
        {[](Dialog &d) { d.Type(IDC_NEXTLINEOPACITY, L"30"); }, {"SetInt nextLineOpacity 30"}},
        {[](Dialog &d) { d.Type(IDC_FADEMS, L"2001"); }, {"SetInt fadeMs 0"}},  // out of range: last valid
        {[](Dialog &d) { d.Type(IDC_FADEMS, L"250"); }, {"SetInt fadeMs 250"}},
        {[](Dialog &d) {
             SendMessageW(d.Item(IDC_FADEMS_SPIN), UDM_SETPOS32, 0, 2000);
             // A number of four digits would show a thousands separator if the spin wrote one.
             EXPECT_EQ(d.Text(IDC_FADEMS), L"2000");
         },
         {"SetInt fadeMs 2000"}},
        {[](Dialog &d) { d.Select(IDC_LEGACYENCODING, 1); }, {"SetInt legacyEncoding 1"}},
    };
    session.Run([&](Dialog &d) {
        EXPECT_EQ(d.Pushed(), Calls{});
        int index = 0;
        for (const Step &step : steps) {
            step.act(d);
            // The whole list is compared, so a second push for one edit fails as well.
            EXPECT_EQ(d.Pushed(), step.pushed) << "step " << index;
            ++index;
        }
        d.Cancel();
    });
}

TEST_F(ConfigDialog, FontListHoldsTheTrueTypeFontsLinkedToTheirFaces) {
    Enumerated fonts = EnumerateFonts();
    // In the test prefix "Arial" is a replacement of Liberation Sans: its face is
    // "Arial", its full name "Liberation Sans", so no entry is shown as "Arial".
    std::wstring arialFullName, wqyFace;
    for (auto &f : fonts.trueType) {
        if (f.second == L"Arial") arialFullName = f.first;
        if (f.first == L"WenQuanYi Micro Hei") wqyFace = f.second;
    }
    WINE_ONLY(ASSERT_EQ(arialFullName, L"Liberation Sans"));
    WINE_ONLY(ASSERT_FALSE(wqyFace.empty()));

    {
        Session session(R"({"font":"Arial"})");
        EXPECT_TRUE(session.Run([&](Dialog &d) {
            // Multisets, because the list is sorted and thus in another order than the
            // enumeration, and because the dialog adds every enumerated font even if a full name
            // occurs twice.
            std::multiset<std::wstring> shown, expected;
            for (int i = 0; i < d.Count(IDC_FONT); ++i) shown.insert(d.Entry(IDC_FONT, i));
            for (auto &f : fonts.trueType) expected.insert(f.first);
            EXPECT_EQ(shown, expected);
            // A face reported as another kind of font may also be the full name of a TrueType
            // font, and then it belongs in the list; such names are left out of this check.
            for (const std::wstring &other : fonts.others)
                if (!std::any_of(fonts.trueType.begin(), fonts.trueType.end(),
                                 [&](auto &f) { return f.first == other; })) {
                    EXPECT_EQ(shown.count(other), 0u) << U8(other.c_str());
                }
            // The stored face is looked up among the faces, not among the shown texts, so the
            // entry found for "Arial" can show another name.
            WINE_ONLY(EXPECT_EQ(d.Text(IDC_FONT), L"Liberation Sans"));
            d.Ok();
        }));
        EXPECT_EQ(session.Written("data.font"), "\"Arial\"") << "the face of the selected entry, not its full name";
    }
    {
        // Faces are compared without regard to case, and OK writes the spelling of the enumerated
        // font, not the stored one.
        Session session(R"({"font":"liberation SANS"})");
        EXPECT_TRUE(session.Run([](Dialog &d) { d.Ok(); }));
        WINE_ONLY(EXPECT_EQ(session.Written("data.font"), "\"Liberation Sans\""));
    }
    for (const char *stored : {R"({})", R"({"font":"No Such Face"})"}) {
        Session session(stored);
        session.Run([](Dialog &d) {
            // Without a match the dialog looks for an entry shown as "Arial". The fonts of the
            // test prefix have none, so the selection stays empty. Opening with an unknown font is
            // silent; the message belongs to OK.
            EXPECT_EQ(d.Selection(IDC_FONT), -1);
            EXPECT_EQ(DevMessageBoxCount(), 0u);
            d.Cancel();
        });
    }
}

TEST_F(ConfigDialog, TypedFontNamesPreviewAndResolveOnOk) {
    Session session(R"({"font":"Arial"})");
    EXPECT_TRUE(session.Run([](Dialog &d) {
        d.TypeFont(L"wenquanyi");
        EXPECT_EQ(d.Pushed(), Calls{}) << "a partial name previews nothing";
        d.TypeFont(L"wenquanyi MICRO hei");
        // One push, at the last letter, and with the face as the system spells it.
        EXPECT_EQ(d.Pushed(), Calls{"SetString font WenQuanYi Micro Hei"});
        // With nothing selected in the list, OK has to fall back on the typed text.
        EXPECT_EQ(d.Selection(IDC_FONT), -1);
        // Which font comes first depends on the installed ones, so only the start of the recorded
        // call is checked.
        d.Select(IDC_FONT, 0);
        Calls pushed = d.Pushed();
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0].rfind("SetString font ", 0), 0u);
        // Typing after a selection must drop that selection. Confirm asks for the selected entry
        // first, so a stale one would win over the typed name and be written.
        d.TypeFont(L"WENQUANYI micro HEI");
        d.Pushed();
        d.Ok();
    }));
    EXPECT_EQ(session.Written("data.font"), "\"WenQuanYi Micro Hei\"");
}

TEST_F(ConfigDialog, UnknownFontShowsTheMessageAndWritesNothing) {
    Session session(R"({"font":"Arial","fontSize":30})");
    EXPECT_FALSE(session.Run([](Dialog &d) {
        d.Type(IDC_TEXTSIZE, L"40");
        d.TypeFont(L"Nowhere Sans");
        // Confirm shows the message and returns before it measures or writes anything, which is
        // why the edits are still there for another try.
        d.Ok();
        ASSERT_EQ(DevMessageBoxCount(), 1u);
        DevMessageBoxCall box;
        ASSERT_TRUE(DevGetMessageBox(0, &box));
        // The typed name takes the place of "$1" in the host's translated text.
        EXPECT_EQ(std::wstring(box.text), L"The font 'Nowhere Sans' could not be found.");
        EXPECT_EQ(box.owner, d.window);
        EXPECT_EQ(box.caption, nullptr);
        EXPECT_EQ(box.type, 0u);
        EXPECT_EQ(FindWindowW(L"#32770", caption), d.window) << "the dialog stays open";
        EXPECT_EQ(d.Text(IDC_TEXTSIZE), L"40");
        EXPECT_EQ(d.Pushed(), Calls{"SetInt fontSize 40"});
        d.Cancel();
        // The refused OK has not undone the preview of size 40, so Cancel still has to reload the
        // source.
        EXPECT_EQ(d.Pushed(), Calls{"ReloadSettings"});
    }));
    EXPECT_EQ(session.writes, Calls{});
}

TEST_F(ConfigDialog, CancelAndCloseReloadTheRunningSource) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        Session session;
        EXPECT_FALSE(session.Run([&](Dialog &d) {
            d.Type(IDC_TEXTSIZE, L"20");
            d.Click(IDC_BOLD);
            d.Pick(IDC_COLOR, 0x123456);
            // Drops the previewed edits, so only the reload is left to compare.
            d.Pushed();
            close ? d.Close() : d.Cancel();
        }));
        EXPECT_EQ(session.live.Take(), Calls{"ReloadSettings"});
        EXPECT_EQ(session.writes, Calls{});
    }

    // A real source takes the preview and is back at its stored settings afterwards.
    Root root(DevCreateRootElement(L"title"));
    XElement *data = root->CreateElement(L"data");
    data->SetString(L"font", L"Arial");
    data->SetInt(L"fontSize", 30);
    // The source gets the same "data" element that the dialog edits. Cancel writes nothing there,
    // so the reload finds the size of 30 again.
    std::unique_ptr<ImageSource> source(CreateSourceCallback(data));
    auto *status = static_cast<PlayerStatusSource *>(source.get());
    DevAddSceneItem(L"title", root.get(), source.get());
    // Plain numbers are enough: the driver thread writes them, and they are read after the join.
    int previewed = 0, previewedBold = 0;
    std::thread driver([&] {
        HWND window = WaitForWindow(caption);
        if (!window) return;
        SendMessageW(window, WM_NULL, 0, 0);
        Dialog d{window, nullptr};
        d.Type(IDC_TEXTSIZE, L"72");
        d.Click(IDC_BOLD);
        // Read while the dialog is still open. Both edits were sent, not posted, so their preview
        // is complete by now.
        previewed = status->fontSize;
        previewedBold = status->bold;
        d.Cancel();
    });
    EXPECT_FALSE(ConfigureTextSource(root.get(), false));
    driver.join();
    // The scene must let go of the item before the source and its element are destroyed at the end
    // of the test.
    DevRemoveSceneItem(L"title");
    EXPECT_EQ(previewed, 72);
    EXPECT_EQ(previewedBold, 1);
    EXPECT_EQ(status->fontSize, 30);
    EXPECT_FALSE(status->bold);
}

// An allocation that fails while the dialog handles a message must not unwind through
// the platform's frames: the message stays unhandled and the dialog goes on working.
TEST_F(ConfigDialog, AnAllocationFailureInAHandlerLeavesTheDialogWorking) {
    Session session;
    EXPECT_FALSE(session.Run([&](Dialog &d) {
        // The allocation in question is made while the recorder builds its text, on the dialog's
        // thread and inside the dialog procedure. The exception stops at the fence in
        // ConfigDialogProc, which answers 0.
        DevFailAllocationAfter(0);  // the preview's first allocation fails
        d.Type(IDC_TEXTSIZE, L"20");
        // Disarms the failure before the next edit.
        DevFailAllocationAfter(-1);
        d.Type(IDC_TEXTSIZE, L"21");
        d.Cancel();
    }));
    // The push of 20 is absent because the failure struck before it was recorded. The push of 21
    // and the reload show that later messages are handled as usual.
    EXPECT_EQ(session.live.Take(), (Calls{"SetInt fontSize 21", "ReloadSettings"}));
}

TEST_F(ConfigDialog, SourceOutsideTheCurrentSceneGetsNoPreview) {
    // It would record any push that went to a source of the wrong name.
    Session bystander;  // "clock" runs in the scene
    // Two ways for FindLiveSource to give null: the scene has no item of that name, or there is no
    // current scene at all.
    for (bool sceneMissing : {false, true}) {
        SCOPED_TRACE(sceneMissing ? "no current scene" : "not in the scene");
        DevSetCurrentSceneEnabled(!sceneMissing);
        Session session(R"({"font":"Arial","fontSize":30})", L"elsewhere", false);
        EXPECT_TRUE(session.Run([](Dialog &d) {
            d.Type(IDC_TEXTSIZE, L"40");
            d.Click(IDC_USEOUTLINE);
            EXPECT_TRUE(d.Enabled(IDC_OUTLINECOLOR)) << "the rules run without a running source";
            d.Ok();
        }));
        // The switch belongs to the host and outlives the session, so it is set back before the
        // next round and the tests that follow.
        DevSetCurrentSceneEnabled(true);
        EXPECT_EQ(bystander.live.Take(), Calls{});
        EXPECT_EQ(session.Written("data.fontSize"), "40");
        EXPECT_EQ(session.Written("elsewhere.cy"), "40.0");
    }
    // Cancel without a running source: the revert finds nothing to reload and the dialog still
    // ends.
    Session cancelled(R"({"font":"Arial"})", L"elsewhere", false);
    EXPECT_FALSE(cancelled.Run([](Dialog &d) { d.Cancel(); }));
    EXPECT_EQ(bystander.live.Take(), Calls{});
}

TEST_F(ConfigDialog, NullElementWarnsAndOpensNothing) {
    DevClearWarnings();
    EXPECT_FALSE(ConfigureTextSource(nullptr, false));
    ASSERT_EQ(DevWarningCount(), 1u);
    EXPECT_EQ(std::wstring(DevWarning(0)), L"ConfigureTextSource: NULL element");
    // Each dialog clears the flag when its window is destroyed, so it is still false if this call
    // opened none.
    EXPECT_FALSE(dialogReady);
}

// The plug-in library itself: its identity, its registration, and its own dialog
// resource behind the registered configure callback.
TEST_F(ConfigDialog, PluginNamesItselfAndRegistersTheClass) {
    // The library brings its own copy of the dialog code, with its own module instance, ready flag
    // and resource, apart from those linked into this program. The path is relative, so the
    // library has to be reachable from where the test runs.
    HMODULE plugin = LoadLibraryW(L"plugins\\Vandrel.dll");
    ASSERT_TRUE(plugin) << GetLastError();
    auto name = FindEntryPoint<GETPLUGINTEXTPROC>(plugin, "GetPluginName");
    auto description = FindEntryPoint<GETPLUGINTEXTPROC>(plugin, "GetPluginDescription");
    auto load = FindEntryPoint<LOADPLUGINPROC>(plugin, "LoadPlugin");
    auto unload = FindEntryPoint<UNLOADPLUGINPROC>(plugin, "UnloadPlugin");
    ASSERT_TRUE(name && description && load && unload);
    EXPECT_FALSE(FindEntryPoint<STREAMPROC>(plugin, "OnStartStream"));

    CTSTR first = name();
    EXPECT_EQ(std::wstring(first), L"Vesko播放器显示");
    // The same pointer is expected at every call, and again after unloading, so the text must not
    // be built anew or freed in between.
    EXPECT_EQ(name(), first);
    EXPECT_EQ(std::wstring(description()), L"Vesko播放器显示 v1.0 by Tobrel");

    ASSERT_TRUE(load());
    // Found only after LoadPlugin, which registers the class with the host.
    const DevSourceClass *cls = DevFindSourceClass(L"PlayerStatusSource");
    ASSERT_TRUE(cls);
    EXPECT_EQ(std::wstring(cls->displayName), L"Vesko播放器显示");
    EXPECT_TRUE(cls->create);
    ASSERT_TRUE(cls->configure);

    Root root(DevCreateRootElement(L"fresh"));  // no "data" yet: the dialog makes one
    std::thread driver([] {
        if (HWND window = WaitForWindow(caption)) {
            SendMessageW(window, WM_NULL, 0, 0);
            SendMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
        }
    });
    EXPECT_FALSE(cls->configure(root.get(), false));
    driver.join();
    // The element is created before the dialog opens, so it stays even though the dialog was
    // cancelled.
    EXPECT_TRUE(root->GetElement(L"data"));

    unload();
    // A second unload must do no harm.
    unload();
    EXPECT_EQ(name(), first);
    // Last, because the name texts and the functions called above live in the library.
    FreeLibrary(plugin);
}

// devhost --configure: plays the scenario, then opens the dialog of the named source
// through its class's configure callback and traces what OK wrote.
TEST_F(ConfigDialog, DevhostConfiguresASourceOfTheScenario) {
    // Tells a failure of the driver, which never saw the dialog, apart from one in the traced
    // result.
    std::atomic<bool> clicked{false};
    std::thread driver([&] {
        // Waits up to a minute instead of 15 seconds, since the host has to start and play the
        // scenario before the dialog opens.
        if (HWND window = WaitForWindow(caption, 60000)) {
            SendMessageW(window, WM_NULL, 0, 0);
            SendMessageW(GetDlgItem(window, IDC_TEXTSIZE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"96"));
            SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
            clicked = true;
        }
    });
    DevhostRun run = RunDevhost(
        R"({"plugins":["Vandrel.dll"],"steps":[{"op":"create","name":"title","class":"PlayerStatusSource","data":{"font":"Arial"}}]})",
        L"--configure title");
    driver.join();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(run.status, 0) << run.errors;
    const Json *configure = run.First("configure");
    ASSERT_TRUE(configure);
    EXPECT_EQ((*configure)["result"], true);
    // The base size again: the empty text at size 96 is 96 high, and its width is raised to 32.
    EXPECT_EQ((*configure)["element"]["cx"], 32.0);
    EXPECT_EQ((*configure)["element"]["cy"], 96.0);
    EXPECT_EQ((*configure)["element"]["data"]["fontSize"], 96);
    // The first and the last write stand for the order that
    // OkWritesEverySettingInOrderThenTheItemSize checks in full: base size first, the item's own
    // height last.
    EXPECT_EQ((*configure)["writes"].front(), Json::parse(R"(["data","baseSizeCX",32.0])"));
    EXPECT_EQ((*configure)["writes"].back(), Json::parse(R"(["title","cy",96.0])"));
}

}  // namespace
