/*
 * Runs the program's window inside the test process and lets a test act as its user. The harness
 * builds an interpreter, puts recording handlers in place of the dialogs, and then creates the app
 * on top of it. Tests type, press buttons, measure widgets and read the log through Tcl commands,
 * pumping events in between. At teardown the window goes first, and then no child process may
 * remain.
 */
#include "support/gui_harness.h"

#include <tcl.h>

#include <algorithm>

#include "platform/image.h"
#include "platform/paths.h"
#include "support/processes.h"
#ifndef _WIN32
#include "support/x11_windows.h"
#endif
#include "support/wait.h"

namespace test_support {

app::Startup all_available(std::filesystem::path app_dir) {
  static const std::filesystem::path engine =
      platform::find_program_on_path("yt-dlp").value_or("/usr/bin/yt-dlp");
  return app::Startup{engine, true, std::move(app_dir), {}};
}

namespace {
// Does nothing: the timer's firing is itself the event that ends a wait.
void wake(ClientData) {}
}  // namespace

bool pump_until(tk::Interp& interp, const std::function<bool()>& done,
                std::chrono::milliseconds timeout, std::chrono::milliseconds tick) {
  return wait_until(done, timeout, [&] {
    // A short timer bounds each wait, so the deadline is seen even when no
    // event arrives.
    Tcl_TimerToken timer = Tcl_CreateTimerHandler(static_cast<int>(tick.count()), wake, nullptr);
    interp.do_one_event(true);
    // When another event ended the wait, the timer is still pending and would add to those of
    // later rounds.
    Tcl_DeleteTimerHandler(timer);
  });
}

GuiHarness::GuiHarness(app::Startup startup) {
  if (startup.image_support) {
    platform::init_image_support("lumarik_tests");
  }
  interp_ = std::make_unique<tk::Interp>("lumarik_tests", "lumarik_tests");
  interp_->add_handler("tk_messageBox", [this](const std::vector<std::string>& args) {
    message_boxes.push_back(args);
    return tk::Obj("ok");
  });
  interp_->add_handler("tk_chooseDirectory", [this](const std::vector<std::string>& args) {
    folder_choosers.push_back(args);
    // Read when the chooser opens, so a test can set the answer after the window exists.
    return tk::Obj(chooser_answer);
  });
  app_ = std::make_unique<DownloaderApp>(*interp_, std::move(startup));
  // The program's error dialog is its own command, made with the window.
  const std::string dialog = std::string(ui::APP_NAMESPACE) + "::error_dialog";
  // Possible only once the app has made the command. The original stays under the _real name for
  // use_real_error_dialog.
  interp_->call({"rename", dialog, dialog + "_real"});
  interp_->add_handler(dialog, [this](const std::vector<std::string>& args) {
    error_dialogs.push_back({args.at(0), args.at(1), args.at(2)});
    return tk::Obj();
  });
  update();
}

void GuiHarness::use_real_error_dialog() {
  const std::string dialog = std::string(ui::APP_NAMESPACE) + "::error_dialog";
  // Renaming to an empty name deletes the recording handler, since Tcl won't rename onto an
  // existing command. This works once per harness, as _real is then gone.
  interp_->call({"rename", dialog, ""});
  interp_->call({"rename", dialog + "_real", dialog});
}

GuiHarness::~GuiHarness() {
  // The app was built on a reference to the interpreter, so it must go first.
  app_.reset();
  interp_.reset();
}

bool GuiHarness::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test_support::pump_until(*interp_, done, timeout);
}

void GuiHarness::update() {
  interp_->call({"update"});
}

void GuiHarness::type_address(const std::string& address) {
  app_->url_entry.call({"delete", 0, "end"});
  app_->url_entry.call({"insert", 0, address});
}

void GuiHarness::invoke(const tk::Widget& widget) {
  widget.call({"invoke"});
}

int GuiHarness::pixels(const char* winfo_query, const tk::Widget& widget) {
  return std::stoi(interp_->call({"winfo", winfo_query, widget.path()}).text());
}

Point GuiHarness::middle_of(const tk::Widget& widget) {
  // Relative to the window: a widget at screen x 300, 80 wide, in a window at 100 gives 200 + 40 =
  // 240.
  return {pixels("rootx", widget) - pixels("rootx", app_->root) + pixels("width", widget) / 2,
          pixels("rooty", widget) - pixels("rooty", app_->root) + pixels("height", widget) / 2};
}

std::string GuiHarness::log_text() {
  // A text widget always ends in one line feed of its own; "end - 1 char" leaves it out.
  return app_->log_box.call({"get", "1.0", "end - 1 char"}).text();
}

std::vector<std::string> GuiHarness::log_lines() {
  std::string text = log_text();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\n\nb\n" gives "a", "" and "b"; a final line feed adds no empty line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void WindowTest::TearDown() {
  gui.reset();
  std::vector<platform::ProcessId> left = descendants_of(this_process());
#ifndef _WIN32
  std::erase_if(left, [kept = lasting_display_servers()](platform::ProcessId id) {
    return std::find(kept.begin(), kept.end(), id) != kept.end();
  });
#endif
  EXPECT_EQ(left, std::vector<platform::ProcessId>{});
}

void WindowTest::open_window(app::Startup startup) {
  // Without this, the new window would be built while the old one still existed.
  gui.reset();
  gui = std::make_unique<GuiHarness>(std::move(startup));
}

}  // namespace test_support
