// The engine's command line for a request.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {

enum class Pass { information, download };

// The argument vector for one request: the program, the options of the
// settings, then "--" and the addresses, so that an address beginning with
// "-" is never read as an option.
std::vector<std::string> build_arguments(const std::filesystem::path& program,
                                         const Settings& settings, Pass pass,
                                         const std::vector<std::string>& addresses);

// The -o value: the folder, with every "%" doubled so that the engine takes
// it literally, joined to the name template by the platform's path rules.
std::string output_template_argument(const OutputTemplate& output);

}  // namespace engine
