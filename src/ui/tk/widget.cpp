/*
 * Turns C++ calls into toolkit commands, built as vectors of separate words and run through the
 * interpreter that each Widget or Var points to. Creation runs the command first and only then
 * returns a handle, which holds just a path or a variable name. A default-made handle has a null
 * interpreter, so it must be assigned a real one before it is used.
 */
#include "ui/tk/widget.h"

#include <vector>

namespace tk {

Widget Widget::child(const char* kind, const std::string& name,
                     std::initializer_list<Obj> options) const {
  // The explicit vector picks the other overload; passing the list itself would call this one
  // again without end.
  return child(kind, name, std::vector<Obj>(options));
}

Widget Widget::child(const char* kind, const std::string& name,
                     const std::vector<Obj>& options) const {
  // The root's path is already a dot, so it is dropped: "row" under "." gives ".row", and under
  // ".outer" gives ".outer.row".
  std::string path = (path_ == "." ? "" : path_) + "." + name;
  std::vector<Obj> words{Obj(kind), Obj(path)};
  words.insert(words.end(), options.begin(), options.end());
  interp_->call(words);
  return Widget(*interp_, path);
}

Obj Widget::call(std::initializer_list<Obj> words) const {
  std::vector<Obj> all{Obj(path_)};
  all.insert(all.end(), words.begin(), words.end());
  return interp_->call(all);
}

void Widget::configure(std::initializer_list<Obj> options) const {
  std::vector<Obj> all{Obj(path_), Obj("configure")};
  all.insert(all.end(), options.begin(), options.end());
  interp_->call(all);
}

std::string Widget::cget(const char* option) const {
  return call({"cget", option}).text();
}

void Widget::pack(std::initializer_list<Obj> options) const {
  std::vector<Obj> all{Obj("pack"), Obj(path_)};
  all.insert(all.end(), options.begin(), options.end());
  interp_->call(all);
}

// Writes the initial value at once, replacing what a variable of that name held.
Var::Var(Interp& interp, std::string name, const Obj& initial)
    : interp_(&interp), name_(std::move(name)) {
  set(initial);
}

std::string Var::text() const {
  return interp_->get_var(name_).text();
}

bool Var::truth() const {
  Obj value = interp_->get_var(name_);
  int truth = 0;
  // With no interpreter given, Tcl leaves no message of its own, so the exception carries the
  // offending text. Tcl's boolean words, such as "yes" and "off", are accepted as well as numbers.
  if (Tcl_GetBooleanFromObj(nullptr, value.get(), &truth) != TCL_OK) {
    throw TclError("not a boolean: " + value.text());
  }
  return truth != 0;
}

void Var::set(const Obj& value) const {
  interp_->set_var(name_, value);
}

}  // namespace tk
