// The program's error dialog, for real: what it shows, how it is read and
// copied from, and how it holds the keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/gui_harness.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;

namespace {

// Runs `inside` once the dialog is open and holds the keyboard, from the
// event loop that the open dialog runs; then closes it as `close` says.
class OpenDialog {
 public:
  OpenDialog(GuiHarness& gui, std::function<void()> inside)
      : gui_(gui), inside_(std::move(inside)) {
    gui_.use_real_error_dialog();
    gui_.interp().add_command("::lumarik_test_inside", [this] { look(); });
    gui_.interp().call({"after", 20, "::lumarik_test_inside"});
  }
  bool looked() const { return looked_; }

 private:
  void look() {
    // Polled: the dialog maps and takes its grab in its own time.
    const bool open = gui_.interp().call({"grab", "current"}).text() == ".error_dialog";
    if (!open && ++tries_ < 250) {
      gui_.interp().call({"after", 20, "::lumarik_test_inside"});
      return;
    }
    looked_ = true;
    if (open) {
      inside_();
    }
    // Whatever the checks found, the dialog does not outlive the test.
    if (gui_.interp().call({"winfo", "exists", ".error_dialog"}).text() == "1") {
      gui_.interp().call({"destroy", ".error_dialog"});
    }
  }

  GuiHarness& gui_;
  std::function<void()> inside_;
  int tries_ = 0;
  bool looked_ = false;
};

const std::string REFUSED =
    "[generic] watch: Unable to download webpage: [Errno 111] Connection refused (caused by "
    "TransportError('[Errno 111] Connection refused'))";

}  // namespace

// The keyboard and the clipboard belong to the display, so the window is
// alone on a display of its own: on the display that parallel tests share,
// another test's window may hold the focus.
TEST(ErrorDialog, ShowsPlainWordsAndTheEnginesTextToSelectAndCopyInTheWindowsLook) {
  test_support::DisplayVariable display(test_support::lasting_display("1280x1024", 96).name());
  GuiHarness gui;
  tk::Interp& tcl = gui.interp();
  DownloaderApp& app = gui.app();
  tcl.call({"focus", "-force", app.url_entry.path()});
  gui.update();
  auto option = [&](const char* widget, const char* name) {
    return tcl.call({widget, "cget", name}).text();
  };
  bool checked = false;
  OpenDialog dialog(gui, [&] {
    EXPECT_EQ(tcl.call({"wm", "title", ".error_dialog"}).text(), "Download failed");
    // The keyboard is in the dialog, on its button.
    EXPECT_EQ(tcl.call({"focus"}).text(), ".error_dialog.buttons.ok");
    EXPECT_EQ(option(".error_dialog.message", "-text"),
              "The site refused the connection. Check the address, or try again later.");
    // The engine's text in full, read-only.
    const char* detail = ".error_dialog.detail";
    EXPECT_EQ(tcl.call({detail, "get", "1.0", "end - 1 char"}).text(), REFUSED);
    EXPECT_EQ(option(detail, "-state"), "disabled");
    // Selected with the keys and copied, as from any field.
    tcl.call({"focus", detail});
    tcl.call({"event", "generate", detail, "<Control-Key-a>"});
    EXPECT_EQ(tcl.call({detail, "get", "sel.first", "sel.last"}).text(), REFUSED);
    tcl.call({"clipboard", "clear"});
    tcl.call({"event", "generate", detail, "<<Copy>>"});
    EXPECT_EQ(tcl.call({"clipboard", "get"}).text(), REFUSED);
    // Dark like the window, with its fonts at the window's scale.
    EXPECT_EQ(option(".error_dialog", "-background"), ui::BG);
    EXPECT_EQ(option(".error_dialog.message", "-foreground"), ui::TEXT);
    EXPECT_EQ(option(".error_dialog.message", "-font"), app.title_label.cget("-font"));
    EXPECT_EQ(option(detail, "-font"), app.log_box.cget("-font"));
    EXPECT_EQ(option(detail, "-background"), ui::DARK_BOX);
    // Enter answers it from anywhere in it.
    tcl.call({"event", "generate", detail, "<Key-Return>"});
    checked = true;
  });
  app.on_error(REFUSED);
  EXPECT_TRUE(dialog.looked());
  EXPECT_TRUE(checked);
  EXPECT_EQ(tcl.call({"winfo", "exists", ".error_dialog"}).text(), "0");
  // The log keeps the engine's text, and the keyboard goes back where it was.
  EXPECT_EQ(gui.log_lines().back(), "ERROR: " + REFUSED);
  EXPECT_EQ(tcl.call({"focus", "-lastfor", "."}).text(), app.url_entry.path());
}

// A text of no known kind is the dialog's whole message, as it came; Escape
// closes the dialog.
TEST(ErrorDialog, ShowsATextOfNoKnownKindAsItIs) {
  test_support::DisplayVariable display(test_support::lasting_display("1280x1024", 96).name());
  GuiHarness gui;
  tk::Interp& tcl = gui.interp();
  bool checked = false;
  OpenDialog dialog(gui, [&] {
    EXPECT_EQ(tcl.call({".error_dialog.message", "cget", "-text"}).text(), "merging failed");
    EXPECT_EQ(tcl.call({"winfo", "exists", ".error_dialog.detail"}).text(), "0");
    tcl.call({"event", "generate", ".error_dialog.buttons.ok", "<Key-Escape>"});
    checked = true;
  });
  gui.app().on_error("merging failed");
  EXPECT_TRUE(checked);
  EXPECT_EQ(tcl.call({"winfo", "exists", ".error_dialog"}).text(), "0");
}
