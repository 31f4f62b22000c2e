// A folder of the program's own inside a folder of the user's, where a run
// makes its files before they are whole. Its name marks it as partial, and a
// lock held for as long as its owner lives tells a folder in use from one
// that a killed program left behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include "platform/windows_handle.h"
#endif

namespace platform {

// A lock on one file, held while the owner lives and let go by the system
// when the process ends, however it ends.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of the existing `file`; gives no lock when another
  // process holds it, or the file is missing or cannot be opened.
  static FileLock take(const std::filesystem::path& file);

  explicit operator bool() const;
  void release();

 private:
  friend class WorkFolder;
#ifdef _WIN32
  explicit FileLock(Handle handle) : handle_(std::move(handle)) {}
  Handle handle_;
#else
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
#endif
};

class WorkFolder {
 public:
  // Makes a fresh folder in `parent` and takes its lock. Throws
  // std::system_error when it cannot.
  explicit WorkFolder(const std::filesystem::path& parent);
  // Removes the folder with everything left in it.
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  // Makes the folder `name` in `parent` with its lock file, locked, so that
  // no other run ever finds it unlocked on the way. Each platform's own.
  static FileLock make_locked(const std::filesystem::path& parent, const std::string& name,
                              std::error_code& error);
  // Notes `folder` as in use where a guardian can read it; gives the number
  // to take the note back with, or -1 where there is no note. Each
  // platform's own.
  static int note_in_use(const std::filesystem::path& folder);
  static void forget_in_use(int note);

  std::filesystem::path path_;
  FileLock lock_;
  int note_ = -1;  // its note for the guardian
};

// Whether a name in a folder is that of a work folder.
bool is_work_folder_name(std::string_view name);
// The name of the lock file in a work folder.
inline constexpr const char* WORK_FOLDER_LOCK = ".lock";

// Removes the work folders of this process that are still in use, with what
// they hold. For the end of the program, once the engine's processes are
// ended: the files of an abandoned run are partial.
void remove_work_folders_in_use();

// Removes the work folder `folder` with what it holds when its owner is
// gone; a folder in use, a link or anything else of that name stays.
void remove_abandoned_work_folder(const std::filesystem::path& folder);

#ifndef _WIN32
// A program that is killed cannot remove its own work folders; its
// guardian can. The work folders in use are noted in memory shared with
// the guardian, made by this call before the guardian splits off.
void share_work_folders_with_guardian();
// For the guardian, once the program and its tree have ended: removes the
// work folders noted in the shared memory whose locks are free.
void remove_work_folders_left_in_share();
#endif

// Removes every work folder in `parent` whose owner is gone, with what it
// holds: the partial files of a program that was killed. Those in use by a
// running program stay. Nothing else is touched.
void sweep_work_folders(const std::filesystem::path& parent);

}  // namespace platform
