// Text copied out of the real window, read as another program on the
// display reads it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/gui_harness.h"
#include "support/lone_window.h"
#include "support/x11_windows.h"

namespace {

// An emoji (beyond the Basic Multilingual Plane), a Latin and a CJK letter.
const std::string TEXT = "Clip \xF0\x9F\x8E\xAC \xC3\xA9 \xE4\xB8\xAD end";

// The tests reach this field by its Tk path, through the interpreter.
constexpr const char* FOLDER_ENTRY = ".outer.save_panel.save_row.folder_entry";

using Selections = test_support::LoneWindowTest;

}  // namespace

// Each case selects or copies text in the window, then a separate process asks the display for it.
// The cases share one window and run in the order listed, and both copies from the address field
// and from the log take the selection that the case before them left.
TEST_F(Selections, TextCopiedOutOfTheWindowReachesOtherProgramsAsUtf8) {
  DownloaderApp& app = gui().app();
  tk::Interp& interp = gui().interp();
  // More than one request carries: the toolkit sends it in pieces.
  std::vector<std::string> long_lines;
  std::string long_log;
  // TEXT is 20 bytes of UTF-8, so a line is 80 * 20 = 1600 bytes after its number, and the 200
  // lines with their numbers and line ends come to 320,690 bytes.
  for (int i = 0; i < 200; ++i) {
    std::string line = std::to_string(i);
    for (int j = 0; j < 80; ++j) {
      line += TEXT;
    }
    long_lines.push_back(line);
    long_log += line + "\n";
  }
  struct Case {
    const char* name;
    const char* selection;
    std::string expected;
    std::function<void()> copy;
  };
  const std::vector<Case> cases{
      {"the address field's selection", "PRIMARY", TEXT,
       [&] {
         gui().type_address(TEXT);
         app.url_entry.call({"selection", "range", 0, "end"});
       }},
      {"a copy from the address field", "CLIPBOARD", TEXT,
       [&] {
         interp.call({"event", "generate", app.url_entry.path(), "<<Copy>>"});
       }},
      {"a copy from the folder field", "CLIPBOARD", "/tmp/" + TEXT,
       [&] {
         app.output_dir.set("/tmp/" + TEXT);
         interp.call({FOLDER_ENTRY, "selection", "range", 0, "end"});
         interp.call({"event", "generate", FOLDER_ENTRY, "<<Copy>>"});
       }},
      {"the log's selection", "PRIMARY", TEXT,
       [&] {
         app.log(TEXT);
         // The range stops at 1.end, before the line's newline, so the expected text is TEXT with
         // nothing after it.
         app.log_box.call({"tag", "add", "sel", "1.0", "1.end"});
       }},
      {"a copy from the log", "CLIPBOARD", TEXT,
       [&] {
         interp.call({"event", "generate", app.log_box.path(), "<<Copy>>"});
       }},
      {"a long selection in the log", "PRIMARY", long_log,
       [&] {
         // A Tk text widget ignores deletions while it is disabled, so the log is made editable
         // just long enough to be emptied.
         app.log_box.configure({"-state", "normal"});
         app.log_box.call({"delete", "1.0", "end"});
         app.log_box.configure({"-state", "disabled"});
         for (const std::string& line : long_lines) {
           app.log(line);
         }
         // Tk keeps a newline of its own at the end of a text widget. Leaving out that one
         // character still takes in the newline of the last logged line, as long_log expects.
         app.log_box.call({"tag", "add", "sel", "1.0", "end - 1 char"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.copy();
    gui().update();
    // The window itself has to answer the reader's request, so its event loop must run while the
    // reader waits. Polling with a wait of zero keeps it running; a blocking wait here would leave
    // both sides waiting for each other.
    test_support::Child reader({SELECTION_PROBE_EXE, c.selection, "UTF8_STRING"});
    std::optional<int> status;
    ASSERT_TRUE(gui().pump_until(
        [&] { return (status = reader.wait_for(std::chrono::milliseconds(0))).has_value(); },
        std::chrono::seconds(30)));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(reader.err(), "UTF8_STRING");
    const std::string bytes = reader.out();
    EXPECT_EQ(bytes.size(), c.expected.size());
    // Not printed: a mismatch of some hundred kilobytes says nothing more.
    EXPECT_TRUE(bytes == c.expected);
  }
}

// What the program takes in from its own clipboard is the text as it was.
TEST_F(Selections, APasteInsideTheWindowKeepsTheTextAsItWas) {
  DownloaderApp& app = gui().app();
  tk::Interp& interp = gui().interp();
  gui().type_address(TEXT);
  app.url_entry.call({"selection", "range", 0, "end"});
  interp.call({"event", "generate", app.url_entry.path(), "<<Copy>>"});
  // The field is emptied first, so that what it holds afterwards can only have come from the
  // paste.
  app.output_dir.set("");
  interp.call({"focus", "-force", FOLDER_ENTRY});
  interp.call({"event", "generate", FOLDER_ENTRY, "<<Paste>>"});
  gui().update();
  EXPECT_EQ(app.output_dir.text(), TEXT);
  for (const char* selection : {"PRIMARY", "CLIPBOARD"}) {
    EXPECT_EQ(
        interp.call({"selection", "get", "-selection", selection, "-type", "UTF8_STRING"}).text(),
        TEXT)
        << selection;
  }
}
