// The keys of the real window, pressed through the display as a user
// presses them, and where the focus goes when an action takes it away.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fixture_site.h"
#include "support/gui_harness.h"
#include "support/temp_dir.h"
#include "support/x11_windows.h"

using namespace std::chrono_literals;
using test_support::GuiHarness;

namespace {

constexpr const char* FOLDER_ENTRY = ".outer.save_panel.save_row.folder_entry";
constexpr const char* BROWSE_BUTTON = ".outer.save_panel.save_row.browse_btn";
constexpr const char* VIDEO = ".outer.opt_panel.row1.video";
constexpr const char* AUDIO = ".outer.opt_panel.row1.audio";

// The keys go to whichever window has the keyboard, so the window is alone
// on a display of its own.
class Keyboard : public test_support::WindowTest {
 protected:
  void SetUp() override {
    variable_ = std::make_unique<test_support::DisplayVariable>(
        test_support::lasting_display("1280x1024", 96).name());
    open_window(test_support::all_available());
    gui->update();
  }
  void TearDown() override {
    WindowTest::TearDown();
    variable_.reset();
  }

  tk::Interp& interp() { return gui->interp(); }
  std::string focus() { return interp().call({"focus"}).text(); }
  void focus_on(const std::string& path) {
    interp().call({"focus", "-force", path});
    gui->update();
  }
  void key(const std::string& name, const std::vector<std::string>& held = {}) {
    test_support::press_key(name, held);
  }
  // Keeps the event loop running for a while, as a user watching would.
  void pump_for(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    gui->pump_until([until] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
  }
  std::size_t dialogs() { return gui->message_boxes.size() + gui->folder_choosers.size(); }
  std::size_t lines_starting(const std::string& opening) {
    const std::vector<std::string> lines = gui->log_lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(opening, 0) == 0; }));
  }

  std::unique_ptr<test_support::DisplayVariable> variable_;
};

}  // namespace

// With no address, Fetch and DOWNLOAD ask for one and Browse opens the
// chooser: each press shows exactly one dialog.
TEST_F(Keyboard, EnterKeypadEnterAndSpacePressTheFocusedButtonAndEnterInTheAddressFetches) {
  struct Case {
    std::string focused;
    const char* key;
    const char* dialog_title;  // of the message box; none for the chooser
  };
  DownloaderApp& app = gui->app();
  const std::vector<Case> cases{
      {app.url_entry.path(), "Return", "No URL"},
      {app.url_entry.path(), "KP_Enter", "No URL"},
      {app.fetch_btn.path(), "Return", "No URL"},
      {app.fetch_btn.path(), "KP_Enter", "No URL"},
      {app.download_btn.path(), "space", "No URL"},
      {app.download_btn.path(), "Return", "No URL"},
      {app.download_btn.path(), "KP_Enter", "No URL"},
      {BROWSE_BUTTON, "Return", nullptr},
      {BROWSE_BUTTON, "KP_Enter", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused + " " + c.key);
    gui->message_boxes.clear();
    gui->folder_choosers.clear();
    focus_on(c.focused);
    key(c.key);
    ASSERT_TRUE(gui->pump_until([&] { return dialogs() > 0; }, 3s));
    pump_for(200ms);
    EXPECT_EQ(dialogs(), 1u);
    if (c.dialog_title) {
      ASSERT_EQ(gui->message_boxes.size(), 1u);
      EXPECT_EQ(gui->message_boxes[0][5], c.dialog_title);
    } else {
      EXPECT_EQ(gui->folder_choosers.size(), 1u);
    }
    EXPECT_EQ(focus(), c.focused);
  }
}

TEST_F(Keyboard, TheArrowKeysMoveBetweenTheFormatsAndChooseTheOneTheyReach) {
  DownloaderApp& app = gui->app();
  focus_on(VIDEO);
  struct Step {
    const char* key;
    const char* reached;
    const char* mode;
  };
  // Round from the last to the first, either way.
  for (const Step& step :
       {Step{"Right", AUDIO, "audio"}, Step{"Right", VIDEO, "video"}, Step{"Left", AUDIO, "audio"},
        Step{"Up", VIDEO, "video"}, Step{"Down", AUDIO, "audio"}}) {
    SCOPED_TRACE(std::string(step.key) + " to " + step.reached);
    key(step.key);
    ASSERT_TRUE(gui->pump_until([&] { return focus() == step.reached; }, 3s)) << focus();
    EXPECT_EQ(app.mode.text(), step.mode);
    EXPECT_EQ(app.quality_combo.cget("-state"),
              std::string(step.mode) == "audio" ? "disabled" : "readonly");
  }
}

TEST_F(Keyboard, TheLogScrollsSelectsAllAndCopiesFromTheKeysAndStaysReadOnly) {
  DownloaderApp& app = gui->app();
  for (int i = 0; i < 200; ++i) {
    app.log("line " + std::to_string(i));
  }
  const std::string content = gui->log_text();
  // Tab from DOWNLOAD reaches it, PAUSE and CANCEL being disabled.
  focus_on(app.download_btn.path());
  key("Tab");
  ASSERT_TRUE(gui->pump_until([&] { return focus() == app.log_box.path(); }, 3s)) << focus();
  auto top = [&] { return std::stod(app.log_box.call({"yview"}).elements().at(0)); };
  // At the end, the last line of text is the last one in view.
  auto at_end = [&] {
    return !app.log_box.call({"dlineinfo", "end - 2 chars"}).text().empty() &&
           app.log_box.call({"dlineinfo", "end - 1 chars"}).text().empty();
  };
  ASSERT_TRUE(at_end());
  key("Home");
  ASSERT_TRUE(gui->pump_until([&] { return top() == 0.0; }, 3s));
  key("Next");
  ASSERT_TRUE(gui->pump_until([&] { return top() > 0.0; }, 3s));
  const double after_page = top();
  key("Up");
  ASSERT_TRUE(gui->pump_until([&] { return top() < after_page; }, 3s));
  key("End");
  ASSERT_TRUE(gui->pump_until(at_end, 3s));

  key("x");
  key("Delete");
  interp().call({"clipboard", "clear"});
  key("a", {"Control_L"});
  key("c", {"Control_L"});
  ASSERT_TRUE(gui->pump_until(
      [&] {
        try {
          return !interp().call({"clipboard", "get"}).text().empty();
        } catch (const tk::TclError&) {
          return false;
        }
      },
      3s));
  const std::string copied = interp().call({"clipboard", "get"}).text();
  EXPECT_EQ(copied, content);
  EXPECT_EQ(gui->log_text(), content);
}

TEST_F(Keyboard, AltAndTheUnderlinedLetterPressesItsButtonOrGoesToItsField) {
  DownloaderApp& app = gui->app();
  gui->type_address("  ");
  app.output_dir.set("/some/folder");
  // PAUSE and CANCEL act on their flags whether or not a run is under way.
  app.pause_btn.configure({"-state", "normal"});
  app.cancel_btn.configure({"-state", "normal"});
  struct Case {
    const char* letter;
    std::function<bool()> done;
  };
  const std::vector<Case> cases{
      {"f", [&] { return gui->message_boxes.size() == 1; }},
      {"d", [&] { return gui->message_boxes.size() == 2; }},
      {"b", [&] { return gui->folder_choosers.size() == 1; }},
      {"s",
       [&] {
         return focus() == FOLDER_ENTRY &&
                interp().call({FOLDER_ENTRY, "selection", "present"}).text() == "1";
       }},
      {"v",
       [&] {
         return focus() == app.url_entry.path() &&
                app.url_entry.call({"selection", "present"}).text() == "1";
       }},
      {"p", [&] { return app.paused.test() && app.pause_btn.cget("-text") == "RESUME"; }},
      // Now RESUME: its own letter.
      {"r", [&] { return !app.paused.test() && app.pause_btn.cget("-text") == "PAUSE"; }},
      {"c", [&] { return app.cancelled.test(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    focus_on(app.download_btn.path());
    key(c.letter, {"Alt_L"});
    EXPECT_TRUE(gui->pump_until(c.done, 3s));
  }
  EXPECT_EQ(gui->message_boxes.size(), 2u);
  EXPECT_EQ(gui->folder_choosers.size(), 1u);
  for (const tk::Widget& button :
       {app.fetch_btn, app.download_btn, app.pause_btn, app.cancel_btn}) {
    EXPECT_EQ(button.cget("-underline"), "0") << button.path();
  }
}

// Each button keeps one width whatever it reads, so the address field
// beside Fetch keeps its width too; at every scale.
TEST_F(Keyboard, ButtonsWhoseTextChangesKeepOneWidthAtEveryScale) {
  struct Texts {
    std::function<tk::Widget(DownloaderApp&)> button;
    const char* first;
    const char* second;
  };
  const std::vector<Texts> buttons{
      {[](DownloaderApp& app) { return app.fetch_btn; }, "Fetch", "Fetching..."},
      {[](DownloaderApp& app) { return app.download_btn; }, "DOWNLOAD", "DOWNLOADING..."},
      {[](DownloaderApp& app) { return app.pause_btn; }, "PAUSE", "RESUME"},
  };
  for (int dpi : {96, 144, 192}) {
    SCOPED_TRACE(dpi);
    test_support::DisplayVariable display(test_support::lasting_display("1920x1080", dpi).name());
    open_window(test_support::all_available());
    DownloaderApp& app = gui->app();
    for (const Texts& texts : buttons) {
      tk::Widget button = texts.button(app);
      SCOPED_TRACE(button.path());
      auto measure = [&] {
        gui->update();
        return std::vector<int>{gui->pixels("reqwidth", button), gui->pixels("width", button),
                                gui->pixels("width", app.url_entry)};
      };
      button.configure({"-text", texts.first});
      const std::vector<int> first = measure();
      button.configure({"-text", texts.second});
      EXPECT_EQ(measure(), first);
      // The wider text is shown whole.
      const int wider = std::max(
          std::stoi(interp().call({"font", "measure", button.cget("-font"), texts.first}).text()),
          std::stoi(interp().call({"font", "measure", button.cget("-font"), texts.second}).text()));
      EXPECT_GE(first[0], wider);
      button.configure({"-text", texts.first});
    }
  }
}

namespace {

class KeyboardRun : public Keyboard {
 protected:
  void SetUp() override {
    Keyboard::SetUp();
    gui->app().output_dir.set(out.path().string());
  }
  bool idle() { return gui->app().download_btn.cget("-state") == "normal"; }

  test_support::FixtureSite site;
  test_support::TempDir out;
};

}  // namespace

// The toolkit acts on a key 100 ms after it comes; a second press meanwhile
// must neither start a second run nor enable the button again before the
// run's end. The focus leaves the disabled button for the address field.
TEST_F(KeyboardRun, OnePressOneRunHoweverTheKeyComesTwice) {
  DownloaderApp& app = gui->app();
  struct Case {
    std::string focused;
    const char* key;
    const char* page;
    const char* opening;  // of the run's one log line
  };
  const std::vector<Case> cases{
      {app.download_btn.path(), "space", "/media/slow.mp4", "Found: "},
      {app.download_btn.path(), "KP_Enter", "/media/slow.mp4", "Found: "},
      {app.fetch_btn.path(), "space", "/watch/basic", "Fetched: "},
      {app.url_entry.path(), "Return", "/watch/basic", "Fetched: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused + " " + c.key);
    const std::size_t before = lines_starting(c.opening);
    const tk::Widget button =
        c.opening == std::string("Found: ") ? app.download_btn : app.fetch_btn;
    gui->type_address(site.url(c.page));
    focus_on(c.focused);
    key(c.key);
    key(c.key);
    ASSERT_TRUE(gui->pump_until([&] { return lines_starting(c.opening) > before; }, 30s))
        << gui->log_text();
    if (button.path() == app.download_btn.path()) {
      // Well past the toolkit's 100 ms, the run goes on alone.
      pump_for(500ms);
      EXPECT_EQ(app.download_btn.cget("-state"), "disabled");
      EXPECT_EQ(focus(), app.url_entry.path());
      focus_on(app.cancel_btn.path());
      key("space");
      ASSERT_TRUE(gui->pump_until([&] { return idle(); }, 30s)) << gui->log_text();
      // CANCEL went while DOWNLOAD could not be pressed yet.
      EXPECT_EQ(focus(), app.url_entry.path());
    } else {
      pump_for(500ms);
      EXPECT_EQ(app.fetch_btn.cget("-state"), "normal");
    }
    EXPECT_EQ(lines_starting(c.opening), before + 1) << gui->log_text();
  }
  EXPECT_EQ(lines_starting("Download cancelled by user."), 2u);
}

TEST_F(KeyboardRun, TheFocusOnPauseGoesToDownloadAtTheRunsEnd) {
  DownloaderApp& app = gui->app();
  gui->type_address(site.url("/media/slow.mp4"));
  gui->invoke(app.download_btn);
  focus_on(app.pause_btn.path());
  gui->invoke(app.cancel_btn);
  // The focus stays on PAUSE while it can still be pressed.
  EXPECT_EQ(focus(), app.pause_btn.path());
  ASSERT_TRUE(gui->pump_until([&] { return idle(); }, 30s)) << gui->log_text();
  EXPECT_EQ(focus(), app.download_btn.path());
}
