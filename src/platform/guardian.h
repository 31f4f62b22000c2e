// No process that the program starts, nor anything those start in turn,
// outlives the program, however the program ends.
#pragma once

namespace platform {

// To be called first in main, while the process has a single thread.
//
// On Linux the process splits in two. The original process stays behind as
// the guardian and never returns from this call; the call returns in its new
// child, which runs the program. Both are subreapers: every process that the
// program's children leave behind becomes the program's child, and once the
// program has ended, whatever is left becomes the guardian's. So when the
// program ends, however it ends (its window closed, a crash, SIGTERM, SIGHUP,
// SIGINT, SIGKILL, an exit inside a library on a lost display), the guardian
// ends every process of the tree, also those that left their process group,
// and then ends as the program did: with its exit status or its signal. A
// termination signal sent to the guardian ends the program first; the tree
// then has a moment to die, and a process held beyond it (by a debugger, or
// a device that does not answer) is left to its SIGKILL; a second signal
// ends the guardian at once. A signal that the program was started with
// ignored stays ignored in both processes. Should the guardian itself be
// killed, the program is told by a parent-death signal and ends the tree
// the same way, then itself.
//
// When the process cannot split (no more processes allowed), the program
// runs unguarded and its children still die with it.
//
// On Windows there is nothing to do: every child is in a job object that
// the system closes, ending every process in it, when the program ends.
//
// The guardian also removes the work folders that a program killed in the
// middle of a run leaves (platform/work_folder.h). On Windows a killed
// program's work folders wait for the next run into the same folder, which
// sweeps them.
#ifdef _WIN32
inline void start_guardian() {}
#else
void start_guardian();

// Ends every child of this process, and every orphan that the ending hands
// to this process in turn (it is a subreaper), until none is left; reaps
// them all. For a process that is about to end.
void end_descendants();
#endif

}  // namespace platform
