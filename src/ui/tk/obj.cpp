/*
 * Keeps a Tcl value alive through its reference count and converts text on the way in and out.
 * Each constructor but the move takes one reference, which the destructor gives back, so copies
 * share one value. A moved-from Obj holds null: it may be destroyed or assigned to, but not read.
 */
#include "ui/tk/obj.h"

#include <utility>

namespace tk {
namespace {

// Text crosses into Tcl and back through Tcl's own "utf-8" encoding: Tcl
// 8.6 keeps a character beyond the BMP as two surrogates of three bytes each
// and a NUL as the two bytes C0 80, neither of which is UTF-8.
Tcl_Encoding utf8() {
  static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

// ASCII without NUL is the same in both forms.
bool is_plain_ascii(std::string_view bytes) {
  for (char c : bytes) {
    // The cast matters where char is signed: byte C3 is -61 there and would pass as less than
    // 0x80.
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

Tcl_Obj* from_utf8(std::string_view text) {
  if (is_plain_ascii(text)) {
    return Tcl_NewStringObj(text.data(), static_cast<Tcl_Size>(text.size()));
  }
  Tcl_DString converted;
  Tcl_ExternalToUtfDString(utf8(), text.data(), static_cast<int>(text.size()), &converted);
  Tcl_Obj* value = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
  Tcl_DStringFree(&converted);
  return value;
}

}  // namespace

Obj::Obj(Tcl_Obj* fresh) : value_(fresh) {
  // A new Tcl value starts with a count of 0, so this makes the Obj its only owner; for a borrowed
  // one it adds a reference beside the existing ones.
  Tcl_IncrRefCount(value_);
}

Obj::Obj() : Obj(Tcl_NewObj()) {}
Obj::Obj(const char* text) : Obj(std::string_view(text)) {}
Obj::Obj(std::string_view text) : Obj(from_utf8(text)) {}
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
    // The temporary Obj dies at the end of this statement; the list has taken its own reference by
    // then.
    Tcl_ListObjAppendElement(nullptr, result.value_, Obj(item).value_);
  }
  return result;
}

Obj::Obj(const Obj& other) : Obj(other.value_) {}
Obj::Obj(Obj&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
Obj& Obj::operator=(Obj other) noexcept {
  // `other` is already a separate Obj, so self-assignment works, and the old value is released
  // when `other` is destroyed.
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
  const std::string_view internal(bytes, static_cast<std::size_t>(length));
  if (is_plain_ascii(internal)) {
    return std::string(internal);
  }
  Tcl_DString converted;
  Tcl_UtfToExternalDString(utf8(), bytes, static_cast<int>(length), &converted);
  std::string text(Tcl_DStringValue(&converted),
                   static_cast<std::size_t>(Tcl_DStringLength(&converted)));
  Tcl_DStringFree(&converted);
  return text;
}

std::vector<std::string> Obj::elements() const {
  Tcl_Size count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(nullptr, value_, &count, &items) != TCL_OK) {
    throw TclError("not a list: " + text());
  }
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(count));
  // The items belong to the list, so their text is copied out. The value `a {b c}` gives "a" and
  // "b c", and an empty one gives no elements.
  for (Tcl_Size i = 0; i < count; ++i) {
    result.push_back(Obj::borrow(items[i]).text());
  }
  return result;
}

}  // namespace tk
