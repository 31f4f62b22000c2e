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
