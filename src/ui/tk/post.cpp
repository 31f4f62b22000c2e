#include "ui/tk/post.h"

#include <atomic>
#include <new>
#include <utility>

namespace tk {
namespace {

std::atomic<unsigned> live_generation{0};

// True while a posted call runs; only the UI thread reads or writes it.
bool running_posted_call = false;

struct PostedEvent {
  Tcl_Event header;  // first, so that Tcl can queue and free the event through it
  std::function<void()>* call;
  unsigned generation;
};

PostedEvent* as_posted(Tcl_Event* event) {
  return reinterpret_cast<PostedEvent*>(event);
}

int run_posted(Tcl_Event* event, int flags) {
  if (!(flags & TCL_TIMER_EVENTS)) {
    return 0;
  }
  PostedEvent* posted = as_posted(event);
  if (posted->generation != live_generation.load()) {
    delete posted->call;
    return 1;
  }
  // Returning 0 leaves the event queued; Tcl offers it again once the
  // running call has returned to the event loop.
  if (running_posted_call) {
    return 0;
  }
  running_posted_call = true;
  try {
    (*posted->call)();
  } catch (...) {
    // A posted call reports its own failures; nothing may unwind into Tcl.
  }
  running_posted_call = false;
  delete posted->call;
  return 1;
}

int discard_posted(Tcl_Event* event, ClientData) {
  if (event->proc != run_posted) {
    return 0;
  }
  delete as_posted(event)->call;
  return 1;
}

}  // namespace

void Poster::post(std::function<void()> call) const {
  void* memory = Tcl_Alloc(sizeof(PostedEvent));
  auto* event = new (memory) PostedEvent{};
  event->header.proc = run_posted;
  event->header.nextPtr = nullptr;
  event->call = new std::function<void()>(std::move(call));
  event->generation = generation_;
  Tcl_ThreadQueueEvent(ui_thread_, &event->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(ui_thread_);
}

unsigned begin_posting_generation() {
  return ++live_generation;
}

void end_posting_generation() {
  ++live_generation;
  Tcl_DeleteEvents(discard_posted, nullptr);
}

}  // namespace tk
