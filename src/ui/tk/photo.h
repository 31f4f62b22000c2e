// A Tk photo image made from pixels in memory.
#pragma once

#include <span>
#include <string>

#include "ui/tk/interp.h"

namespace tk {

// Owns one photo image; the image is deleted with its owner, so whatever
// shows it must not outlive the owner.
class Photo {
 public:
  // Makes a photo of `width` by `height` pixels from rows of RGBA bytes.
  // Throws TclError when the toolkit cannot make it.
  static Photo from_rgba(Interp& interp, int width, int height,
                         std::span<const unsigned char> rgba);

  // Gives the photo those pixels in place of its own, at their size; what
  // shows it draws the new picture. Cheaper than a new photo, which each
  // widget showing it would take up anew. Throws TclError when the sizes do
  // not match, before anything changes, or when the toolkit fails for want
  // of memory, when the photo may be left blank.
  void put(int width, int height, std::span<const unsigned char> rgba);

  Photo(Photo&& other) noexcept;
  Photo& operator=(Photo&& other) noexcept;
  ~Photo();

  const std::string& name() const { return name_; }

 private:
  Photo(Interp& interp, std::string name) : interp_(&interp), name_(std::move(name)) {}
  void release() noexcept;

  Interp* interp_ = nullptr;
  std::string name_;
};

}  // namespace tk
