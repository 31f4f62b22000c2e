/*
 * Here construction and destruction register nothing; the object merely keeps its interpreter
 * reference.
 */
#include "ui/tk/selection.h"

namespace tk {

Utf8Selections::Utf8Selections(Interp& interp) : interp_(interp) {}

Utf8Selections::~Utf8Selections() = default;

}  // namespace tk
