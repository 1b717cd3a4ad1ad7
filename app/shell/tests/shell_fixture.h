// A main window of the shell inside the test program: the command table registered, the
// palettes laid out, the window created and shown, in either language and menu form.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>
#include "shell.h"
#include "services.h"

struct ShellOptions {
    int japanese = 0;   // start in Japanese
    int vertical = 0;   // useMenuV270
    int docs = 0;       // documents open (enables the document buttons)
};

// The raster core with the plug-ins a test program needs, started once around all its
// tests: ::testing::AddGlobalTestEnvironment(new CoreRegistry("none.bmp.gif.")).
class CoreRegistry : public ::testing::Environment {
public:
    explicit CoreRegistry(const char *plugins) : plugins_(plugins) {}
    void SetUp() override
    {
        std::vector<char> list(strlen(plugins_) + 1);
        ASSERT_EQ(PixHubCHC2(list.data(), plugins_), 1);
        ASSERT_EQ(PixHubInitialize(1, list.data(), nullptr), 1);
    }
    void TearDown() override { PixHubEpilogue(); }

private:
    const char *plugins_; // the plug-ins' names, each ending in a dot ("none.bmp."); static text
};

class ShellTest : public ::testing::Test {
protected:
    void StartShell(const ShellOptions &o = ShellOptions());
    void TearDown() override;
};

// The application-data folder StartShell hands the settings file (the test's work folder).
int WINAPI TestAppDataFolder(int code, char *out);
// Pumps the thread's messages for about ms milliseconds.
void PumpFor(int ms);

// Runs steps in a thread while the test thread is inside a modal dialog or message box.
struct Driver {
    HANDLE thread = nullptr;     // the thread running the steps, null when none
    std::function<void()> steps; // what the thread does
    static DWORD WINAPI Run(LPVOID p)
    {
        ((Driver *)p)->steps();
        return 0;
    }
    void Start(std::function<void()> f)
    {
        steps = f;
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    void Finish()
    {
        if (thread) {
            // (the test thread keeps pumping while it waits: the steps may send to its windows)
            while (MsgWaitForMultipleObjects(1, &thread, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
                PumpFor(5);
            CloseHandle(thread);
        }
        thread = nullptr;
    }
};
// Waits (polling, for a driving thread) for a visible dialog (#32770) of this process
// other than `not_`; null after ms.
HWND WaitDialog(int ms, HWND not_ = nullptr);
// Screen rectangle of a command's button; false when no palette shows it.
bool ButtonScreenRect(int id, RECT *r);
// Runs the host's xdotool with the arguments (real X input; Wine's start /unix) while
// this thread's messages keep going; true when it ran and ended with 0.
bool XdoTool(const std::string &args);
// Saves the screen area of a window to <work>/shots/<name>.bmp for a person to look at;
// the path.
std::string SaveWindowShot(HWND w, const std::string &name);
// The whole display, likewise (looked at by a person).
std::string SaveDisplayShot(const std::string &name);
// Bytes of a text as the CP932 literal gives them.
std::string Bytes(const char *s);
