// Small text helpers.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` without the white space at both ends: ASCII white space and the
// Unicode space characters (no-break space, the typographic spaces, line and
// paragraph separators, the ideographic space and the like), in UTF-8.
std::string trim_space(std::string_view text);

}  // namespace platform
