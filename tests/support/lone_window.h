// The real window alone on a display of its own, for tests that read the
// screen or send keys, which go to whichever window has the keyboard.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/gui_harness.h"
#include "support/x11_windows.h"

namespace test_support {

class LoneWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    variable_ = std::make_unique<DisplayVariable>(lasting_display("1280x1024", 96).name());
    gui_ = std::make_unique<GuiHarness>();
    gui_->update();
  }
  void TearDown() override {
    gui_.reset();
    variable_.reset();
  }
  GuiHarness& gui() { return *gui_; }

  std::unique_ptr<DisplayVariable> variable_;
  std::unique_ptr<GuiHarness> gui_;
};

}  // namespace test_support
