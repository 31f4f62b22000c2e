/*
 * Exercises the layer between C++ and Tcl/Tk against real interpreters: words and text going both
 * ways, photo pixels, errors and exceptions, calls posted from other threads, and the event loop.
 * Each test makes its own interpreter, so no commands, variables or widgets carry over between
 * tests. Posted calls run only while the interpreter's events are processed, which is why the
 * posting tests queue work first and then pump until a condition shows that it ran.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/gui_harness.h"
#include "support/temp_dir.h"
#include "support/x11_windows.h"
#include "ui/tk/interp.h"
#include "ui/tk/photo.h"

using test_support::TempDir;

using test_support::pump_until;

// Each string would change or fail if Tcl parsed it as script: brackets run a command, a dollar
// sign reads a variable, a lone brace or backslash upsets the quoting. They go through a variable,
// a command's argument and a widget option, and must come back unchanged.
TEST(TkLayer, WordsReachTheToolkitAsWrittenAndRunNothing) {
  TempDir dir;
  const std::string marker = (dir.path() / "ran").string();
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  for (const std::string& hostile :
       {"[exec touch " + marker + "]", std::string("$env(HOME)"), std::string("{"),
        std::string("\\"), std::string("} ; exec touch ") + marker + " ;{", std::string("")}) {
    interp.set_var("::probe", hostile);
    EXPECT_EQ(interp.get_var("::probe").text(), hostile);
    EXPECT_EQ(interp.call({"set", "::probe", hostile}).text(), hostile);
    interp.call({"label", ".probe", "-text", hostile});
    EXPECT_EQ(interp.call({".probe", "cget", "-text"}).text(), hostile);
    interp.call({"destroy", ".probe"});
  }
  // Two of the strings would create this file if they were evaluated, so its absence shows that
  // neither ran.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(TkLayer, TextCrossesToTheToolkitAndBackAsUtf8) {
  TempDir dir;
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  // The strings with a zero byte give their length, since the constructor would otherwise stop at
  // that byte. The last one is 4 + 1 + 4 = 9 bytes.
  for (const std::string& text :
       {std::string("emo\U0001F3B5"), std::string("A\0B", 3), std::string("caf\u00e9 \u65e5\u672c"),
        std::string("\U0001F600\0\U0001F3B5", 9)}) {
    SCOPED_TRACE(text);
    // Values that Tcl has worked on are in its own form until read back.
    EXPECT_EQ(interp.call({"string", "range", text, 0, "end"}).text(), text);
    // The reversed value goes straight into the next call without being read back as text.
    // Reversing must not change the number of characters, whatever number Tcl counts for an emoji.
    EXPECT_EQ(interp.call({"string", "length", interp.call({"string", "reverse", text})}).text(),
              interp.call({"string", "length", text}).text());
    interp.call({"label", ".probe", "-text", text});
    EXPECT_EQ(interp.call({".probe", "cget", "-text"}).text(), text);
    interp.call({"destroy", ".probe"});
  }
  EXPECT_EQ(interp.call({"string", "length", std::string("A\0B", 3)}).text(), "3");
  // A name that the toolkit reads from the file system reaches it again.
  const std::filesystem::path folder = dir.path() / "emo\U0001F3B5";
  std::filesystem::create_directory(folder);
  // The new folder is the only entry in the temporary directory, so the first match must be it.
  const std::string found =
      interp.call({"glob", "-directory", dir.path().string(), "*"}).elements().at(0);
  EXPECT_EQ(found, folder.string());
  EXPECT_EQ(interp.call({"file", "isdirectory", found}).text(), "1");
}

TEST(TkLayer, APhotoTakesNewPixelsAtTheirSizeAndRefusesPixelsThatDoNotMatchIt) {
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  // Four bytes make a pixel. Only the first of each four, red, varies; the others stay 255, so the
  // pixels are opaque and a red of 10 reads back as "10 255 255".
  auto pixels = [](int width, int height, unsigned char red) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4, 255);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = red;
    }
    return rgba;
  };
  auto shown = [&interp](const tk::Photo& photo) {
    return interp.call({"image", "width", photo.name()}).text() + "x" +
           interp.call({"image", "height", photo.name()}).text() + " " +
           interp.call({photo.name(), "get", 0, 0}).text();
  };
  tk::Photo photo = tk::Photo::from_rgba(interp, 4, 3, pixels(4, 3, 10));
  EXPECT_EQ(shown(photo), "4x3 10 255 255");
  photo.put(2, 2, pixels(2, 2, 200));
  EXPECT_EQ(shown(photo), "2x2 200 255 255");
  // A 3x3 photo needs 36 bytes and gets the 16 of a 2x2 one. The next call's empty data does match
  // a width of zero, yet it must be refused as well. After both, the photo still has its former
  // size and colour.
  EXPECT_THROW(photo.put(3, 3, pixels(2, 2, 50)), tk::TclError);
  EXPECT_THROW(photo.put(0, 2, {}), tk::TclError);
  EXPECT_EQ(shown(photo), "2x2 200 255 255");
}

TEST(TkLayer, AFailedCallThrowsTheTclErrorText) {
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  try {
    interp.call({"no_such_command", "x"});
    FAIL() << "the call did not throw";
  } catch (const tk::TclError& failure) {
    EXPECT_STREQ(failure.what(), "invalid command name \"no_such_command\"");
  }
  // The interpreter goes on working after a failure.
  EXPECT_EQ(interp.call({"string", "length", "four"}).text(), "4");
}

TEST(TkLayer, CommandsReceiveArgumentsAndKeepExceptionsOutOfTcl) {
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  std::vector<std::string> received;
  // The handler gets the arguments without the command's own name, so the call below counts two,
  // and "[c]" arrives as plain text.
  interp.add_handler("::echo", [&](const std::vector<std::string>& args) {
    received = args;
    return tk::Obj(std::string("got ") + std::to_string(args.size()));
  });
  interp.add_command("::fails", [] { throw std::runtime_error("the action failed"); });
  // An int is not a std::exception and has no message to pass on, but it must still come out of
  // the call as a TclError.
  interp.add_command("::fails_oddly", [] { throw 42; });

  EXPECT_EQ(interp.call({"::echo", "a b", "[c]"}).text(), "got 2");
  EXPECT_EQ(received, (std::vector<std::string>{"a b", "[c]"}));
  // The inner catch checks the message and throws again, so that the outer check also fails if
  // nothing was thrown.
  EXPECT_THROW(
      {
        try {
          interp.call({"::fails"});
        } catch (const tk::TclError& failure) {
          EXPECT_STREQ(failure.what(), "the action failed");
          throw;
        }
      },
      tk::TclError);
  EXPECT_THROW(interp.call({"::fails_oddly"}), tk::TclError);

  // A button runs its command through the same edge.
  interp.call({"button", ".b", "-command", tk::Obj::list({"::echo", "pressed"})});
  interp.call({".b", "invoke"});
  EXPECT_EQ(received, (std::vector<std::string>{"pressed"}));
}

TEST(TkLayer, SendIsRemovedAndTheApplicationIsNoSendTarget) {
  // The names registered for send belong to the display; on one shared with
  // other tests, another process may hold this name at the moment of asking.
  test_support::DisplayVariable own_display(test_support::lasting_display("1280x1024", 96).name());
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  EXPECT_EQ(interp.call({"info", "commands", "send"}).text(), "");
  const std::string name = interp.call({"tk", "appname"}).text();
  std::vector<std::string> targets = interp.call({"winfo", "interps"}).elements();
  EXPECT_EQ(std::count(targets.begin(), targets.end(), name), 0) << name;
}

TEST(Posting, CallsFromManyThreadsRunOnTheUiThreadInEachThreadsOrder) {
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  constexpr int THREADS = 8;
  constexpr int CALLS = 300;
  // No lock guards this vector or the flag: the workers only post, and the posted calls that touch
  // them run on the UI thread.
  std::vector<std::pair<int, int>> ran;
  bool all_on_ui_thread = true;
  tk::Poster poster = interp.poster();
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < CALLS; ++i) {
        // The thread number and index are captured by value, because the call runs after the loop
        // has moved on.
        poster.post([&, t, i] {
          all_on_ui_thread = all_on_ui_thread && interp.on_ui_thread();
          ran.emplace_back(t, i);
        });
      }
    });
  }
  // The workers are joined before any event is processed, so posting must not wait for the call to
  // run. All 8 * 300 = 2400 calls are queued by then.
  for (std::thread& worker : workers) {
    worker.join();
  }
  ASSERT_TRUE(pump_until(interp, [&] { return ran.size() == THREADS * CALLS; }));
  EXPECT_TRUE(all_on_ui_thread);
  // A missing key starts at 0, so each thread's calls must arrive as 0, 1, 2 and so on, however
  // the threads interleave.
  std::map<int, int> next;
  for (auto [thread, index] : ran) {
    EXPECT_EQ(index, next[thread]) << "thread " << thread;
    next[thread] = index + 1;
  }
}

TEST(Posting, APostedCallRunsToItsEndBeforeTheNextStarts) {
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  std::vector<std::string> events;
  tk::Poster poster = interp.poster();
  poster.post([&] {
    events.push_back("first begins");
    // A modal dialog runs a nested event loop; a later call must not run inside it.
    std::thread([poster, &events] {
      // The thread is joined before the wait below begins, so this call is already queued when the
      // nested loop starts and has the whole 50 milliseconds in which it could wrongly run.
      poster.post([&events] { events.push_back("second"); });
    }).join();
    interp.call({"after", "50", "set", "::waited", "1"});
    interp.call({"vwait", "::waited"});
    events.push_back("first ends");
  });
  ASSERT_TRUE(pump_until(interp, [&] { return events.size() == 3; }));
  EXPECT_EQ(events, (std::vector<std::string>{"first begins", "first ends", "second"}));
}

TEST(Posting, CallsPostedToAClosedInterpreterNeverRun) {
  bool ran = false;
  {
    tk::Interp old_interp("lumarik_tests", "lumarik_tests");
    old_interp.poster().post([&ran] { ran = true; });
  }
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  bool later = false;
  // This second call marks the point at which posted calls have been processed. Without it, a
  // false flag could simply mean that no events had run yet.
  interp.poster().post([&later] { later = true; });
  ASSERT_TRUE(pump_until(interp, [&] { return later; }));
  EXPECT_FALSE(ran);
}

TEST(EventLoop, ReturnsWhenTheMainWindowIsDestroyed) {
  tk::Interp interp("lumarik_tests", "lumarik_tests");
  // The call is posted before the loop starts, so the loop itself has to run it and then notice
  // that its main window is gone.
  interp.poster().post([&interp] { interp.call({"destroy", "."}); });
  interp.run_until_closed();
  EXPECT_FALSE(interp.main_window_exists());
}
