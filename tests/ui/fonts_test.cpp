// The window's text as it is drawn on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gui_harness.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;

// Characters that the interface font lacks, such as the emoji of a video's
// title, are drawn from a fallback font that the toolkit can draw, not as
// the empty box that stands for a character no font has.
TEST(Fonts, CharactersTheInterfaceFontLacksAreDrawnFromAFallbackFont) {
  // The test reads the screen, so its window must be alone on a display.
  test_support::DisplayVariable own_display(test_support::lasting_display("1280x1024", 96).name());
  GuiHarness gui;
  const tk::Widget& label = gui.app().title_label;
  auto drawn = [&](const std::string& text) {
    label.configure({"-text", text});
    gui.update();
    return test_support::screen_pixels(gui.pixels("rootx", label), gui.pixels("rooty", label),
                                       gui.pixels("width", label), gui.pixels("height", label));
  };
  const std::vector<unsigned long> empty = drawn("");
  // A character of the last private plane: no font draws it.
  const std::vector<unsigned long> box = drawn("\U0010FFFD");
  ASSERT_NE(box, empty);
  // A note, a clapper board, a folder: none is in the interface font.
  for (const char* text : {"\U0001F3B5", "\U0001F3AC", "\U0001F4C1"}) {
    SCOPED_TRACE(text);
    const std::vector<unsigned long> glyph = drawn(text);
    EXPECT_NE(glyph, empty);
    EXPECT_NE(glyph, box);
  }
}
