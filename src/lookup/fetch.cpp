// Fetch: looks the address up in the background and shows what it leads to.
#include <thread>

#include "download/download.h"
#include "engine/engine.h"
#include "lookup/lookup.h"
#include "platform/http.h"
#include "platform/image.h"
#include "platform/text.h"
#include "ui/downloader_app.h"

void DownloaderApp::start_fetch() {
  interp_.assert_ui_thread();
  if (fetch_running_) {
    return;
  }
  const std::optional<std::string> address = _checked_address();
  if (!address) {
    return;
  }
  fetch_running_ = true;
  set_enabled(fetch_btn, false, {"-text", ui::FETCHING_TEXT});
  _keep_focus_live();
  title_label.configure({"-text", "Fetching video info..."});
  // The thumbnail is fitted, by the worker, to the box at the window's scale.
  const int box_width = layout_.px(lookup::THUMB_WIDTH);
  const int box_height = layout_.px(lookup::THUMB_HEIGHT);
  // The login as the download would use it, read here, on the UI thread.
  std::optional<std::string> browser;
  if (use_cookies.truth()) {
    browser = std::string(download::text_of(download::read_browser(cookie_browser.text())));
  }
  std::thread([this, address = *address, browser = std::move(browser), box_width, box_height] {
    run_fetch(address, browser, box_width, box_height);
  }).detach();
}

void DownloaderApp::run_fetch(const std::string& address, const std::optional<std::string>& browser,
                              int box_width, int box_height) {
  const tk::Poster poster = interp_.poster();
  try {
    engine::Settings settings = lookup::lookup_settings(browser);
    settings.js_runtimes = _js_runtimes({});
    engine::Engine engine(*startup_.engine, std::move(settings));
    engine::MediaRecord record;
    try {
      record = engine.extract_info(address);
    } catch (...) {
      engine.close();
      throw;
    }
    engine.close();

    std::string title = record.title.value_or("Unknown title");
    std::string uploader = record.uploader.value_or("");
    std::optional<double> duration = record.duration;
    // The picture is fetched, decoded and fitted here, so the UI thread only
    // makes the photo of ready pixels. A failed fetch or a picture that
    // cannot be decoded just means no picture, and so does one that takes
    // longer than the client's limit on the whole transfer: the lookup
    // always comes back.
    std::optional<platform::Rgba> thumbnail;
    if (record.thumbnail && !record.thumbnail->empty() && startup_.image_support) {
      const std::optional<std::vector<unsigned char>> bytes = platform::http_get(*record.thumbnail);
      if (bytes && !bytes->empty()) {
        try {
          thumbnail = platform::decode_fitted(*bytes, box_width, box_height);
        } catch (...) {
        }
      }
    }
    poster.post(
        [this, title = std::move(title), uploader = std::move(uploader), duration,
         thumbnail = std::move(thumbnail)] { show_preview(title, uploader, duration, thumbnail); });
  } catch (const std::exception& failure) {
    poster.post([this, message = std::string(failure.what())] { fetch_failed(message); });
  } catch (...) {
    poster.post([this] { fetch_failed("The lookup failed for an unknown reason."); });
  }
}

void DownloaderApp::show_preview(const std::string& title, const std::string& uploader,
                                 std::optional<double> duration,
                                 const std::optional<platform::Rgba>& thumbnail) {
  interp_.assert_ui_thread();
  set_enabled(fetch_btn, true, {"-text", ui::FETCH_TEXT});
  fetch_running_ = false;
  // A few lines each, so that a hostile page can neither stall the layout
  // nor push the rest of the window away.
  constexpr std::size_t PREVIEW_CHARACTERS = 300;
  constexpr std::size_t PREVIEW_LINES = 5;
  set_preview_text(platform::shown_text(title, PREVIEW_CHARACTERS, PREVIEW_LINES),
                   platform::shown_text(uploader, PREVIEW_CHARACTERS, PREVIEW_LINES), duration);
  if (thumbnail && startup_.image_support) {
    // The photo on show takes the new pixels, which takes a fifth less
    // time than a new photo that the label would set up anew. A picture
    // that cannot be shown says nothing.
    try {
      if (thumb_photo) {
        thumb_photo->put(thumbnail->width, thumbnail->height, thumbnail->pixels);
      } else {
        thumb_photo =
            tk::Photo::from_rgba(interp_, thumbnail->width, thumbnail->height, thumbnail->pixels);
        thumb_label.configure({"-image", thumb_photo->name()});
      }
      access_->describe(thumb_label.path(), title);
      // In pixels once the label shows a picture; set again only when the
      // scale has changed, since each setting lays the label out again.
      const std::string width = std::to_string(layout_.px(lookup::THUMB_WIDTH));
      const std::string height = std::to_string(layout_.px(lookup::THUMB_HEIGHT));
      if (thumb_label.cget("-width") != width || thumb_label.cget("-height") != height) {
        thumb_label.configure({"-width", width, "-height", height});
      }
    } catch (...) {
    }
  }
  log("Fetched: " + title);
}

void DownloaderApp::fetch_failed(const std::string& message) {
  interp_.assert_ui_thread();
  set_enabled(fetch_btn, true, {"-text", ui::FETCH_TEXT});
  fetch_running_ = false;
  title_label.configure({"-text", "Could not fetch video info."});
  log("Fetch failed: " + message);
}
