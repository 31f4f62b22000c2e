// Names of the programs and libraries that Lumarik depends on, as the user
// reads them in messages, with the command that installs each.
#pragma once

#include "engine/engine.h"

namespace app {

#ifdef _WIN32
inline constexpr const char* ENGINE_PROGRAM = "yt-dlp.exe";
inline constexpr const char* ENGINE_INSTALL = "winget install yt-dlp.yt-dlp";
inline constexpr const char* ENGINE_UPDATE = "winget upgrade yt-dlp.yt-dlp";
// The picture codecs are linked into lumarik.exe: a program that cannot use
// them is a damaged copy.
inline constexpr const char* IMAGE_LIBRARY_INSTALL = "download Lumarik again";
inline constexpr const char* FFMPEG_FILE = "ffmpeg.exe";
#else
inline constexpr const char* ENGINE_PROGRAM = "yt-dlp";
// Debian's own yt-dlp is too old for the large video sites, which change all
// the time; pipx installs the current one for the user, into ~/.local/bin,
// which ensurepath (or the next login) puts on PATH. "[default]" brings the
// scripts with which a JavaScript runtime solves YouTube's challenges.
inline constexpr const char* ENGINE_INSTALL =
    "sudo apt install pipx && pipx install \"yt-dlp[default]\" && pipx ensurepath";
inline constexpr const char* ENGINE_UPDATE = "pipx upgrade yt-dlp";
inline constexpr const char* IMAGE_LIBRARY_INSTALL =
    "sudo apt install libjpeg62-turbo libpng16-16 libwebp7 libgif7";
inline constexpr const char* FFMPEG_FILE = "ffmpeg";
#endif
inline constexpr const char* ENGINE_NAME = engine::NAME;
// A JavaScript runtime for the engine, which YouTube needs.
#ifdef _WIN32
inline constexpr const char* JS_RUNTIME_INSTALL =
    "winget install DenoLand.Deno, or Node.js 22 or later";
#else
inline constexpr const char* JS_RUNTIME_INSTALL =
    "install deno 2.3 or later from deno.com, or Node.js 22 or later";
#endif
inline constexpr const char* IMAGE_LIBRARY_NAME = "image codecs";
inline constexpr const char* ICON_FILE = "icon.ico";

}  // namespace app
