#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/dependencies.h"
#include "app/program_folder.h"
#include "ui/downloader_app.h"

void DownloaderApp::_startup_checks() {
  using namespace app;
  if (!startup_.engine_available()) {
    log(std::string("ERROR: ") + ENGINE_NAME + " is not installed. Run: " + ENGINE_INSTALL);
    set_enabled(download_btn, false);
  } else if (ffmpeg_location_in(startup_.app_dir)) {
    log("Using bundled ffmpeg.");
  }
  if (!startup_.image_support) {
    log(std::string("Note: ") + IMAGE_LIBRARY_NAME +
        " not installed \u2014 thumbnails won't show (" + IMAGE_LIBRARY_INSTALL + ").");
  }
}

void DownloaderApp::_learn_js_support() {
  interp_.assert_ui_thread();
  auto promise = std::make_shared<std::promise<engine::JsSupport>>();
  js_support_ = promise->get_future().share();
  const tk::Poster poster = interp_.poster();
  // Started a moment after the window is asked to show, once the window
  // manager has shown it, so that running the engine takes nothing from the
  // start-up.
  const std::string command = std::string(ui::APP_NAMESPACE) + "::learn_js_support";
  interp_.add_command(command, [this, promise, poster] {
    std::thread([this, promise, poster, learn = startup_.learn_js_support] {
      engine::JsSupport support;
      try {
        support = learn();
      } catch (...) {
        // Nothing learnt: the engine runs with its own defaults.
      }
      // The note is posted first, so that it comes before anything a run
      // that waited for what was learnt posts.
      if (support.engine_takes_runtimes && support.runtimes.empty()) {
        poster.post([this] {
          log(std::string("Note: no JavaScript runtime found for ") + app::ENGINE_NAME +
              " \u2014 YouTube may give few formats or none (" + app::JS_RUNTIME_INSTALL + ").");
        });
      }
      promise->set_value(std::move(support));
    }).detach();
  });
  constexpr int SHOWN_MS = 250;
  interp_.call({"after", std::to_string(SHOWN_MS), command});
}

bool DownloaderApp::_engine_is_current(const std::function<void()>& check) {
  if (!js_support_.valid()) {
    return false;
  }
  _js_runtimes(check);
  return js_support_.get().engine_takes_runtimes;
}

std::vector<engine::JsRuntime> DownloaderApp::_js_runtimes(const std::function<void()>& check) {
  if (!js_support_.valid()) {
    return {};
  }
  const std::shared_future<engine::JsSupport> support = js_support_;
  while (support.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (check) {
      check();
    }
  }
  return support.get().runtimes;
}
