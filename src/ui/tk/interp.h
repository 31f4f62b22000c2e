// The Tcl interpreter with Tk, on the UI thread.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/tk/obj.h"
#include "ui/tk/post.h"

namespace tk {

// The toolkit could not start, most often because no display could be opened.
class StartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns the interpreter and its main window. The thread that constructs it is
// the UI thread: only that thread may call into it.
//
// There is deliberately no way to evaluate a script text. Every call passes
// its words as separate values, so text from outside (a title, a folder
// name) is always one word and is never parsed as Tcl.
class Interp {
 public:
  using Handler = std::function<Obj(const std::vector<std::string>& args)>;

  // Starts Tcl and Tk and removes the toolkit's send command, through which
  // any other program on the display could otherwise run Tcl in ours.
  // `app_name` names the application to the window system; its class, for
  // the window manager, is the same name with a capital.
  Interp(const char* argv0, const char* app_name);
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Runs one command; gives its result or throws TclError with the error text.
  Obj call(std::initializer_list<Obj> words);
  Obj call(const std::vector<Obj>& words);

  // Registers a Tcl command that runs a C++ callable. Exceptions never cross
  // into Tcl: they become a Tcl error carrying the exception's message.
  void add_command(const std::string& name, std::function<void()> action);
  void add_handler(const std::string& name, Handler handler);
  void add_namespace(const std::string& name);

  Obj get_var(const std::string& name);
  void set_var(const std::string& name, const Obj& value);

  // A poster for this interpreter's UI thread, for workers to keep.
  Poster poster() const { return poster_; }
  bool on_ui_thread() const { return Tcl_GetCurrentThread() == ui_thread_; }
  // Aborts when called off the UI thread: such a call is a bug that would
  // otherwise corrupt the interpreter at random.
  void assert_ui_thread() const;

  // Runs the event loop until the main window is destroyed.
  void run_until_closed();
  // Services queued and ready events; waits for one when `wait` is set.
  void do_one_event(bool wait);
  bool main_window_exists() const;

  Tcl_Interp* raw() const { return interp_; }

 private:
  Tcl_Interp* interp_ = nullptr;
  Tcl_ThreadId ui_thread_{};
  Poster poster_;
};

}  // namespace tk
