// The words that the error dialog gives for the failures people meet, read
// from what the engine really wrote.
#include "download/advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/answers.h"

namespace {

// The engine's standard error as the failure message that the program reads
// from it, then the advice for that message.
std::string advice_for_output(const std::string& standard_error) {
  return download::advice_for(
      engine::error_text(standard_error, {platform::ExitStatus::How::exited, 1}));
}

}  // namespace

// What yt-dlp 2023.03.04 (Debian 12) and 2026.10.26 wrote, run against the
// fixture site, a server that answers 410, an HTML page without a video, a
// silent video, a listener that never answers, a full disk and a folder of
// root's written to as another user. The login texts need the real sites;
// they are as the engines' extractors word them.
TEST(Advice, TellsWhatHappenedAndWhatToDoForTheFailuresPeopleMeet) {
  struct Case {
    std::string standard_error;
    std::string advice_start;
  };
  const std::string connection = "There is no connection to the internet.";
  const std::string refused = "The site refused the connection.";
  const std::string no_name = "The site's name was not found.";
  const std::string timed_out = "The site did not answer in time.";
  const std::string no_video = "There is no video at this address:";
  const std::string forbidden = "The site refused access to this video. It may need a login:";
  const std::string not_a_video = "This address is not a video page that yt-dlp can read.";
  const std::string login = "This video needs a login:";
  const std::string no_chrome = "No login of chrome was found on this computer.";
  const std::string no_firefox = "No login of firefox was found on this computer.";
  const std::string not_writable = "The folder cannot be written to.";
  const std::string full = "The disk is full.";
  const std::string too_long = "The file's name is too long for the disk of this folder.";
  const std::string no_sound =
      "This video has no sound track, so there is no sound to save as MP3.";
  const std::string old_engine = "yt-dlp could not read this site's page:";
  const std::string no_format = "The video offers no stream of the chosen quality.";
  const std::string report =
      "; please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out "
      "the appropriate issue template. Confirm you are on the latest version using  yt-dlp -U\n";
  const std::vector<Case> cases{
      {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection "
       "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))\n",
       refused},
      {"ERROR: [generic] watch: Unable to download webpage: [Errno 111] Connection refused (caused "
       "by TransportError('[Errno 111] Connection refused'))\n",
       refused},
      {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or "
       "service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))\n",
       no_name},
      {"ERROR: [generic] watch: Unable to download webpage: [Errno -2] Name or service not known "
       "(caused by TransportError('[Errno -2] Name or service not known'))\n",
       no_name},
      // Offline, the name of every site fails to resolve for a while.
      {"ERROR: [generic] watch: Unable to download webpage: [Errno -3] Temporary failure in name "
       "resolution (caused by TransportError('[Errno -3] Temporary failure in name resolution'))\n",
       connection},
      {"ERROR: [generic] None: Unable to download webpage: timed out (caused by "
       "TimeoutError('timed out'))" +
           report,
       timed_out},
      {"ERROR: [generic] hang: Unable to download webpage: timed out (caused by "
       "TransportError('timed out'))\n",
       timed_out},
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by "
       "<HTTPError 404: 'Not Found'>)" +
           report,
       no_video},
      {"ERROR: [generic] missing: Unable to download webpage: HTTP Error 404: Not Found (caused by "
       "<HTTPError 404: Not Found>)\n",
       no_video},
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 410: Gone (caused by "
       "<HTTPError 410: 'Gone'>)" +
           report,
       no_video},
      {"ERROR: [generic] gone: Unable to download webpage: HTTP Error 410: Gone (caused by "
       "<HTTPError 410: Gone>)\n",
       no_video},
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 403: Forbidden (caused by "
       "<HTTPError 403: 'Forbidden'>)" +
           report,
       forbidden},
      {"ERROR: [generic] video: Unable to download webpage: HTTP Error 403: Forbidden (caused by "
       "<HTTPError 403: Forbidden>)\n",
       forbidden},
      {"ERROR: Unsupported URL: http://127.0.0.1:47001/page\n", not_a_video},
      {"ERROR: [generic] None: 'hello world' is not a valid URL. Set --default-search \"ytsearch\" "
       "(or run  yt-dlp \"ytsearch:hello world\" ) to search YouTube\n",
       not_a_video},
      {"ERROR: [generic] 'hello world' is not a valid URL\n", not_a_video},
      {"ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm your age. This video may be inappropriate "
       "for some users. Use --cookies-from-browser or --cookies for the authentication. See  "
       "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to "
       "manually pass cookies\n",
       login},
      {"ERROR: [vimeo] 76979871: This video is only available for registered users. Use "
       "--cookies, --cookies-from-browser, --username and --password, --netrc-cmd, or --netrc "
       "(vimeo) to provide account credentials. See  "
       "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to "
       "manually pass cookies\n",
       login},
      // The old engine ends in a trace, the current one in an error line.
      {"Traceback (most recent call last):\n  File \"/usr/lib/python3/dist-packages/yt_dlp/"
       "cookies.py\", line 281, in _extract_chrome_cookies\n    raise FileNotFoundError(f'could "
       "not find {browser_name} cookies database in \"{search_root}\"')\nFileNotFoundError: could "
       "not find chrome cookies database in \"/home/ana/.config/google-chrome\"\n",
       no_chrome},
      {"ERROR: could not find chrome cookies database in \"/home/ana/.config/google-chrome\"\n",
       no_chrome},
      {"FileNotFoundError: could not find firefox cookies database in /home/ana/.mozilla/firefox\n",
       no_firefox},
      {"ERROR: could not find firefox cookies database in '/home/ana/.config/mozilla/firefox', "
       "'/home/ana/.mozilla/firefox', '/home/ana/snap/firefox/common/.mozilla/firefox'\n",
       no_firefox},
      {"ERROR: unable to open for writing: [Errno 13] Permission denied: 'Test clip\uff1ax "
       "[silent].mp4.part'\n",
       not_writable},
      {"ERROR: unable to write data: [Errno 28] No space left on device\n", full},
      {"ERROR: unable to open for writing: [Errno 36] File name too long: '" +
           std::string(300, 'x') + ".mp4.part'\n",
       too_long},
      {"ERROR: Postprocessing: WARNING: unable to obtain file audio codec with ffprobe\n",
       no_sound},
      {"ERROR: [youtube] dQw4w9WgXcQ: Unable to extract uploader id" + report, old_engine},
      {"ERROR: [generic] tall: Requested format is not available. Use --list-formats for a list "
       "of available formats\n",
       no_format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard_error);
    const std::string advice = advice_for_output(c.standard_error);
    EXPECT_EQ(advice.substr(0, c.advice_start.size()), c.advice_start) << advice;
  }
}

// A failure of no known kind, and the program's own messages, which say what
// to do already, get no advice: the dialog shows the text as it is.
TEST(Advice, GivesNoneForATextOfNoKnownKind) {
  for (const char* text :
       {"", "merging failed",
        // A cookie store that the user may not read is no folder's fault.
        "PermissionError: [Errno 13] Permission denied: '/home/ana/.config/"
        "chromium/Default/Cookies'",
        "yt-dlp stopped with exit status 1.", "Entry 2 of 3 was not saved: something odd",
        "[generic] None: Unable to download webpage"}) {
    EXPECT_EQ(download::advice_for(text), "") << text;
  }
}
