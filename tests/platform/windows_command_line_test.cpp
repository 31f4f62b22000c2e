#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::quote_windows_argument;
using platform::windows_command_line;

// Each argument, and the text that the C runtime of Windows reads back as
// exactly that argument.
TEST(WindowsCommandLine, QuotesEachArgumentSoTheRuntimeSplitsItBack) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  for (Case c : {
           Case{"plain", "plain"},
           Case{"", "\"\""},
           Case{"with space", "\"with space\""},
           Case{"tab\there", "\"tab\there\""},
           Case{"say \"hi\"", "\"say \\\"hi\\\"\""},
           Case{"\"", "\"\\\"\""},
           Case{"C:\\Videos\\", "C:\\Videos\\"},  // no space: backslashes stay as they are
           Case{"C:\\My Videos\\", "\"C:\\My Videos\\\\\""},
           Case{"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two backslashes, then a quote
           Case{"a\\b c", "\"a\\b c\""},            // backslashes not before a quote stay single
           Case{"-f", "-f"},
           Case{"--exec touch FILE", "\"--exec touch FILE\""},
           Case{"https://example.com/watch?v=x&list=y", "https://example.com/watch?v=x&list=y"},
           Case{"Ünïcödé 動画", "\"Ünïcödé 動画\""},
           Case{"%(title)s.%(ext)s", "%(title)s.%(ext)s"},
       }) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
  }
}

TEST(WindowsCommandLine, QuotesTheProgramAndRefusesAQuoteInIt) {
  EXPECT_EQ(windows_command_line({"C:\\Program Files\\yt-dlp.exe", "--", "-x y"}),
            "\"C:\\Program Files\\yt-dlp.exe\" -- \"-x y\"");
  EXPECT_THROW(windows_command_line({"C:\\a\"b.exe"}), std::invalid_argument);
  EXPECT_THROW(windows_command_line({}), std::invalid_argument);
}
