/*
 * Measures the live window by asking the toolkit itself (winfo, cget, font) and turns the answers
 * into GoogleTest expectations. measures_of walks the widget tree and records text sizes;
 * expect_readable takes such a record from earlier and holds it against a fresh one.
 * expect_window_shows_everything walks the same tree for positions and sizes. The colour functions
 * stand apart and work on 0xRRGGBB values.
 */
#include "support/window_checks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace test_support {
namespace {

// std::stoi throws when the answer does not begin with a number, so this and option() suit only
// integer answers.
int number(GuiHarness& gui, std::initializer_list<tk::Obj> words) {
  return std::stoi(gui.interp().call(words).text());
}

int option(GuiHarness& gui, const std::string& path, const char* name) {
  return number(gui, {path, "cget", name});
}

// Every widget of the window, depth first.
void collect(GuiHarness& gui, const std::string& path, std::vector<std::string>& out) {
  // `path` itself is not added, so a walk from "." leaves out the root window.
  for (const std::string& child : gui.interp().call({"winfo", "children", path}).elements()) {
    out.push_back(child);
    collect(gui, child, out);
  }
}

// The relative luminance, from 0 for black to 1 for white. Each channel is first turned from its
// sRGB value into linear light, since the weights hold only for that.
double luminance(unsigned long colour) {
  auto channel = [](unsigned long value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((colour >> 16) & 0xff) + 0.7152 * channel((colour >> 8) & 0xff) +
         0.0722 * channel(colour & 0xff);
}

}  // namespace

double contrast(unsigned long a, unsigned long b) {
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White and black
  // give (1 + 0.05) / (0 + 0.05) = 21, and the 0.05 keeps the divisor above zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

unsigned long colour_of(GuiHarness& gui, const std::string& widget, const std::string& colour) {
  const std::vector<std::string> rgb =
      gui.interp().call({"winfo", "rgb", widget, colour}).elements();
  // The toolkit gives 16 bits for each channel, of which the upper 8 are kept: 0x3333 becomes
  // 0x33.
  return ((std::stoul(rgb[0]) >> 8) << 16) | ((std::stoul(rgb[1]) >> 8) << 8) |
         (std::stoul(rgb[2]) >> 8);
}

namespace {

// The size in pixels of `font`: one of the toolkit's named fonts, or a
// description such as {DejaVu Sans} -12 bold.
int font_pixels(GuiHarness& gui, const std::string& font) {
  tk::Interp& interp = gui.interp();
  const std::vector<std::string> named = interp.call({"font", "names"}).elements();
  // A named font has to be asked for its size; in a description the size is the second element,
  // -12 in {DejaVu Sans} -12 bold.
  const std::string size = std::find(named.begin(), named.end(), font) != named.end()
                               ? interp.call({"font", "configure", font, "-size"}).text()
                               : interp.call({"lindex", font, 1}).text();
  const int value = std::stoi(size);
  // Points where a size is positive.
  return value < 0 ? -value
                   : static_cast<int>(
                         std::lround(value * std::stod(interp.call({"tk", "scaling"}).text())));
}

std::string font_of(GuiHarness& gui, const std::string& path) {
  tk::Interp& interp = gui.interp();
  const std::string kind = interp.call({"winfo", "class", path}).text();
  // The themed buttons have no -font option; their font comes from their style.
  if (kind == "TCheckbutton" || kind == "TRadiobutton") {
    return interp.call({"ttk::style", "lookup", interp.call({path, "cget", "-style"}), "-font"})
        .text();
  }
  // These classes have no -font either, and asking them for it would be a Tcl error. The empty
  // answer makes measures_of pass them over.
  if (kind == "Frame" || kind == "Toplevel" || kind == "TProgressbar") {
    return "";
  }
  return interp.call({path, "cget", "-font"}).text();
}

}  // namespace

Measures measures_of(GuiHarness& gui) {
  Measures measures;
  std::vector<std::string> widgets;
  collect(gui, ".", widgets);
  for (const std::string& path : widgets) {
    const std::string font = font_of(gui, path);
    if (!font.empty()) {
      measures.text_pixels[path] = font_pixels(gui, font);
    }
  }
  measures.bar_height = gui.pixels("height", gui.app().progress);
  return measures;
}

void expect_readable(GuiHarness& gui, const Measures& natural, double scale, double share) {
  const Measures here = measures_of(gui);
  // Ends the check when the two records differ in length, as when a widget was added between them,
  // before at() looks up each path.
  ASSERT_EQ(here.text_pixels.size(), natural.text_pixels.size());
  for (const auto& [path, pixels] : natural.text_pixels) {
    // With a share of 0.9 and a scale of 2, a text of 12 pixels needs at least 21.6, so 22 passes
    // and 21 fails.
    EXPECT_GE(here.text_pixels.at(path), share * pixels * scale)
        << path << ": " << here.text_pixels.at(path) << " pixels against " << pixels << " at 1";
  }
  EXPECT_GE(here.bar_height, share * natural.bar_height * scale);
  // The message boxes' text and the folder chooser's lines are the window's.
  const std::string label =
      gui.interp().call({"winfo", "children", ".outer.opt_panel.row1"}).elements().front();
  // The first widget in the first options row stands for the form's font, against which the named
  // fonts are held.
  const std::string form_font = font_of(gui, label);
  for (const char* named : {"TkDefaultFont", "TkTextFont", "TkIconFont"}) {
    EXPECT_EQ(font_pixels(gui, named), font_pixels(gui, form_font)) << named;
  }
  EXPECT_GE(font_pixels(gui, "TkCaptionFont"), font_pixels(gui, form_font));
  // With a form font of 12 pixels, the caption may have 12 to 15.
  EXPECT_LE(font_pixels(gui, "TkCaptionFont"), 1.25 * font_pixels(gui, form_font));
}

void expect_window_shows_everything(GuiHarness& gui, Area area) {
  DownloaderApp& app = gui.app();
  // rootx and rooty count from the screen's corner, as `area` does, so no offsets of parents need
  // adding up.
  const int left = gui.pixels("rootx", app.root);
  const int top = gui.pixels("rooty", app.root);
  const int right = left + gui.pixels("width", app.root);
  const int bottom = top + gui.pixels("height", app.root);
  EXPECT_GE(left, area.left);
  EXPECT_GE(top, area.top);
  EXPECT_LE(right, area.left + area.width);
  EXPECT_LE(bottom, area.top + area.height);

  std::vector<std::string> widgets;
  collect(gui, ".", widgets);
  for (const std::string& path : widgets) {
    const std::string kind = gui.interp().call({"winfo", "class", path}).text();
    // The header's name and tag line are no controls: on a short screen
    // they give up their room.
    const bool shown = gui.interp().call({"winfo", "viewable", path}).text() == "1";
    // Containers are passed over because their children are visited themselves. A hidden widget
    // outside the header goes on and fails at EXPECT_TRUE(shown).
    if (kind == "Frame" || kind == "Toplevel" || (!shown && path.starts_with(".outer.header."))) {
      continue;
    }
    SCOPED_TRACE(path);
    tk::Widget widget(gui.interp(), path);
    const int x = gui.pixels("rootx", widget), y = gui.pixels("rooty", widget);
    const int width = gui.pixels("width", widget), height = gui.pixels("height", widget);
    EXPECT_TRUE(shown);
    EXPECT_GE(x, left);
    EXPECT_GE(y, top);
    EXPECT_LE(x + width, right);
    EXPECT_LE(y + height, bottom);
    if (path == app.log_box.path()) {
      // Both edges together, so half of it is the space above the first line: 4 of padding, 1 of
      // highlight and 1 of border give 12 in all and 6 on each side.
      const int inset = 2 * (option(gui, path, "-pady") + option(gui, path, "-highlightthickness") +
                             option(gui, path, "-borderwidth"));
      const int line = number(gui, {"font", "metrics", widget.cget("-font"), "-linespace"});
      EXPECT_GE(height - inset, 3 * line);
      // Its top line shows whole, and so does its last line of text, not
      // the empty line after its last line feed.
      const std::vector<std::string> top =
          gui.interp().call({path, "dlineinfo", "@0,0"}).elements();
      // dlineinfo gives x, y, width, height and baseline, or an empty list for a line out of view;
      // the assertion keeps the indexing below within bounds.
      ASSERT_EQ(top.size(), 5u);
      EXPECT_GE(std::stoi(top[1]), inset / 2) << "the top line is cut";
      const std::vector<std::string> last =
          gui.interp().call({path, "dlineinfo", "end - 2 chars"}).elements();
      ASSERT_EQ(last.size(), 5u) << "the last line of text is out of view";
      EXPECT_LE(std::stoi(last[1]) + std::stoi(last[3]), height - inset / 2);
      continue;
    }
    // The packer squeezes a widget that does not get what it asks for, and
    // then cuts its text.
    EXPECT_GE(height, gui.pixels("reqheight", widget));
    // A label or button may be narrower than it asks for, as long as its text fits, which is
    // measured below.
    if (kind != "Label" && kind != "Button") {
      EXPECT_GE(width, gui.pixels("reqwidth", widget));
      continue;
    }
    const int inset = 2 * (option(gui, path, "-borderwidth") +
                           option(gui, path, "-highlightthickness") + option(gui, path, "-padx"));
    const int wrap = option(gui, path, "-wraplength");
    // The toolkit breaks lines at -wraplength, so a limit within the inner width keeps the text
    // inside. At 0 or less nothing is wrapped, and each line between line feeds is measured by
    // itself.
    if (wrap > 0) {
      EXPECT_LE(wrap, width - inset);
      continue;
    }
    for (const std::string& text_line :
         gui.interp().call({"split", widget.cget("-text"), "\n"}).elements()) {
      EXPECT_LE(number(gui, {"font", "measure", widget.cget("-font"), text_line}), width - inset)
          << text_line;
    }
  }
}

}  // namespace test_support
