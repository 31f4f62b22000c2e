// The program's name and the colours of its dark theme.
#pragma once

namespace ui {

inline constexpr const char* APP_NAME = "Lumarik";

inline constexpr const char* BG = "#121212";
inline constexpr const char* PANEL = "#1c1c1c";
inline constexpr const char* ACCENT = "#e50914";
inline constexpr const char* TEXT = "#e8e8e8";
inline constexpr const char* SUBTEXT = "#9a9a9a";
inline constexpr const char* FIELD_BG = "#242424";

// Boundaries stand out at least 3:1 from both sides: a field's border from
// the panel and from the field, a panel's border and the progress bar's
// trough rim from the window.
inline constexpr const char* ENTRY_BORDER = "#767676";
inline constexpr const char* PANEL_BORDER = "#6b6b6b";
inline constexpr const char* BUTTON_FACE = "#2a2a2a";
inline constexpr const char* BUTTON_ACTIVE = "#3a3a3a";
inline constexpr const char* DARK_BOX = "#0d0d0d";  // thumbnail box and log background
inline constexpr const char* ACCENT_ACTIVE = "#b8070f";
inline constexpr const char* LOG_TEXT = "#c8c8c8";
// A disabled button loses its face to the colour behind it and its cursor,
// and its text dims: it reads as not there to press, yet stays readable.
inline constexpr const char* DISABLED_TEXT = "#6e6e6e";
// The width of a button's focus ring at a scale of 1.
inline constexpr int FOCUS_RING = 2;

}  // namespace ui
