// The toolkit draws text on X11 through Xft, which finds fonts with
// fontconfig; the families are asked of fontconfig directly, while the
// toolkit starts.
#include <fontconfig/fontconfig.h>

#include <future>
#include <memory>
#include <optional>

#include "ui/fonts.h"

namespace ui {
namespace {

// The family of the font that fontconfig gives for `family` at 10 points,
// the request that the toolkit makes of Xft for a font of that family.
std::string matched_family(const char* family) {
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  FcPatternDestroy);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddDouble(pattern.get(), FC_SIZE, 10);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
      FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
  FcChar8* name = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch) {
    return family;
  }
  return reinterpret_cast<const char*>(name);
}

// The toolkit's default and fixed-width fonts on X11 ask for the generic
// "sans-serif" and "monospace", which follow the desktop's choices.
Fonts find_fonts() {
  FcInit();
  auto preferred = [](const char* wanted, const char* generic) {
    return matched_family(wanted) == wanted ? std::string(wanted) : matched_family(generic);
  };
  return Fonts{preferred("Segoe UI", "sans-serif"), preferred("Consolas", "monospace")};
}

// Asked once, at start, and taken by the first window.
std::optional<std::future<Fonts>> prepared;

}  // namespace

// Reading fontconfig's configuration files and caches takes a few
// milliseconds, which would otherwise come after the toolkit's own start.
// fontconfig may be started and asked from any thread; Xft, on the
// window's thread, finds it started.
void prepare_fonts() {
  prepared = std::async(std::launch::async, find_fonts);
}

Fonts choose_fonts(tk::Interp&) {
  if (prepared) {
    Fonts fonts = prepared->get();
    prepared.reset();
    return fonts;
  }
  return find_fonts();
}

}  // namespace ui
