// The dark theme of the themed widgets and of the toolkit's own dialogs.
#include <algorithm>

#include "ui/downloader_app.h"
#include "ui/indicators.h"
#include "ui/theme.h"

using tk::Obj;
using namespace ui;

namespace {

// A colour for each state, first match first, as a style map takes them.
Obj states(std::initializer_list<Obj> pairs) {
  return Obj::list(pairs);
}

}  // namespace

void DownloaderApp::_setup_style() {
  auto style = [this](std::initializer_list<Obj> words) {
    std::vector<Obj> call{"ttk::style"};
    call.insert(call.end(), words);
    interp_.call(call);
  };
  style({"theme", "use", "clam"});
  _dark_dialogs();

  // The theme draws an indicator as a white box or disc with a dark mark,
  // so that an unticked one reads as ticked on a dark panel. Off is a dark
  // field with a light rim; on is the accent with a white mark. The theme's
  // mark in a check box is a cross, which reads as "off" or as an error, so
  // the check box's indicator is a picture of its own with a check mark.
  for (const char* name : {"Dark.TRadiobutton", "Dark.TCheckbutton"}) {
    style({"configure", name, "-background", PANEL, "-foreground", TEXT, "-indicatorbackground",
           FIELD_BG, "-indicatorforeground", "white", "-upperbordercolor", SUBTEXT,
           "-lowerbordercolor", SUBTEXT});
    // Keeps the buttons on the panel colour while the pointer is over them.
    style({"map", name, "-background", states({"active", PANEL}), "-indicatorbackground",
           states({"disabled", PANEL, "pressed", BUTTON_ACTIVE, "selected", ACCENT}),
           "-upperbordercolor", states({"selected", ACCENT}), "-lowerbordercolor",
           states({"selected", ACCENT}), "-foreground", states({"disabled", SUBTEXT})});
  }

  // The field, its rim and the arrow's button stay dark in every state; the
  // rim turns to the accent while the list has the focus, as an entry's does.
  style({"configure",         "Dark.TCombobox",
         "-fieldbackground",  FIELD_BG,
         "-background",       FIELD_BG,
         "-foreground",       TEXT,
         "-arrowcolor",       TEXT,
         "-bordercolor",      ENTRY_BORDER,
         "-lightcolor",       FIELD_BG,
         "-darkcolor",        FIELD_BG,
         "-selectbackground", FIELD_BG,
         "-selectforeground", TEXT});
  // The theme maps a read-only or disabled field to its light frame colour,
  // which would put the light text on a light field; keep the field dark.
  style({"map", "Dark.TCombobox", "-fieldbackground",
         states({"readonly", FIELD_BG, "disabled", FIELD_BG}), "-background",
         states({"pressed", BUTTON_ACTIVE, "active", BUTTON_ACTIVE, "disabled", FIELD_BG}),
         "-bordercolor", states({"focus", ACCENT}), "-lightcolor", states({"focus", FIELD_BG}),
         "-foreground", states({"disabled", SUBTEXT}), "-arrowcolor", states({"disabled", SUBTEXT}),
         "-selectbackground", states({"focus", ACCENT}), "-selectforeground",
         states({"focus", "white"})});
  // The drop-down list is a plain list box in a frame of its own.
  style({"configure", "ComboboxPopdownFrame", "-background", FIELD_BG, "-bordercolor", ENTRY_BORDER,
         "-lightcolor", FIELD_BG, "-darkcolor", FIELD_BG});
  for (auto [option, value] : {std::pair{"background", FIELD_BG},
                               {"foreground", TEXT},
                               {"selectBackground", ACCENT},
                               {"selectForeground", "white"}}) {
    interp_.call({"option", "add", std::string("*TCombobox*Listbox.") + option, value});
  }

  // The trough is dark, so that the red bar stands out from it, within a
  // rim that stands out from the window.
  style({"configure", "Dark.Horizontal.TProgressbar", "-troughcolor", PANEL, "-background", ACCENT,
         "-bordercolor", PANEL_BORDER, "-lightcolor", ACCENT, "-darkcolor", ACCENT});

  _sized([this, style] {
    const Obj font = _font(9);
    _draw_indicators();
    for (const char* name : {"Dark.TRadiobutton", "Dark.TCheckbutton"}) {
      style({"configure", name, "-font", font, "-indicatorsize", layout_.px(12), "-indicatormargin",
             Obj::list({0, layout_.px(2), layout_.px(4), layout_.px(2)}), "-padding",
             layout_.px(2)});
    }
    style({"configure", "Dark.TCombobox", "-arrowsize", layout_.px(14), "-padding", layout_.px(4)});
    // The bar's thickness is its arrow size in this theme, with two pixels
    // of trough round it at any scale: 12 pixels in all at a scale of 1.
    style({"configure", "Dark.Horizontal.TProgressbar", "-arrowsize",
           std::max(1, layout_.px(12) - 4), "-borderwidth", layout_.px(1)});
    interp_.call({"option", "add", "*TCombobox*Listbox.font", font});
    // The toolkit's own dialogs (on X11 its message boxes and folder
    // chooser, drawn with its own widgets) take the toolkit's named fonts:
    // those are the window's fonts at the window's scale.
    struct Named {
      const char* name;
      int points;
      Weight weight;
    };
    for (const Named named : {Named{"TkDefaultFont", 9, Weight::normal},
                              {"TkTextFont", 9, Weight::normal},
                              {"TkMenuFont", 9, Weight::normal},
                              {"TkIconFont", 9, Weight::normal},
                              {"TkHeadingFont", 9, Weight::bold},
                              {"TkCaptionFont", 10, Weight::bold},
                              {"TkSmallCaptionFont", 8, Weight::normal},
                              {"TkTooltipFont", 8, Weight::normal}}) {
      interp_.call({"font", "configure", named.name, "-family", fonts_.ui, "-size",
                    layout_.font_pixels(named.points), "-weight",
                    named.weight == Weight::bold ? "bold" : "normal"});
    }
    interp_.call({"font", "configure", "TkFixedFont", "-family", fonts_.mono, "-size",
                  layout_.font_pixels(9)});
  });
}

// The check box's indicator and the focus ring of the check boxes and radio
// buttons, drawn anew at each scale. The theme's own ring is a dotted line
// of one pixel, hard to see at any scale; this one is solid, as wide as a
// button's, in the accent.
void DownloaderApp::_draw_indicators() {
  const int side = layout_.px(12), rim = layout_.px(1);
  const Rgb white{255, 255, 255};
  struct State {
    const char* when;  // the states the picture is for, as a style map takes them
    const char* rim;
    const char* fill;
    std::optional<Rgb> mark;
  };
  const State states[] = {{"disabled selected", DISABLED_TEXT, PANEL, rgb_of(DISABLED_TEXT)},
                          {"disabled", DISABLED_TEXT, PANEL, std::nullopt},
                          {"pressed !selected", SUBTEXT, BUTTON_ACTIVE, std::nullopt},
                          {"selected", ACCENT, ACCENT, white},
                          {"", SUBTEXT, FIELD_BG, std::nullopt}};
  std::vector<std::string> spec;
  std::size_t index = 0;
  for (const State& state : states) {
    Picture picture = check_box(side, rim, layout_.px(2), layout_.px(4), rgb_of(state.rim),
                                rgb_of(state.fill), state.mark);
    if (index == indicator_photos_.size()) {
      indicator_photos_.push_back(
          tk::Photo::from_rgba(interp_, picture.width, picture.height, picture.rgba));
    } else {
      indicator_photos_[index].put(picture.width, picture.height, picture.rgba);
    }
    if (*state.when != '\0') {
      spec.push_back(state.when);
    }
    spec.push_back(indicator_photos_[index].name());
    ++index;
  }
  if (!indicators_made_) {
    // The picture for no particular state comes first in an image element.
    std::vector<Obj> element{"ttk::style", "element", "create", "Dark.Checkbutton.indicator",
                             "image"};
    std::vector<std::string> images{spec.back()};
    images.insert(images.end(), spec.begin(), spec.end() - 1);
    element.push_back(Obj::list(images));
    element.insert(element.end(), {"-sticky", ""});
    interp_.call(element);
    indicators_made_ = true;
  }

  // An image element keeps the border it was made with: one for each width.
  const int ring = layout_.px(FOCUS_RING);
  const std::string focus = "Dark.Focus" + std::to_string(ring);
  if (focus_rings_.insert(ring).second) {
    for (std::optional<Rgb> colour : {std::optional<Rgb>(), std::optional<Rgb>(rgb_of(ACCENT))}) {
      Picture picture = focus_ring(ring, colour);
      indicator_photos_.push_back(
          tk::Photo::from_rgba(interp_, picture.width, picture.height, picture.rgba));
    }
    const std::string blank = indicator_photos_[indicator_photos_.size() - 2].name();
    const std::string lit = indicator_photos_.back().name();
    interp_.call({"ttk::style", "element", "create", focus, "image",
                  Obj::list({blank, "focus", lit}), "-border", ring, "-sticky", "nswe"});
  }
  for (auto [style, kind] : {std::pair{"Dark.TCheckbutton", "Checkbutton"},
                             std::pair{"Dark.TRadiobutton", "Radiobutton"}}) {
    const std::string part(kind);
    const std::string indicator =
        part == "Checkbutton" ? "Dark.Checkbutton.indicator" : "Radiobutton.indicator";
    const Obj label = Obj::list({part + ".label", "-sticky", "nswe"});
    const Obj inside = Obj::list({indicator, "-side", "left", "-sticky", "", focus, "-side", "left",
                                  "-sticky", "w", "-children", label});
    interp_.call({"ttk::style", "layout", style,
                  Obj::list({part + ".padding", "-sticky", "nswe", "-children", inside})});
  }
}

// On X11 the toolkit draws its message boxes and folder chooser with its
// own widgets, which take their colours from the option database and the
// theme's defaults; elsewhere they are the system's and follow its theme.
void DownloaderApp::_dark_dialogs() {
  if (interp_.call({"tk", "windowingsystem"}).text() != "x11") {
    return;
  }
  // What the toolkit's tk_setPalette leaves for widgets made later, without
  // its cost: it makes and destroys a toplevel with one widget of every
  // class to find the colours that it may recolour, a sixth of the start-up.
  // Only the root window exists yet, and its background is set already.
  for (auto [option, value] : {std::pair{"background", BG},
                               {"foreground", TEXT},
                               {"activeBackground", BUTTON_ACTIVE},
                               {"activeForeground", TEXT},
                               {"highlightColor", ACCENT},
                               {"highlightBackground", BG},
                               {"selectBackground", ACCENT},
                               {"selectForeground", "white"},
                               {"insertBackground", TEXT},
                               {"troughColor", BUTTON_FACE},
                               {"disabledForeground", SUBTEXT},
                               {"selectColor", FIELD_BG}}) {
    interp_.call({"option", "add", std::string("*") + option, value, "widgetDefault"});
  }
  // Fields and lists are a shade lighter than the window, as in the form.
  for (const char* option : {"*Entry.background", "*Listbox.background", "*Text.background"}) {
    interp_.call({"option", "add", option, FIELD_BG});
  }
  interp_.call({"ttk::style", "configure",         ".",          "-background",
                BG,           "-foreground",       TEXT,         "-fieldbackground",
                FIELD_BG,     "-bordercolor",      ENTRY_BORDER, "-lightcolor",
                BUTTON_FACE,  "-darkcolor",        BG,           "-troughcolor",
                BUTTON_FACE,  "-selectbackground", ACCENT,       "-selectforeground",
                "white",      "-insertcolor",      TEXT,         "-focuscolor",
                ACCENT,       "-arrowcolor",       TEXT});
  interp_.call({"ttk::style", "map", ".", "-background",
                states({"disabled", BG, "active", BUTTON_ACTIVE}), "-foreground",
                states({"disabled", SUBTEXT})});
  // The folder chooser's list of folders is a canvas that the toolkit makes
  // white whatever the palette, under the palette's light text; it is made
  // dark as it shows. The program itself has no canvas.
  interp_.call(
      {"bind", "Canvas", "<Map>",
       std::string("if {[string match *__tk_* %W]} {%W configure -background ") + FIELD_BG + "}"});
  interp_.call({"ttk::style", "map", "TEntry", "-bordercolor", states({"focus", ACCENT}),
                "-lightcolor", states({"focus", FIELD_BG})});
  interp_.call({"ttk::style", "configure", "TButton", "-background", BUTTON_FACE, "-bordercolor",
                ENTRY_BORDER, "-lightcolor", BUTTON_FACE, "-darkcolor", BUTTON_FACE});
  interp_.call({"ttk::style", "map", "TButton", "-background",
                states({"disabled", BG, "pressed", BUTTON_ACTIVE, "active", BUTTON_ACTIVE}),
                "-bordercolor", states({"focus", ACCENT}), "-lightcolor",
                states({"pressed", BUTTON_ACTIVE})});
}
