// The program's error dialog: what happened and what to do in plain words,
// and below them the engine's own text, which can be selected and copied.
// It is dark like the window and measured like it, and holds the keyboard
// until it is closed.
#include <algorithm>
#include <string>

#include "platform/text.h"
#include "ui/downloader_app.h"
#include "ui/theme.h"

using tk::Obj;
using namespace ui;

namespace {

// The dialog's path: one is open at a time, as every dialog here is modal.
constexpr const char* DIALOG = ".error_dialog";
// The widest that the plain words wrap, at a scale of 1.
constexpr int MESSAGE_WRAP = 400;
// The engine's text shows in full up to this many lines, then scrolls.
constexpr int DETAIL_LINES = 8;
// A dialog cannot show more of a long failure than this; the log has all.
constexpr std::size_t DIALOG_CHARACTERS = 1000;
constexpr std::size_t DIALOG_LINES = 20;

}  // namespace

void DownloaderApp::_error_dialog(const std::string& title, const std::string& message,
                                  const std::string& detail) {
  show_modal({std::string(APP_NAMESPACE) + "::error_dialog", title,
              platform::shown_text(message, DIALOG_CHARACTERS, DIALOG_LINES),
              platform::shown_text(detail, DIALOG_CHARACTERS, DIALOG_LINES)});
}

void DownloaderApp::_show_error_dialog(const std::string& title, const std::string& message,
                                       const std::string& detail) {
  interp_.assert_ui_thread();
  if (interp_.call({"winfo", "exists", DIALOG}).text() == "1") {
    interp_.call({"destroy", DIALOG});
  }
  interp_.call({"toplevel", DIALOG, "-background", BG, "-class", "Dialog"});
  const tk::Widget dialog(interp_, DIALOG);
  interp_.call({"wm", "withdraw", DIALOG});
  interp_.call({"wm", "title", DIALOG, title});
  interp_.call({"wm", "transient", DIALOG, root.path()});
  interp_.call({"wm", "resizable", DIALOG, 0, 0});
  const Obj close = Obj::list({"destroy", DIALOG});
  interp_.call({"wm", "protocol", DIALOG, "WM_DELETE_WINDOW", close});

  const int pad = layout_.px(18);
  const tk::Widget text =
      dialog.child("label", "message",
                   {"-text", message, "-foreground", TEXT, "-background", BG, "-justify", "left",
                    "-anchor", "w", "-font", _font(10), "-wraplength", layout_.px(MESSAGE_WRAP)});
  text.pack({"-fill", "x", "-padx", pad, "-pady", Obj::list({pad, layout_.px(10)})});

  if (!detail.empty()) {
    // Read-only, yet the text can be selected with the mouse or the keys
    // and copied; it takes the focus in its turn for that.
    const tk::Widget box = dialog.child(
        "text", "detail",
        {"-foreground", LOG_TEXT, "-background", DARK_BOX, "-relief", "flat", "-wrap", "word"});
    box.configure({"-font", fonts_.mono_font(layout_, 9), "-padx", layout_.px(8), "-pady",
                   layout_.px(6), "-highlightthickness", layout_.px(1)});
    box.configure({"-highlightbackground", ENTRY_BORDER, "-highlightcolor", ACCENT, "-insertwidth",
                   0, "-takefocus", 1, "-cursor", "xterm"});
    box.configure({"-selectbackground", ACCENT, "-selectforeground", "white",
                   "-inactiveselectbackground", BUTTON_ACTIVE});
    box.call({"insert", "end", detail});
    box.configure({"-state", "disabled"});
    box.pack({"-fill", "x", "-padx", pad});
    // As wide as the plain words, and as tall as the text needs, up to a
    // limit. The dialog is not laid out yet, so the lines that wrapping
    // makes are counted from the characters that one holds, with a line to
    // spare for the words that wrap early.
    const int digit = std::stoi(interp_.call({"font", "measure", box.cget("-font"), "0"}).text());
    const int columns = std::max(1, layout_.px(MESSAGE_WRAP) / std::max(1, digit));
    box.configure({"-width", columns});
    int lines = 1;
    int column = 0;
    for (const char byte : detail) {
      if (byte == '\n') {
        ++lines;
        column = 0;
      } else if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 && ++column > columns) {
        ++lines;  // a character of UTF-8 begins in no continuation byte
        column = 1;
      }
    }
    box.configure({"-height", std::clamp(lines + 1, 1, DETAIL_LINES)});
    interp_.call(
        {"bind", box.path(), "<Control-Key-a>", "%W tag add sel 1.0 {end - 1 char}; break"});
  }

  const tk::Widget row = dialog.child("frame", "buttons", {"-background", BG});
  row.pack({"-fill", "x", "-padx", pad, "-pady", Obj::list({layout_.px(14), pad})});
  const tk::Widget ok = row.child(
      "button", "ok", {"-text", "OK", "-command", close, "-default", "active", "-cursor", "hand2"});
  ok.configure({"-font", _font(10, Weight::bold), "-foreground", "white", "-background", ACCENT,
                "-activeforeground", "white", "-activebackground", ACCENT_ACTIVE});
  ok.configure(
      {"-relief", "flat", "-borderwidth", 0, "-padx", layout_.px(22), "-pady", layout_.px(6)});
  // The ring of the focused button, as on the window's buttons.
  ok.configure({"-highlightthickness", layout_.px(FOCUS_RING), "-highlightbackground", BG,
                "-highlightcolor", TEXT});
  ok.pack({"-side", "right"});
  // Enter on the button presses it, as on every button; Enter in the text
  // answers the dialog too, and Escape closes it from anywhere in it.
  interp_.call({"bind", DIALOG, "<Key-Escape>", Obj::list({ok.path(), "invoke"})});
  if (!detail.empty()) {
    interp_.call(
        {"bind", std::string(DIALOG) + ".detail", "<Key-Return>", ok.path() + " invoke; break"});
  }

  // Centred over the main window, once its size is known.
  interp_.call({"update", "idletasks"});
  auto number = [this](const char* query, const char* window) {
    return std::stoi(interp_.call({"winfo", query, window}).text());
  };
  const int x = number("rootx", ".") + (number("width", ".") - number("reqwidth", DIALOG)) / 2;
  const int y = number("rooty", ".") + (number("height", ".") - number("reqheight", DIALOG)) / 3;
  interp_.call({"wm", "geometry", DIALOG,
                "+" + std::to_string(std::max(0, x)) + "+" + std::to_string(std::max(0, y))});
  interp_.call({"wm", "deiconify", DIALOG});
  hold_until_closed(dialog, ok);
}
