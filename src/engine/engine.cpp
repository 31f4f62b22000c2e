#include "engine/engine.h"

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/answers.h"
#include "engine/arguments.h"
#include "engine/hold.h"
#include "platform/process.h"
#include "platform/process_output.h"

namespace engine {
namespace {

// How long a progress callback call may last before the transfer is held.
// Long enough that the ordinary calls, which post and return, never stop the
// child; short enough that a pause holds at once.
constexpr std::chrono::milliseconds HOLD_GRACE{50};

platform::ChildProcess start(const std::vector<std::string>& argv,
                             const std::filesystem::path& folder) {
  try {
    return platform::ChildProcess(argv, folder);
  } catch (const platform::StartFailed& failure) {
    throw EngineError(failure.what());
  }
}

// The settings' warning callback for a running child's standard error: the
// warnings that change what the user gets reach it; a failure there ends
// the child's whole tree.
std::function<void(std::string_view)> warnings_for(const Settings& settings,
                                                   platform::ChildProcess& child) {
  if (!settings.warning) {
    return {};
  }
  return [&settings, &child](std::string_view line) {
    if (std::optional<std::string> warning = telling_warning(line)) {
      try {
        settings.warning(*warning);
      } catch (...) {
        child.end_group();
        throw;
      }
    }
  };
}

}  // namespace

Engine::Engine(std::filesystem::path program, Settings settings)
    : program_(std::move(program)), settings_(std::move(settings)) {}

void Engine::check_open() const {
  if (closed_) {
    throw EngineError(std::string("the ") + NAME + " instance is closed");
  }
}

MediaRecord Engine::extract_info(const std::string& address) {
  check_open();
  if (settings_.stop_check) {
    settings_.stop_check();
  }
  platform::ChildProcess child =
      start(build_arguments(program_, settings_, Pass::information, {address}),
            working_folder(settings_));
  RequestWatch watch(child, settings_.stop_check, settings_.pause_check);
  platform::Output output =
      platform::read_output(child, nullptr, {}, watch.check(), warnings_for(settings_, child));
  platform::ExitStatus status = child.wait();
  if (!status.succeeded()) {
    throw EngineError(error_text(without_warnings(output.error_tail), status));
  }
  if (output.overflowed) {
    throw EngineError(std::string("the media information from ") + NAME + " is too large");
  }
  return parse_record(output.collected);
}

int Engine::download(const std::vector<std::string>& addresses) {
  check_open();
  if (settings_.stop_check) {
    settings_.stop_check();
  }
  platform::ChildProcess child = start(
      build_arguments(program_, settings_, Pass::download, addresses), working_folder(settings_));
  std::exception_ptr failure;
  platform::Output output;
  std::set<int> saved;  // the entries of a list that were saved
  std::optional<int> count;
  bool found = false;  // told of what the engine found
  // The file that the download in hand is to merge its streams into, until
  // it is saved; and the engine's errors, with those of them that were
  // failed merges that the program made good.
  std::optional<SavedFile> merging;
  int errors = 0;
  std::vector<std::string> made_good;
  {
    RequestWatch watch(child, settings_.stop_check, settings_.pause_check);
    std::optional<HoldWatch> hold;
    if (settings_.progress) {
      hold.emplace(watch.hold(), HOLD_GRACE);
    }
    auto pass_on = [&](const ProgressReport& report) {
      hold->call_begins();
      try {
        settings_.progress(report);
      } catch (...) {
        // The tree ends before the hold is let go, so nothing moves on.
        child.end_group();
        hold->call_ends();
        throw;
      }
      hold->call_ends();
    };
    // The engine is held while the program works on a file that it made,
    // so that the next entry of a list waits.
    auto while_held = [&](auto work) {
      watch.hold().hold(Holder::saved_file);
      try {
        work();
      } catch (...) {
        child.end_group();
        watch.hold().release(Holder::saved_file);
        throw;
      }
      watch.hold().release(Holder::saved_file);
    };
    auto on_line = [&](std::string_view line) {
      if (std::optional<MediaRecord> record = parse_found(line)) {
        // Each entry of a list says so; the first tells of the list.
        if (!found && settings_.found) {
          found = true;
          try {
            settings_.found(*record);
          } catch (...) {
            child.end_group();
            throw;
          }
        }
        return;
      }
      if (std::optional<SavedEntry> entry = parse_saved_entry(line)) {
        if (entry->index) {
          saved.insert(*entry->index);
        }
        count = entry->count ? entry->count : count;
        return;
      }
      if (settings_.saved_file) {
        if (std::optional<SavedFile> file = parse_saved_file(line)) {
          // The program may work on the file for long (it converts it).
          merging.reset();
          while_held([&] { settings_.saved_file(*file); });
          return;
        }
      }
      if (std::optional<ProgressReport> report = parse_report(line)) {
        if (report->status == "selected") {
          merging.reset();
          if (report->streams.size() > 1) {
            merging = report->planned;
          }
        }
        if (hold) {
          pass_on(*report);
        }
      }
    };
    // The reports of the steps after a transfer come on standard error when
    // the engine is quiet (as printing fields makes it), among its warnings.
    const std::function<void(std::string_view)> warn = warnings_for(settings_, child);
    const std::function<void(std::string_view)> on_error_line = [&](std::string_view line) {
      if (std::optional<ProgressReport> report = parse_report(line); report && report->step) {
        if (hold) {
          pass_on(*report);
        }
        return;
      }
      if (line.starts_with("ERROR: ")) {
        ++errors;
        // The merge is the one step of the engine's that fails with the
        // streams left whole, as it goes on to the next entry of a list.
        if (merging && settings_.merge_failed && line.starts_with("ERROR: Postprocessing:")) {
          const SavedFile planned = *merging;
          merging.reset();
          bool made = false;
          while_held([&] { made = settings_.merge_failed(planned); });
          if (made) {
            made_good.emplace_back(line);
          }
        }
        return;
      }
      if (warn) {
        warn(line);
      }
    };
    // The line of what was found holds the page's fields, which may be long.
    platform::OutputLimits limits;
    limits.max_line = 16u << 20;
    limits.also_ends_line = PROGRESS_END;
    try {
      output = platform::read_output(child, on_line, limits, watch.check(), on_error_line);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  platform::ExitStatus status = child.wait();
  if (failure) {
    std::rethrow_exception(failure);
  }
  // A download whose only errors were merges that the program made good
  // saved everything it was to.
  const bool all_made_good = status.how == platform::ExitStatus::How::exited && errors > 0 &&
                             made_good.size() == static_cast<std::size_t>(errors);
  if (!status.succeeded() && !all_made_good) {
    // The engine goes on past an entry of a list that fails, and then says
    // only what went wrong, often without naming the entry. The list's
    // flat listing, which resolves no entry, gives the titles, and the
    // list's own where no entry was found.
    std::string unsaved = count ? unsaved_entries(saved, *count) : std::string();
    const bool whole_list = settings_.playlist == Playlist::whole_list;
    if (whole_list && addresses.size() == 1 && (!unsaved.empty() || (!found && settings_.found))) {
      std::optional<MediaRecord> listed;
      try {
        listed = extract_info(addresses[0]);
      } catch (const EngineError&) {
        // Named without titles, then.
      }
      if (listed) {
        if (count) {
          unsaved = unsaved_entries(saved, *count, listed->entry_titles);
        }
        if (!found && settings_.found) {
          settings_.found(*listed);
        }
      }
    }
    throw EngineError(unsaved + error_text(without_lines(without_warnings(without_step_reports(
                                                             output.error_tail, PROGRESS_END)),
                                                         made_good),
                                           status));
  }
  return all_made_good ? 0 : status.number;
}

void Engine::close() {
  closed_ = true;
}

}  // namespace engine
