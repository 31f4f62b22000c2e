/*
 * Owns a Tk photo image by its name: creates it, fills it with RGBA pixels and deletes it with its
 * owner. A null interp_ marks a Photo that owns nothing, as after a move. The Interp must outlive
 * a Photo that still owns an image.
 */
#include "ui/tk/photo.h"

#include <tk.h>

#include <utility>

namespace tk {

Photo Photo::from_rgba(Interp& interp, int width, int height, std::span<const unsigned char> rgba) {
  Photo photo(interp, interp.call({"image", "create", "photo"}).text());
  // If this throws, the Photo's destructor deletes the image just created.
  photo.put(width, height, rgba);
  return photo;
}

void Photo::put(int width, int height, std::span<const unsigned char> rgba) {
  // Four bytes make a pixel, so 2 by 3 needs exactly 24. The factors are widened before
  // multiplying, so a large picture does not overflow int, and a negative size is refused before
  // the cast.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    throw TclError("picture size does not match its pixels");
  }
  Tcl_Interp* raw = interp_->raw();
  Tk_PhotoHandle handle = Tk_FindPhoto(raw, name_.c_str());
  if (!handle) {
    throw TclError("photo image vanished: " + name_);
  }
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(rgba.data());
  block.width = width;
  block.height = height;
  block.pitch = width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  // A smaller picture would otherwise keep the old one's edges around it.
  if (Tk_PhotoSetSize(raw, handle, width, height) != TCL_OK ||
      Tk_PhotoPutBlock(raw, handle, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) !=
          TCL_OK) {
    throw TclError(Obj::borrow(Tcl_GetObjResult(raw)).text());
  }
}

Photo::Photo(Photo&& other) noexcept
    : interp_(std::exchange(other.interp_, nullptr)), name_(std::move(other.name_)) {}

Photo& Photo::operator=(Photo&& other) noexcept {
  if (this != &other) {
    // The old image has to go first, as its name is about to be overwritten.
    release();
    interp_ = std::exchange(other.interp_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

Photo::~Photo() {
  release();
}

void Photo::release() noexcept {
  if (!interp_) {
    return;
  }
  try {
    interp_->call({"image", "delete", name_});
  } catch (...) {
    // The image is already gone with its interpreter; nothing is left to free.
  }
  interp_ = nullptr;
}

}  // namespace tk
