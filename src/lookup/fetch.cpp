// Fetch: looks the address up in the background and shows what it leads to.
#include <thread>

#include "engine/engine.h"
#include "lookup/lookup.h"
#include "platform/http.h"
#include "platform/image.h"
#include "platform/text.h"
#include "ui/downloader_app.h"

void DownloaderApp::start_fetch() {
  interp_.assert_ui_thread();
  const std::optional<std::string> address = _checked_address();
  if (!address) {
    return;
  }
  fetch_btn.configure({"-state", "disabled", "-text", "Fetching..."});
  title_label.configure({"-text", "Fetching video info..."});
  std::thread([this, address = *address] { run_fetch(address); }).detach();
}

void DownloaderApp::run_fetch(const std::string& address) {
  const tk::Poster poster = interp_.poster();
  try {
    engine::Engine engine(*startup_.engine, lookup::lookup_settings());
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
    // Only the bytes cross to the UI thread; a failed fetch just means no picture.
    std::optional<std::vector<unsigned char>> thumbnail;
    if (record.thumbnail && !record.thumbnail->empty() && startup_.image_support) {
      thumbnail = platform::http_get(*record.thumbnail);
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
                                 const std::optional<std::vector<unsigned char>>& thumbnail) {
  interp_.assert_ui_thread();
  fetch_btn.configure({"-state", "normal", "-text", "Fetch"});
  title_label.configure({"-text", lookup::preview_text(title, uploader, duration)});
  if (thumbnail && !thumbnail->empty() && startup_.image_support) {
    // A picture that cannot be shown leaves the previous one, and says nothing.
    try {
      // The picture is fitted to the box at the window's scale.
      const int box_width = layout_.px(lookup::THUMB_WIDTH);
      const int box_height = layout_.px(lookup::THUMB_HEIGHT);
      std::optional<platform::Rgba> picture =
          platform::decode_fitted(*thumbnail, box_width, box_height);
      if (picture) {
        tk::Photo photo =
            tk::Photo::from_rgba(interp_, picture->width, picture->height, picture->pixels);
        thumb_label.configure({"-image", photo.name(), "-width", box_width, "-height", box_height});
        // The label shows the new image before the old one is released.
        thumb_photo = std::move(photo);
      }
    } catch (...) {
    }
  }
  log("Fetched: " + title);
}

void DownloaderApp::fetch_failed(const std::string& message) {
  interp_.assert_ui_thread();
  fetch_btn.configure({"-state", "normal", "-text", "Fetch"});
  title_label.configure({"-text", "Could not fetch video info."});
  log("Fetch failed: " + message);
}
