// Plain words for the failures that people meet most.
#pragma once

#include <string>
#include <string_view>

namespace download {

// Whose words a failure's message is in: the engine's, which may need plain
// words beside them, or the program's own, which say what to do already.
enum class Wording { engine, plain };

// What happened and what to do, in one or two sentences, for a failure's
// message text (the engine's own, or the program's); empty for a text of no
// kind known here, which then speaks for itself.
std::string advice_for(std::string_view failure);

}  // namespace download
