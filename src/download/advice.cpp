#include "download/advice.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>

#include "app/dependencies.h"

namespace download {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// One kind of failure: any of its signs in the text, unless one of the
// others is there too, and what to tell.
struct Kind {
  std::initializer_list<std::string_view> signs;
  std::string_view advice;
  std::initializer_list<std::string_view> unless = {};
};

// The first kind whose sign the text has is the one told, so a kind whose
// signs may stand beside another's comes first: the engine names the folder
// or the network error inside a longer sentence of its own, and "HTTP Error
// 403" inside "Unable to download webpage".
const Kind KINDS[] = {
    {{"No space left on device", "[Errno 28]", "not enough space on the disk"},
     "The disk is full. Make room on it, or choose a folder on another disk under SAVE TO, then "
     "try again."},
    {{"File name too long", "[Errno 36]", "[WinError 206]", "filename or extension is too long"},
     "The file's name is too long for the disk of this folder. Choose a folder with a shorter "
     "path under SAVE TO, then try again."},
    {{"Permission denied", "[Errno 13]", "Access is denied", "Read-only file system", "[Errno 30]"},
     "The folder cannot be written to. Choose a folder of your own, such as Downloads, under SAVE "
     "TO, then try again.",
     // A browser's cookie store that is locked or not the user's is no folder's fault.
     {"cookie"}},
    {{"unable to obtain file audio codec", "does not contain any stream", "no audio stream",
      "Output file #0 does not contain"},
     "This video has no sound track, so there is no sound to save as MP3. Choose \"Video (MP4)\" "
     "to save the video."},
    {{"Sign in to confirm your age", "age-restricted", "age restricted",
      "inappropriate for some users", "confirm you're not a bot", "confirm you\u2019re not a bot",
      "only available for registered users", "Private video", "members-only",
      "available to this channel's members", "--cookies-from-browser or --cookies", "Use --cookies",
      "login required", "requires authentication"},
     "This video needs a login: it may be age-restricted, private or for members only. Log in to "
     "the site in your browser, tick \"Use browser login\", choose that browser, and try again."},
    {{"HTTP Error 404", "HTTP Error 410", "404: Not Found", "410: Gone", "Video unavailable",
      "This video is unavailable", "has been removed"},
     "There is no video at this address: it may have been removed, or the address is wrong. "
     "Check the address and try again."},
    {{"HTTP Error 403", "403: Forbidden"},
     "The site refused access to this video. It may need a login: tick \"Use browser login\", "
     "choose the browser you are logged in with, and try again."},
    {{"Connection refused", "[Errno 111]", "[WinError 10061]", "actively refused"},
     "The site refused the connection. Check the address, or try again later."},
    {{"Temporary failure in name resolution", "[Errno -3]", "Network is unreachable", "[Errno 101]",
      "No route to host", "[Errno 113]", "[WinError 10051]", "[WinError 10065]"},
     "There is no connection to the internet. Check that you are online, then try again."},
    {{"Name or service not known", "[Errno -2]", "nodename nor servname", "getaddrinfo failed",
      "[Errno 11001]", "No address associated with hostname", "[Errno -5]"},
     "The site's name was not found. Check the address for a typing mistake and that you are "
     "online."},
    {{"timed out", "[WinError 10060]"},
     "The site did not answer in time. Check that you are online, or try again later."},
    {{"Unsupported URL", "is not a valid URL"},
     "This address is not a video page that yt-dlp can read. Copy the address of the video's own "
     "page from your browser, paste it, and try again."},
};

// Signs that the engine cannot read a site's pages any more: the site has
// changed since this engine was made.
constexpr std::string_view OLD_ENGINE_SIGNS[] = {
    "Unable to extract", "Failed to extract", "Signature extraction failed",
    "nsig extraction failed", "Unable to decode n-parameter"};
// What the format selector found nothing for: a height cap above every
// stream, or an engine that sees no stream of a site that changed.
constexpr std::string_view NO_FORMAT_SIGN = "Requested format is not available";

}  // namespace

std::string advice_for(std::string_view failure) {
  // A browser whose login is asked for but that keeps none on this computer.
  constexpr std::string_view COOKIES_OPENING = "could not find ";
  constexpr std::string_view COOKIES_CLOSING = " cookies database";
  if (std::size_t at = failure.find(COOKIES_OPENING); at != std::string_view::npos) {
    const std::size_t name = at + COOKIES_OPENING.size();
    if (std::size_t end = failure.find(COOKIES_CLOSING, name);
        end != std::string_view::npos && end - name <= 20) {
      return "No login of " + std::string(failure.substr(name, end - name)) +
             " was found on this computer. Choose the browser that you are logged in to the site "
             "with, beside \"Use browser login\", or untick it.";
    }
  }
  auto any_of = [failure](const auto& signs) {
    return std::any_of(std::begin(signs), std::end(signs),
                       [failure](std::string_view sign) { return contains(failure, sign); });
  };
  for (const Kind& kind : KINDS) {
    if (any_of(kind.signs) && !any_of(kind.unless)) {
      return std::string(kind.advice);
    }
  }
  if (any_of(OLD_ENGINE_SIGNS)) {
    return std::string(
               "yt-dlp could not read this site's page: the site has most likely changed "
               "since this version of yt-dlp was made. Update it (") +
           app::ENGINE_UPDATE + "), then try again.";
  }
  if (contains(failure, NO_FORMAT_SIGN)) {
    return std::string(
               "The video offers no stream of the chosen quality. Choose \"best\" "
               "under Quality and try again; if that fails too, update yt-dlp (") +
           app::ENGINE_UPDATE + "), which may not know the site as it is now.";
  }
  return "";
}

}  // namespace download
