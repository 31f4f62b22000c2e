// The real program, started as users start it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/child.h"
#include "support/x11_windows.h"

using test_support::Child;
using namespace std::chrono_literals;

TEST(Program, WithoutADisplayExplainsWhyAndExitsWithStatusOne) {
  Child child({LUMARIK_EXE}, {{"DISPLAY", std::nullopt}});
  ASSERT_EQ(child.wait_for(20s), 1);
  EXPECT_NE(child.err().find("Lumarik: cannot open the window: "), std::string::npos)
      << child.err();
  EXPECT_EQ(child.out(), "");
}

TEST(Program, OpensItsWindowAndEndsAtOnceWhenItIsClosed) {
  Child child({LUMARIK_EXE});
  std::optional<unsigned long> window;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!window && std::chrono::steady_clock::now() < deadline && !child.wait_for(0ms)) {
    window = test_support::find_window_of_class("Lumarik");
    if (!window) {
      std::this_thread::sleep_for(20ms);
    }
  }
  ASSERT_TRUE(window) << "no window; " << child.err();
  test_support::request_close(*window);
  EXPECT_EQ(child.wait_for(10s), 0);
  EXPECT_EQ(child.out(), "");
  EXPECT_EQ(child.err(), "");
}
