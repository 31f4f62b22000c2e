/*
 * Runs Tcl and Tk for the thread that constructs it and carries calls both ways. Outgoing words
 * reach Tcl as separate values, and a failing code comes back as a TclError. Incoming commands
 * arrive in run_command, which hands their arguments to a stored handler and turns exceptions into
 * Tcl errors. The interpreter has a single result slot that the next command overwrites, so
 * results are copied or referenced before anything else runs.
 */
#include "ui/tk/interp.h"

#ifdef _WIN32
#include <filesystem>

#include "platform/paths.h"
#include "platform/windows_text.h"
#endif

#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace tk {
namespace {

std::string result_text(Tcl_Interp* interp) {
  return Obj::borrow(Tcl_GetObjResult(interp)).text();
}

struct CommandData {
  Interp::Handler handler;
};

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* command = static_cast<CommandData*>(data);
  try {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(objc));
    // Word 0 is the command's own name, so the handler sees only the words after it: `pick a b`
    // gives it {a, b}.
    for (int i = 1; i < objc; ++i) {
      args.push_back(Obj::borrow(objv[i]).text());
    }
    Obj result = command->handler(args);
    Tcl_SetObjResult(interp, result.get());
    return TCL_OK;
  } catch (const std::exception& failure) {
    Tcl_SetObjResult(interp, Obj(failure.what()).get());
  } catch (...) {
    Tcl_SetObjResult(interp, Obj("unexpected failure in a command").get());
  }
  return TCL_ERROR;
}

void delete_command(ClientData data) {
  delete static_cast<CommandData*>(data);
}

}  // namespace

Interp::Interp(const char* argv0, const char* app_name) {
  static std::once_flag found_executable;
  std::call_once(found_executable, [argv0] { Tcl_FindExecutable(argv0); });

  interp_ = Tcl_CreateInterp();
  ui_thread_ = Tcl_GetCurrentThread();
  // Tk names the application, and its class, after argv0. No argv is set,
  // so Tk reads no options of its own from anywhere.
  Tcl_SetVar2Ex(interp_, "argv0", nullptr, Obj(app_name).get(), TCL_GLOBAL_ONLY);
#ifdef _WIN32
  // The program brings its own Tcl and Tk script libraries, in lib beside
  // it; neither an installed Tcl nor TCL_LIBRARY changes what it runs.
  const std::filesystem::path lib = platform::program_file().parent_path() / "lib";
  // Both variables have to be set before Tcl_Init and Tk_Init, which look in them for their
  // startup scripts. The name "tk" sets tk_library to the folder lib/tk8.6, with the forward
  // slashes that Tcl uses.
  for (const char* name : {"tcl", "tk"}) {
    const std::string folder =
        platform::narrow((lib / (std::string(name) + "8.6")).generic_wstring());
    Tcl_SetVar2Ex(interp_, (std::string(name) + "_library").c_str(), nullptr, Obj(folder).get(),
                  TCL_GLOBAL_ONLY);
  }
#endif
  if (Tcl_Init(interp_) != TCL_OK) {
    // The text lives in the interpreter, so it is copied before the deletion. The destructor does
    // not run when the constructor throws, so the interpreter has to be freed here.
    std::string message = "cannot start Tcl: " + result_text(interp_);
    Tcl_DeleteInterp(interp_);
    throw StartError(message);
  }
  if (Tk_Init(interp_) != TCL_OK) {
    std::string message = result_text(interp_);
    Tcl_DeleteInterp(interp_);
    throw StartError(message);
  }
  // Deleting the command also takes the application out of the display's
  // registry of send targets.
  Tcl_DeleteCommand(interp_, "send");
  poster_ = Poster(ui_thread_, begin_posting_generation());
}

Interp::~Interp() {
  end_posting_generation();
  // Null when the window has already been destroyed, as it is after run_until_closed returns.
  if (Tk_Window main = Tk_MainWindow(interp_)) {
    Tk_DestroyWindow(main);
  }
  Tcl_DeleteInterp(interp_);
}

Obj Interp::call(std::initializer_list<Obj> words) {
  return call(std::vector<Obj>(words));
}

Obj Interp::call(const std::vector<Obj>& words) {
  assert_ui_thread();
  std::vector<Tcl_Obj*> raw;
  raw.reserve(words.size());
  for (const Obj& word : words) {
    raw.push_back(word.get());
  }
  int code = Tcl_EvalObjv(interp_, static_cast<int>(raw.size()), raw.data(), TCL_EVAL_GLOBAL);
  // The reference is taken before the reset, which drops the interpreter's own and could otherwise
  // free the value.
  Obj result = Obj::borrow(Tcl_GetObjResult(interp_));
  Tcl_ResetResult(interp_);
  if (code != TCL_OK) {
    throw TclError(result.text());
  }
  return result;
}

void Interp::add_command(const std::string& name, std::function<void()> action) {
  add_handler(name, [action = std::move(action)](const std::vector<std::string>&) {
    action();
    return Obj();
  });
}

void Interp::add_handler(const std::string& name, Handler handler) {
  assert_ui_thread();
  // Tcl owns the CommandData from here and frees it through delete_command when the command is
  // deleted or its name is registered again.
  Tcl_CreateObjCommand(interp_, name.c_str(), run_command, new CommandData{std::move(handler)},
                       delete_command);
}

void Interp::add_namespace(const std::string& name) {
  assert_ui_thread();
  if (!Tcl_FindNamespace(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY) &&
      !Tcl_CreateNamespace(interp_, name.c_str(), nullptr, nullptr)) {
    throw TclError(result_text(interp_));
  }
}

Obj Interp::get_var(const std::string& name) {
  assert_ui_thread();
  Tcl_Obj* value =
      Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (!value) {
    std::string message = result_text(interp_);
    Tcl_ResetResult(interp_);
    throw TclError(message);
  }
  return Obj::borrow(value);
}

void Interp::set_var(const std::string& name, const Obj& value) {
  assert_ui_thread();
  if (!Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, value.get(),
                     TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
    std::string message = result_text(interp_);
    Tcl_ResetResult(interp_);
    throw TclError(message);
  }
}

void Interp::assert_ui_thread() const {
  if (!on_ui_thread()) {
    std::fputs("lumarik: the toolkit was called off the UI thread\n", stderr);
    std::abort();
  }
}

void Interp::run_until_closed() {
  assert_ui_thread();
  Tk_MainLoop();
}

void Interp::do_one_event(bool wait) {
  assert_ui_thread();
  // One call handles a single event, or the idle callbacks when no event is ready. With
  // TCL_DONT_WAIT it returns at once if there is nothing to do.
  Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : TCL_ALL_EVENTS | TCL_DONT_WAIT);
}

bool Interp::main_window_exists() const {
  // Tk counts main windows per thread, so the answer holds only on the UI thread.
  return Tk_GetNumMainWindows() > 0;
}

}  // namespace tk
