// Builds the real window in the test process, on the display of $DISPLAY.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/availability.h"
#include "ui/downloader_app.h"
#include "ui/tk/interp.h"

namespace test_support {

// Start-up facts with the engine and image support available and the given
// program folder (none by default, so no companion file is found).
app::Startup all_available(std::filesystem::path app_dir = {});

// Services events until `done` holds or `timeout` passes; gives whether it held.
// Between events it wakes every `tick` to look at the deadline.
bool pump_until(tk::Interp& interp, const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(5),
                std::chrono::milliseconds tick = std::chrono::milliseconds(10));

// A place in a window, in pixels from its top left corner.
struct Point {
  int x = 0;
  int y = 0;
};

class GuiHarness {
 public:
  // The toolkit's message boxes and folder chooser are replaced by recorders
  // before the window is built, so that no test ever waits for a dialog.
  explicit GuiHarness(app::Startup startup = all_available());
  ~GuiHarness();

  tk::Interp& interp() { return *interp_; }
  DownloaderApp& app() { return *app_; }

  // Services events until `done` holds or `timeout` passes; gives whether it held.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Lets the toolkit finish pending geometry, drawing and queued events.
  void update();
  void invoke(const tk::Widget& widget);
  // Puts `address` into the URL field, as if typed.
  void type_address(const std::string& address);
  int pixels(const char* winfo_query, const tk::Widget& widget);
  // The middle of `widget`, from the top left corner of the main window:
  // where a user clicks it.
  Point middle_of(const tk::Widget& widget);

  // The activity log's content as the user sees it: its lines, in order.
  std::vector<std::string> log_lines();
  std::string log_text();

  // Each call of tk_messageBox or tk_chooseDirectory, with its arguments.
  std::vector<std::vector<std::string>> message_boxes;
  // Each of the program's error dialogs, as it was asked for.
  struct ErrorDialog {
    std::string title;
    std::string message;
    std::string detail;  // the engine's text below the message; may be empty
    bool operator==(const ErrorDialog&) const = default;
  };
  std::vector<ErrorDialog> error_dialogs;
  // Puts the program's real error dialog back in place of its recorder.
  void use_real_error_dialog();
  std::vector<std::vector<std::string>> folder_choosers;
  // What the folder chooser answers; empty means the user cancelled.
  std::string chooser_answer;

 private:
  std::unique_ptr<tk::Interp> interp_;
  std::unique_ptr<DownloaderApp> app_;
};

// A test on the real window. No process may be left when it ends.
class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Opens the window, closing the one before, if any.
  virtual void open_window(app::Startup startup);
  DownloaderApp& app() { return gui->app(); }

  std::unique_ptr<GuiHarness> gui;
};

}  // namespace test_support
