// The window for screen readers: the names of the widgets that do not say
// them themselves. Everything else (roles, states, texts, values, what
// changes) the access layer reads from the widgets.
#include "ui/downloader_app.h"
#include "ui/theme.h"

void DownloaderApp::_serve_assistive_technology() {
  using a11y::Role;
  std::vector<a11y::Label> labels{
      {url_entry.path(), "Video URL"},
      {".outer.opt_panel.row1.video", "Format: Video (MP4)"},
      {".outer.opt_panel.row1.audio", "Format: Audio (MP3)"},
      {quality_combo.path(), "Quality"},
      {cookie_combo.path(), "Browser"},
      {".outer.save_panel.save_row.folder_entry", "Save to"},
      {thumb_label.path(), "Thumbnail", Role::image},
      {progress.path(), "Progress"},
      {progress_label.path(), "Status", Role::status_bar},
      {log_box.path(), "Activity log"},
      // The program's own error dialog (error_dialog.cpp), when it opens.
      {".error_dialog", "", Role::alert},
  };
  access_ = std::make_unique<a11y::Window>(interp_, ui::APP_NAME, std::move(labels));
}
