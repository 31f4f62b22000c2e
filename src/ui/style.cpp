// The dark theme of the themed widgets and of the toolkit's own dialogs.
#include "ui/downloader_app.h"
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
  // field with a light rim; on is the accent with a white mark.
  for (const char* name : {"Dark.TRadiobutton", "Dark.TCheckbutton"}) {
    style({"configure", name, "-background", PANEL, "-foreground", TEXT, "-indicatorbackground",
           FIELD_BG, "-indicatorforeground", "white", "-upperbordercolor", SUBTEXT,
           "-lowerbordercolor", SUBTEXT, "-focuscolor", ACCENT});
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

  style({"configure", "Dark.Horizontal.TProgressbar", "-troughcolor", BUTTON_FACE, "-background",
         ACCENT, "-borderwidth", 0, "-bordercolor", BUTTON_FACE, "-lightcolor", ACCENT,
         "-darkcolor", ACCENT});

  _sized([this, style] {
    const Obj font = _font(9);
    for (const char* name : {"Dark.TRadiobutton", "Dark.TCheckbutton"}) {
      style({"configure", name, "-font", font, "-indicatorsize", layout_.px(12), "-indicatormargin",
             Obj::list({0, layout_.px(2), layout_.px(4), layout_.px(2)}), "-focusthickness",
             layout_.px(1), "-padding", layout_.px(2)});
    }
    style({"configure", "Dark.TCombobox", "-arrowsize", layout_.px(14), "-padding", layout_.px(4)});
    style({"configure", "Dark.Horizontal.TProgressbar", "-thickness", layout_.px(8)});
    interp_.call({"option", "add", "*TCombobox*Listbox.font", font});
  });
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
