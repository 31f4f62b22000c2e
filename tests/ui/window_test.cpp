#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/gui_harness.h"
#include "ui/theme.h"

using test_support::GuiHarness;

TEST(Window, OpensAt640By680AndCannotShrinkBelowIt) {
  GuiHarness gui;
  EXPECT_EQ(gui.pixels("width", gui.app().root), 640);
  EXPECT_EQ(gui.pixels("height", gui.app().root), 680);
  EXPECT_EQ(gui.interp().call({"wm", "minsize", "."}).text(), "640 680");
  EXPECT_EQ(gui.interp().call({"wm", "maxsize", "."}).elements().size(), 2u);
  EXPECT_EQ(gui.interp().call({"wm", "title", "."}).text(), "Lumarik");

  gui.interp().call({"wm", "geometry", ".", "500x500"});
  gui.update();
  EXPECT_EQ(gui.pixels("width", gui.app().root), 640);
  EXPECT_EQ(gui.pixels("height", gui.app().root), 680);
}

