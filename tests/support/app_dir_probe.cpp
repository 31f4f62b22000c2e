// Prints where the program finds its folder and its bundled ffmpeg, one per line.
#include <cstdio>

#include "app/program_folder.h"

int main() {
  std::printf("%s\n", app::get_app_dir().c_str());
  std::optional<std::filesystem::path> ffmpeg = app::get_ffmpeg_location();
  std::printf("%s\n", ffmpeg ? ffmpeg->c_str() : "(absent)");
  return 0;
}
