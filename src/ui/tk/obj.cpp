#include "ui/tk/obj.h"

#include <utility>

namespace tk {

Obj::Obj(Tcl_Obj* fresh) : value_(fresh) {
  Tcl_IncrRefCount(value_);
}

Obj::Obj() : Obj(Tcl_NewObj()) {}
Obj::Obj(const char* text) : Obj(std::string_view(text)) {}
Obj::Obj(std::string_view text)
    : Obj(Tcl_NewStringObj(text.data(), static_cast<Tcl_Size>(text.size()))) {}
Obj::Obj(const std::string& text) : Obj(std::string_view(text)) {}
Obj::Obj(int number) : Obj(Tcl_NewIntObj(number)) {}
Obj::Obj(double number) : Obj(Tcl_NewDoubleObj(number)) {}

Obj Obj::borrow(Tcl_Obj* value) {
  return Obj(value);
}

Obj Obj::list(std::initializer_list<Obj> items) {
  Obj result(Tcl_NewListObj(0, nullptr));
  for (const Obj& item : items) {
    Tcl_ListObjAppendElement(nullptr, result.value_, item.value_);
  }
  return result;
}

Obj Obj::list(const std::vector<std::string>& items) {
  Obj result(Tcl_NewListObj(0, nullptr));
  for (const std::string& item : items) {
    Tcl_ListObjAppendElement(nullptr, result.value_, Obj(item).value_);
  }
  return result;
}

Obj::Obj(const Obj& other) : Obj(other.value_) {}
Obj::Obj(Obj&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
Obj& Obj::operator=(Obj other) noexcept {
  std::swap(value_, other.value_);
  return *this;
}
Obj::~Obj() {
  if (value_) {
    Tcl_DecrRefCount(value_);
  }
}

std::string Obj::text() const {
  Tcl_Size length = 0;
  const char* bytes = Tcl_GetStringFromObj(value_, &length);
  return std::string(bytes, static_cast<std::size_t>(length));
}

std::vector<std::string> Obj::elements() const {
  Tcl_Size count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(nullptr, value_, &count, &items) != TCL_OK) {
    throw TclError("not a list: " + text());
  }
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(count));
  for (Tcl_Size i = 0; i < count; ++i) {
    result.push_back(Obj::borrow(items[i]).text());
  }
  return result;
}

}  // namespace tk
