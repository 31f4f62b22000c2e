// The program's dialogs on a real display: while one is open it keeps the
// keyboard, Enter answers it, and the focus then goes back where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/gui_harness.h"
#include "support/lone_window.h"
#include "support/temp_dir.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;

namespace {

// What a user does while a dialog waits in an event loop of its own: each
// step is tried every 10 ms, from that loop, until it says it is done. When
// the steps take too long, every dialog window is closed, so that no test
// hangs on a dialog.
class UserSteps {
 public:
  UserSteps(tk::Interp& interp, std::vector<std::function<bool()>> steps)
      : interp_(interp), steps_(std::move(steps)) {
    interp_.add_command("::user_step", [this] { step(); });
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    schedule();
  }
  ~UserSteps() {
    interp_.call({"after", "cancel", "::user_step"});
    interp_.call({"rename", "::user_step", ""});
  }
  // The number of steps done.
  std::size_t done() const { return next_; }

 private:
  void schedule() { interp_.call({"after", 10, "::user_step"}); }
  void step() {
    while (next_ < steps_.size() && steps_[next_]()) {
      ++next_;
    }
    if (next_ == steps_.size()) {
      return;
    }
    if (std::chrono::steady_clock::now() > deadline_) {
      for (const std::string& window : interp_.call({"winfo", "children", "."}).elements()) {
        if (interp_.call({"winfo", "toplevel", window}).text() == window) {
          interp_.call({"destroy", window});
        }
      }
      return;
    }
    schedule();
  }

  tk::Interp& interp_;
  std::vector<std::function<bool()>> steps_;
  std::size_t next_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

unsigned long frame_of(GuiHarness& gui, const std::string& toplevel) {
  return std::stoul(gui.interp().call({"wm", "frame", toplevel}).text(), nullptr, 16);
}

class Dialogs : public test_support::LoneWindowTest {
 protected:
  void SetUp() override {
    LoneWindowTest::SetUp();
    // The toolkit's own dialogs, in place of the harness's recorders.
    gui().interp().call({"rename", "tk_messageBox", ""});
    gui().interp().call({"interp", "alias", "", "tk_messageBox", "", "::tk::MessageBox"});
    gui().interp().call({"rename", "tk_chooseDirectory", ""});
    gui().interp().call(
        {"interp", "alias", "", "tk_chooseDirectory", "", "::tk::dialog::file::chooseDir::"});
  }
};

struct DialogCase {
  const char* name;
  const char* window_class;  // of the dialog's window
  const char* key;           // that answers it
  // The control that has the focus when the dialog opens.
  std::function<tk::Widget(DownloaderApp&)> focused;
  // Opens the dialog and returns once it has closed.
  std::function<void(GuiHarness&)> open;
};

}  // namespace

// The window manager gives the main window the keyboard when the user
// clicks it, here done as it does. The dialog must take the keyboard back,
// so that Enter still answers it.
TEST_F(Dialogs, KeepTheKeyboardUntilAnsweredAndThenGiveTheFocusBack) {
  test_support::TempDir folder;
  const std::vector<DialogCase> cases{
      {"a message box", "Dialog", "Return", [](DownloaderApp& app) { return app.download_btn; },
       // DOWNLOAD with no address asks for one.
       [](GuiHarness& gui) { gui.app().start_download(); }},
      {"the program's error dialog", "Dialog", "KP_Enter",
       [](DownloaderApp& app) { return app.url_entry; },
       [](GuiHarness& gui) {
         gui.use_real_error_dialog();
         gui.app().on_error("[generic] watch: Unable to download webpage: timed out");
       }},
      {"the folder chooser", "TkChooseDir", "KP_Enter",
       [](DownloaderApp&) {
         return tk::Widget();  // set below: the Browse button
       },
       [](GuiHarness& gui) { gui.app().browse_folder(); }},
      {"a dialog window of the program's own", "LumarikTestDialog", "KP_Enter",
       [](DownloaderApp& app) { return app.fetch_btn; },
       [](GuiHarness& gui) {
         tk::Widget dialog(gui.interp(), ".test_dialog");
         gui.interp().call({"toplevel", dialog.path(), "-class", "LumarikTestDialog"});
         tk::Widget ok =
             dialog.child("ttk::button", "ok",
                          {"-text", "OK", "-command", tk::Obj::list({"destroy", dialog.path()})});
         ok.pack({});
         gui.app().hold_until_closed(dialog, ok);
       }},
  };
  DownloaderApp& app = gui().app();
  app.output_dir.set(folder.path().string());
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    tk::Widget before = c.focused(app);
    if (before.path().empty()) {
      before = tk::Widget(gui().interp(), ".outer.save_panel.save_row.browse_btn");
    }
    gui().interp().call({"focus", "-force", before.path()});
    gui().update();
    const unsigned long main_window = frame_of(gui(), ".");
    const test_support::Point download = gui().middle_of(app.download_btn);
    std::optional<unsigned long> dialog;
    auto dialog_has_focus = [&] { return dialog && test_support::focused_window() == *dialog; };
    UserSteps user(gui().interp(), {[&] {
                                      dialog = test_support::find_window_of_class(c.window_class);
                                      return dialog_has_focus();
                                    },
                                    [&] {
                                      test_support::click(main_window, download.x, download.y);
                                      test_support::give_focus(main_window);
                                      return true;
                                    },
                                    dialog_has_focus,
                                    [&] {
                                      test_support::press_key(c.key);
                                      return true;
                                    }});
    c.open(gui());
    EXPECT_EQ(user.done(), 4u);
    gui().update();
    // The chooser is only withdrawn, to be shown again the next time.
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(test_support::is_viewable(*dialog));
    EXPECT_EQ(gui().interp().call({"focus"}).text(), before.path());
  }
  // The click on DOWNLOAD while a dialog was open did nothing, and the
  // chooser's Enter chose the folder it showed.
  EXPECT_EQ(
      gui().log_lines(),
      std::vector<std::string>{"ERROR: [generic] watch: Unable to download webpage: timed out"});
  EXPECT_EQ(app.output_dir.text(), folder.path().string());
}
