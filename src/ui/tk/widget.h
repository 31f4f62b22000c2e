// Widgets and toolkit variables by name.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/tk/interp.h"
#include "ui/tk/obj.h"

namespace tk {

// A widget, known by its path name. Its methods are the widget's own
// subcommands with every word a separate value.
class Widget {
 public:
  Widget() = default;
  Widget(Interp& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

  // Creates a child widget of `kind` (such as "frame" or "ttk::combobox")
  // named `name` inside this one.
  Widget child(const char* kind, const std::string& name, std::initializer_list<Obj> options) const;
  Widget child(const char* kind, const std::string& name, const std::vector<Obj>& options) const;

  const std::string& path() const { return path_; }
  // Runs the widget command: the path followed by `words`.
  Obj call(std::initializer_list<Obj> words) const;
  void configure(std::initializer_list<Obj> options) const;
  std::string cget(const char* option) const;
  void pack(std::initializer_list<Obj> options) const;

 private:
  Interp* interp_ = nullptr;
  std::string path_;
};

// A global toolkit variable: the value that a widget's -variable or
// -textvariable binds to.
class Var {
 public:
  Var() = default;
  Var(Interp& interp, std::string name, const Obj& initial);

  const std::string& name() const { return name_; }
  std::string text() const;
  bool truth() const;
  void set(const Obj& value) const;

 private:
  Interp* interp_ = nullptr;
  std::string name_;
};

}  // namespace tk
