// Browse opens the desktop's own folder chooser through the XDG desktop
// portal: the real portal and its GTK back end, started by a session bus of
// the test's own, show their dialog on a display of the test's own, and the
// test answers it with the keyboard as a user does. Without a portal, the
// toolkit's chooser serves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/child.h"
#include "support/gui_harness.h"
#include "support/processes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x11_windows.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::GuiHarness;
using test_support::ScopedEnv;
using test_support::TempDir;

namespace {

// The GTK back end's dialogs, by their window class.
constexpr const char* PORTAL_DIALOG = "Xdg-desktop-portal-gtk";

// A session bus of the test's own, whose only services are the ones given:
// the bus starts each when it is first asked for, with the bus's own
// environment (the display, a home of its own).
class PrivateBus {
 public:
  PrivateBus(const std::string& display, const std::vector<std::string>& services)
      : before_(test_support::descendants_of(test_support::this_process())) {
    for (const std::string& service : services) {
      fs::copy_file("/usr/share/dbus-1/services/" + service + ".service",
                    dir_.make_dir("services") / (service + ".service"),
                    fs::copy_options::overwrite_existing);
    }
    dir_.make_dir("services");
    const fs::path config = dir_.write(
        "session.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
            dir_.path().string() + "</listen><auth>EXTERNAL</auth><servicedir>" +
            (dir_.path() / "services").string() +
            "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
            "</busconfig>\n");
    daemon_ = std::make_unique<test_support::Child>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--print-address=1",
                                 "--config-file=" + config.string()},
        std::map<std::string, std::optional<std::string>>{
            {"DISPLAY", display},
            {"HOME", dir_.make_dir("portal home").string()},
            {"XDG_CURRENT_DESKTOP", "GNOME"},
            {"XDG_RUNTIME_DIR", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"GSETTINGS_BACKEND", "memory"},
            {"NO_AT_BRIDGE", "1"},
            {"GTK_A11Y", "none"}});
    test_support::wait_until([this] { return daemon_->out().find('\n') != std::string::npos; },
                             10s);
    address_ = daemon_->out().substr(0, daemon_->out().find('\n'));
  }
  ~PrivateBus() {
    // The services end with their bus; none may outlive the test. A service
    // that leaves its parent comes to this process, the subreaper of its
    // children's orphans, so every process that came since the bus did is
    // one of the bus's, and is reaped here.
    std::vector<platform::ProcessId> started =
        test_support::descendants_of(test_support::this_process());
    std::erase_if(started, [this](platform::ProcessId pid) {
      return std::find(before_.begin(), before_.end(), pid) != before_.end();
    });
    daemon_.reset();
    for (platform::ProcessId pid : started) {
      kill(pid, SIGTERM);
    }
    test_support::wait_until(
        [&] {
          bool gone = true;
          for (platform::ProcessId pid : started) {
            waitpid(pid, nullptr, WNOHANG);
            gone = gone && kill(pid, 0) != 0 && errno == ESRCH;
          }
          return gone;
        },
        10s);
  }
  const std::string& address() const { return address_; }
  // The home folder of the bus's services.
  fs::path home() const { return dir_.path() / "portal home"; }

 private:
  const std::vector<platform::ProcessId> before_;
  TempDir dir_;
  std::unique_ptr<test_support::Child> daemon_;
  std::string address_;
};

class FolderChooser : public ::testing::Test {
 protected:
  // The portal's dialog and the window share a display of their own, alone.
  test_support::DisplayVariable display_{test_support::lasting_display("1280x1024", 96).name()};
  TempDir folders_;
};

}  // namespace

TEST_F(FolderChooser, BrowseShowsThePortalsDialogWhileTheWindowGoesOn) {
  const std::string display = test_support::lasting_display("1280x1024", 96).name();
  PrivateBus bus(display,
                 {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.gtk"});
  const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  const std::string start = folders_.path().string();
  app.output_dir.set(start);

  // Browse returns at once; the dialog comes while the window handles events.
  app.browse_folder();
  ASSERT_TRUE(gui.pump_until(
      [] { return test_support::viewable_windows_of_class(PORTAL_DIALOG) == 1; }, 30s));
  // A second Browse while it is open opens no second chooser: one would
  // still be open once the first has answered.
  app.browse_folder();
  gui.update();
  const std::optional<unsigned long> dialog = test_support::find_window_of_class(PORTAL_DIALOG);
  ASSERT_TRUE(dialog);
  // "~" typed opens the dialog's location field on the home folder (the
  // portal's own, named with a blank that its answer must keep), and Enter
  // takes it. The dialog makes the field as the first key comes; the next key
  // waits until it shows.
  const std::vector<unsigned long> before = test_support::screen_pixels(0, 0, 1280, 1024);
  test_support::type_text(*dialog, "~");
  ASSERT_TRUE(
      gui.pump_until([&] { return test_support::screen_pixels(0, 0, 1280, 1024) != before; }, 10s));
  test_support::give_focus(*dialog);
  test_support::press_key("Return");
  ASSERT_TRUE(gui.pump_until([&] { return app.output_dir.text() != start; }, 15s));
  EXPECT_EQ(app.output_dir.text(), bus.home().string());
  EXPECT_TRUE(gui.pump_until(
      [] { return test_support::viewable_windows_of_class(PORTAL_DIALOG) == 0; }, 10s));
  EXPECT_TRUE(gui.folder_choosers.empty());  // the toolkit's chooser never opened

  // Cancelled, the portal's dialog leaves the folder as it was; once its
  // answer is in, Browse opens the chooser again.
  app.output_dir.set("~/typed by hand");
  app.browse_folder();
  ASSERT_TRUE(gui.pump_until(
      [] { return test_support::viewable_windows_of_class(PORTAL_DIALOG) == 1; }, 30s));
  test_support::give_focus(*test_support::find_window_of_class(PORTAL_DIALOG));
  test_support::press_key("Escape");
  ASSERT_TRUE(gui.pump_until(
      [] { return test_support::viewable_windows_of_class(PORTAL_DIALOG) == 0; }, 15s));
  ASSERT_TRUE(gui.pump_until(
      [&] {
        app.browse_folder();
        return test_support::viewable_windows_of_class(PORTAL_DIALOG) == 1;
      },
      30s));
  EXPECT_EQ(app.output_dir.text(), "~/typed by hand");
  test_support::give_focus(*test_support::find_window_of_class(PORTAL_DIALOG));
  test_support::press_key("Escape");
  EXPECT_TRUE(gui.pump_until(
      [] { return test_support::viewable_windows_of_class(PORTAL_DIALOG) == 0; }, 15s));
  EXPECT_TRUE(gui.folder_choosers.empty());
}

// Where no portal answers, on a bus without one or with no bus at all, the
// toolkit's chooser opens in the folder of the form.
TEST_F(FolderChooser, TheToolkitsChooserServesWhereNoPortalAnswers) {
  const std::string display = test_support::lasting_display("1280x1024", 96).name();
  PrivateBus empty_bus(display, {});
  for (const std::optional<std::string>& address :
       {std::optional<std::string>(empty_bus.address()), std::optional<std::string>()}) {
    SCOPED_TRACE(address.value_or("no bus"));
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    GuiHarness gui;
    DownloaderApp& app = gui.app();
    app.output_dir.set(folders_.path().string());
    gui.chooser_answer = (folders_.path() / "from the toolkit").string();
    app.browse_folder();
    ASSERT_TRUE(gui.pump_until([&] { return !gui.folder_choosers.empty(); }, 10s));
    EXPECT_EQ(gui.folder_choosers[0],
              (std::vector<std::string>{"-initialdir", folders_.path().string()}));
    EXPECT_EQ(app.output_dir.text(), gui.chooser_answer);
    // Once answered, Browse opens a chooser again.
    app.browse_folder();
    EXPECT_TRUE(gui.pump_until([&] { return gui.folder_choosers.size() == 2; }, 10s));
  }
}
