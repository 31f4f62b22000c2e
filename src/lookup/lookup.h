// The pieces of a lookup that need no window.
#pragma once

#include <optional>
#include <string>

#include "engine/engine.h"

namespace lookup {

// The settings of the lookup's engine instance: quiet, without warnings,
// information only, and only the video that the address names, not a list
// that it stands in (a watch address with a list in it shows that video);
// with the login of `cookies_from_browser` where the form asks for one, as
// the download uses it, so that a page that needs the login shows too.
engine::Settings lookup_settings(std::optional<std::string> cookies_from_browser = std::nullopt);

// The box that a thumbnail is shrunk to fit, in pixels.
inline constexpr int THUMB_WIDTH = 220;
inline constexpr int THUMB_HEIGHT = 124;

// The preview text: the title; the uploader on a line of its own when there
// is one; the running time as minutes:seconds when there is one that is not
// zero (minutes are never carried into hours).
std::string preview_text(const std::string& title, const std::string& uploader,
                         std::optional<double> duration);

}  // namespace lookup
