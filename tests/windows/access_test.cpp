// The controls that Tk draws itself, read and worked through MSAA as a
// screen reader on Windows does: the object that each control's window
// gives, with its role, name, state and value.
#include <windows.h>
// (after windows.h)
#include <gtest/gtest.h>
#include <oleacc.h>

#include <string>

#include "platform/windows_text.h"
#include "support/gui_harness.h"
#include "ui/downloader_app.h"

namespace {

// COM for the test's thread, which is also the window's.
class Com {
 public:
  // The apartment belongs to the thread that makes this object, so build and destroy it on the
  // test's own thread.
  Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Com() { CoUninitialize(); }
};

// Tk gives the id as hexadecimal text, such as "0x50a2c", and base 16 accepts the "0x" prefix.
// Going through uintptr_t gives the number a pointer's width before it becomes a handle.
HWND window_of(tk::Interp& interp, const std::string& path) {
  const std::string id = interp.call({"winfo", "id", path}).text();
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(id, nullptr, 16)));
}

// MSAA calls take a child id beside the object; CHILDID_SELF asks about the object itself and not
// one of its parts.
VARIANT self() {
  VARIANT child;
  child.vt = VT_I4;
  child.lVal = CHILDID_SELF;
  return child;
}

// Takes ownership of `text` and frees it, so the caller must not use it afterwards. Null gives an
// empty string, and SysFreeString accepts null.
std::string text_of(BSTR text) {
  std::string result = text ? platform::narrow(text) : "";
  SysFreeString(text);
  return result;
}

// Anything but S_OK, including S_FALSE for an object without a name, reads as an empty string.
std::string name_of(IAccessible* object) {
  BSTR name = nullptr;
  return object->get_accName(self(), &name) == S_OK ? text_of(name) : "";
}

std::string value_of(IAccessible* object) {
  BSTR value = nullptr;
  return object->get_accValue(self(), &value) == S_OK ? text_of(value) : "";
}

// A role may also come as a string in the VARIANT; that, like a failed call, gives -1, which
// matches no role constant.
LONG role_of(IAccessible* object) {
  VARIANT role;
  VariantInit(&role);
  return object->get_accRole(self(), &role) == S_OK && role.vt == VT_I4 ? role.lVal : -1;
}

// A failed call reads as 0, a state with no bits set.
LONG state_of(IAccessible* object) {
  VARIANT state;
  VariantInit(&state);
  return object->get_accState(self(), &state) == S_OK && state.vt == VT_I4 ? state.lVal : 0;
}

// An owned reference to the object of a control's window.
struct Object {
  // Released by the destructor, so an Object is passed by reference: a copy would release the same
  // pointer twice.
  IAccessible* raw = nullptr;
  ~Object() {
    if (raw) {
      raw->Release();
    }
  }
};

// The object that the window of `path` gives once it is served, which is
// after the window first shows.
void object_of(test_support::GuiHarness& gui, const std::string& path, const std::string& name,
               Object& object) {
  const HWND window = window_of(gui.interp(), path);
  // ASSERT_TRUE needs a function that returns void, hence the out parameter, and it leaves only
  // this function, so callers check `raw` themselves. S_OK alone does not end the wait, because
  // Windows supplies a standard object for a window that serves none; the expected name tells them
  // apart.
  ASSERT_TRUE(gui.pump_until([&] {
    // Each try overwrites the pointer, so the object of the try before is released first.
    if (object.raw) {
      object.raw->Release();
      object.raw = nullptr;
    }
    return AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                      reinterpret_cast<void**>(&object.raw)) == S_OK &&
           object.raw && name_of(object.raw) == name;
  })) << path
      << " never said " << name;
}

class WindowsAccess : public ::testing::Test {
 protected:
  // Declared before the harness so that it is destroyed after it: COM outlasts the window and its
  // objects.
  Com com_;
  test_support::GuiHarness gui_;
};

TEST_F(WindowsAccess, TheToolkitsOwnControlsSayTheirRoleNameAndState) {
  DownloaderApp& app = gui_.app();
  // `has` lists state bits that must all be set, `lacks` bits that must all be clear; 0 in either
  // asks for nothing.
  struct Case {
    std::string path;
    std::string name;
    LONG role;
    LONG has;
    LONG lacks;
  };
  const Case cases[] = {
      {app.url_entry.path(), "Video URL", ROLE_SYSTEM_TEXT, STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_READONLY},
      {".outer.opt_panel.row1.video", "Format: Video (MP4)", ROLE_SYSTEM_RADIOBUTTON,
       STATE_SYSTEM_CHECKED | STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE},
      {".outer.opt_panel.row1.audio", "Format: Audio (MP3)", ROLE_SYSTEM_RADIOBUTTON,
       STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_CHECKED},
      {app.quality_combo.path(), "Quality", ROLE_SYSTEM_COMBOBOX, STATE_SYSTEM_COLLAPSED, 0},
      {".outer.opt_panel.row2.playlist", "Full playlist", ROLE_SYSTEM_CHECKBUTTON,
       STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_CHECKED},
      {".outer.opt_panel.row3.cookies", "Use browser login (age-restricted videos)",
       ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_CHECKED},
      {app.cookie_combo.path(), "Browser", ROLE_SYSTEM_COMBOBOX, 0, STATE_SYSTEM_UNAVAILABLE},
      {".outer.save_panel.save_row.folder_entry", "Save to", ROLE_SYSTEM_TEXT, 0, 0},
      {app.progress.path(), "Progress", ROLE_SYSTEM_PROGRESSBAR, 0, STATE_SYSTEM_FOCUSABLE},
      {app.progress_label.path(), "Status", ROLE_SYSTEM_STATUSBAR, 0, 0},
      {app.log_box.path(), "Activity log", ROLE_SYSTEM_TEXT, STATE_SYSTEM_READONLY, 0},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    Object object;
    object_of(gui_, one.path, one.name, object);
    // The helper has already recorded the failure; going on to the next case still checks the
    // other controls.
    if (!object.raw) {
      continue;
    }
    EXPECT_EQ(role_of(object.raw), one.role);
    // For the video button `has` is 0x10 | 0x100000, so the masked state must equal 0x100010;
    // testing for nonzero would pass with one bit alone.
    EXPECT_EQ(state_of(object.raw) & one.has, one.has);
    EXPECT_EQ(state_of(object.raw) & one.lacks, 0);
  }
}

TEST_F(WindowsAccess, ValuesFollowTheControls) {
  DownloaderApp& app = gui_.app();
  Object address;
  object_of(gui_, app.url_entry.path(), "Video URL", address);
  ASSERT_TRUE(address.raw);
  gui_.type_address("https://example.com/watch?v=1");
  EXPECT_EQ(value_of(address.raw), "https://example.com/watch?v=1");

  Object quality, progress, log;
  object_of(gui_, app.quality_combo.path(), "Quality", quality);
  object_of(gui_, app.progress.path(), "Progress", progress);
  object_of(gui_, app.log_box.path(), "Activity log", log);
  ASSERT_TRUE(quality.raw && progress.raw && log.raw);
  EXPECT_EQ(value_of(quality.raw), "best");
  EXPECT_EQ(value_of(progress.raw), "0%");
  // The object fetched before the change is read again, so its value must come from the control at
  // the time of the call.
  app.progress.configure({"-value", 45});
  EXPECT_EQ(value_of(progress.raw), "45%");
  app.log("A line for the reader");
  EXPECT_EQ(value_of(log.raw), "A line for the reader\n");
}

TEST_F(WindowsAccess, TheDefaultActionWorksTheRealControl) {
  DownloaderApp& app = gui_.app();
  Object audio, quality;
  object_of(gui_, ".outer.opt_panel.row1.audio", "Format: Audio (MP3)", audio);
  object_of(gui_, app.quality_combo.path(), "Quality", quality);
  ASSERT_TRUE(audio.raw && quality.raw);
  BSTR action = nullptr;
  ASSERT_EQ(audio.raw->get_accDefaultAction(self(), &action), S_OK);
  EXPECT_EQ(text_of(action), "toggle");
  ASSERT_EQ(audio.raw->accDoDefaultAction(self()), S_OK);
  // Events are pumped until the mode changes, since the action need not have taken effect when the
  // call returns. The states below are read only after that.
  EXPECT_TRUE(gui_.pump_until([&] { return app.mode.text() == "audio"; }));
  EXPECT_TRUE(state_of(audio.raw) & STATE_SYSTEM_CHECKED);
  // Audio has no picture height: the quality list is unavailable.
  EXPECT_TRUE(state_of(quality.raw) & STATE_SYSTEM_UNAVAILABLE);
}

}  // namespace
