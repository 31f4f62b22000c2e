"""The real window read and driven through AT-SPI, as a screen reader does.

Run by tests/access/run.sh inside a private D-Bus session with the
accessibility bus, on a virtual display: LUMARIK_EXE names the program,
FIXTURE_SITE_EXE the fixture site.
"""
import os
import subprocess
import time
import unittest
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)

S = Atspi.StateType
R = Atspi.Role
TAB = 0xFF09


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_until(condition, timeout=20.0, what="the condition"):
    """Runs the client's events until `condition` gives a true value."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = condition()
        except GLib.Error:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def states(accessible):
    accessible.clear_cache()
    found = accessible.get_state_set()
    return {state for state in S.__enum_values__.values() if found.contains(state)}


def text_of(accessible):
    accessible.clear_cache()
    return Atspi.Text.get_text(accessible, 0, -1)


def name_of(accessible):
    accessible.clear_cache()
    return accessible.get_name()


def walk(accessible):
    yield accessible
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield from walk(child)


def act(accessible, action_name):
    """Performs the named action through the Action interface."""
    for index in range(Atspi.Action.get_n_actions(accessible)):
        if Atspi.Action.get_action_name(accessible, index) == action_name:
            return Atspi.Action.do_action(accessible, index)
    raise AssertionError("%s has no action %r" % (accessible.get_name(), action_name))


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, ValueError, IndexError):
        return None


class Events:
    """Records the events of the given kinds from the program."""

    def __init__(self, *kinds):
        self.seen = []
        self._listener = Atspi.EventListener.new(self._record)
        self._kinds = kinds
        for kind in kinds:
            self._listener.register(kind)

    def _record(self, event):
        try:
            name = event.source.get_name()
            role = event.source.get_role()
        except GLib.Error:
            name, role = None, None
        self.seen.append((event.type, name, role, event.detail1, event.any_data, time.monotonic()))

    def of(self, prefix, name=None):
        # An answer from the program comes after every event that it sent
        # before it; a wait that ended on an answer may have left those
        # events queued here, not yet heard.
        pump()
        return [e for e in self.seen if e[0].startswith(prefix) and (name is None or e[1] == name)]

    def close(self):
        for kind in self._kinds:
            self._listener.deregister(kind)


class FixtureSite:
    def __init__(self):
        self.process = subprocess.Popen([os.environ["FIXTURE_SITE_EXE"]], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().strip()
        self.base = first[: first.index("/watch/")]

    def url(self, path):
        return self.base + path

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class Program:
    """The real program, found on the accessibility bus by its name."""

    def __init__(self, folder, env=None):
        self.process = subprocess.Popen(
            [os.environ["LUMARIK_EXE"]], env=dict(os.environ, HOME=folder, **(env or {}))
        )
        self.app = wait_until(self._find, what="Lumarik on the accessibility bus")
        self.frame = wait_until(
            lambda: self.app.get_child_count() > 0 and self.app.get_child_at_index(0), what="the frame"
        )

    def _find(self):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            # The window runs in the started program's child (its guardian stays behind).
            if app is not None and parent_of(app.get_process_id()) == self.process.pid:
                return app
        return None

    def find(self, role, name, within=None):
        for accessible in walk(within or self.frame):
            if accessible.get_role() == role and name_of(accessible) == name:
                return accessible
        raise AssertionError("no %s named %r" % (role.value_nick, name))

    def windows(self):
        every = [self.app.get_child_at_index(i) for i in range(self.app.get_child_count())]
        return [window for window in every if window is not None]

    def close(self):
        self.process.terminate()
        self.process.wait()


class AccessTest(unittest.TestCase):
    # What the program's environment has beside the test's own.
    program_env = None

    def setUp(self):
        self.home = os.path.join(os.environ["TEST_TMP"], self.id().split(".")[-1])
        os.makedirs(os.path.join(self.home, "Downloads"), exist_ok=True)
        self.program = Program(self.home, self.program_env)
        self.addCleanup(self.program.close)

    def find(self, role, name, within=None):
        return self.program.find(role, name, within)

    def set_address(self, address):
        entry = self.find(R.ENTRY, "Video URL")
        self.assertTrue(Atspi.EditableText.set_text_contents(entry, address))
        wait_until(lambda: text_of(entry) == address, what="the address in the field")


class TreeTest(AccessTest):
    def test_every_control_has_its_role_name_and_states(self):
        app, frame = self.program.app, self.program.frame
        entry = self.find(R.ENTRY, "Video URL")
        wait_until(lambda: S.FOCUSED in states(entry), what="the focus in the address field")
        self.assertEqual(app.get_name(), "Lumarik")
        self.assertEqual(app.get_role(), R.APPLICATION)
        self.assertEqual((frame.get_role(), frame.get_name()), (R.FRAME, "Lumarik"))
        enabled, focusable, showing = S.ENABLED, S.FOCUSABLE, S.SHOWING
        expected = [
            (R.ENTRY, "Video URL", {enabled, focusable, showing, S.EDITABLE, S.SINGLE_LINE, S.FOCUSED}, set()),
            (R.PUSH_BUTTON, "Fetch", {enabled, focusable, showing}, set()),
            (R.IMAGE, "Thumbnail", {showing}, set()),
            (R.LABEL, "No video fetched yet.", {showing}, set()),
            (R.RADIO_BUTTON, "Format: Video (MP4)", {enabled, focusable, S.CHECKED}, set()),
            (R.RADIO_BUTTON, "Format: Audio (MP3)", {enabled, focusable}, {S.CHECKED}),
            (R.COMBO_BOX, "Quality", {enabled, focusable}, set()),
            (R.CHECK_BOX, "Full playlist", {enabled, focusable}, {S.CHECKED}),
            (R.CHECK_BOX, "Use browser login (age-restricted videos)", {enabled, focusable}, {S.CHECKED}),
            (R.COMBO_BOX, "Browser", {enabled, focusable}, set()),
            (R.ENTRY, "Save to", {enabled, focusable, S.EDITABLE}, set()),
            (R.PUSH_BUTTON, "Browse", {enabled, focusable}, set()),
            (R.PUSH_BUTTON, "DOWNLOAD", {enabled, focusable}, set()),
            (R.PUSH_BUTTON, "PAUSE", {focusable, showing}, {enabled, S.SENSITIVE}),
            (R.PUSH_BUTTON, "CANCEL", {focusable, showing}, {enabled, S.SENSITIVE}),
            (R.PROGRESS_BAR, "Progress", {showing}, {focusable}),
            (R.STATUS_BAR, "Status", {showing}, {focusable}),
            (R.TEXT, "Activity log", {showing, focusable, S.MULTI_LINE, S.READ_ONLY}, {S.EDITABLE}),
        ]
        for role, name, present, absent in expected:
            with self.subTest(name=name):
                accessible = self.find(role, name)
                have = states(accessible)
                self.assertLessEqual(present, have)
                self.assertFalse(absent & have, absent & have)
        # Exactly one object has the focus, and no control is left unnamed.
        every = list(walk(frame))
        self.assertEqual([a.get_name() for a in every if S.FOCUSED in states(a)], ["Video URL"])
        for accessible in every:
            if S.FOCUSABLE in states(accessible):
                self.assertTrue(name_of(accessible), accessible.get_role_name())

    def test_values_and_texts(self):
        self.assertEqual(Atspi.Value.get_current_value(self.find(R.PROGRESS_BAR, "Progress")), 0)
        self.assertEqual(Atspi.Value.get_maximum_value(self.find(R.PROGRESS_BAR, "Progress")), 100)
        self.assertEqual(text_of(self.find(R.STATUS_BAR, "Status")), "Idle")
        self.assertEqual(text_of(self.find(R.COMBO_BOX, "Quality")), "best")
        self.assertEqual(text_of(self.find(R.COMBO_BOX, "Browser")), "chrome")
        self.assertEqual(text_of(self.find(R.ENTRY, "Save to")), os.path.join(self.home, "Downloads"))
        status = self.find(R.STATUS_BAR, "Status")
        self.assertEqual(status.get_attributes().get("container-live"), "polite")
        # Each choice of a combo box is an item of its list; the current one is selected.
        browser = self.find(R.COMBO_BOX, "Browser")
        items = [a for a in walk(browser) if a.get_role() == R.MENU_ITEM]
        self.assertEqual([a.get_name() for a in items], ["chrome", "edge", "firefox", "brave", "opera"])
        self.assertEqual([a.get_name() for a in items if S.SELECTED in states(a)], ["chrome"])
        # Each control lies inside the window, where the user sees it.
        window = self.program.frame.get_extents(Atspi.CoordType.SCREEN)
        for role, name in [(R.ENTRY, "Video URL"), (R.PUSH_BUTTON, "DOWNLOAD"), (R.TEXT, "Activity log")]:
            box = self.find(role, name).get_extents(Atspi.CoordType.SCREEN)
            self.assertGreater(box.width, 0)
            self.assertGreaterEqual(box.x, window.x)
            self.assertLessEqual(box.x + box.width, window.x + window.width)

    def test_the_caret_of_an_entry(self):
        self.set_address("https://example.com/watch")
        entry = self.find(R.ENTRY, "Video URL")
        self.assertTrue(Atspi.Text.set_caret_offset(entry, 8))
        wait_until(lambda: Atspi.Text.get_caret_offset(entry) == 8, what="the caret at 8")
        line = Atspi.Text.get_string_at_offset(entry, 3, Atspi.TextGranularity.LINE)
        self.assertEqual(line.content, "https://example.com/watch")


class FocusTest(AccessTest):
    def test_tab_moves_the_focus_down_the_form_with_focus_events(self):
        entry = self.find(R.ENTRY, "Video URL")
        wait_until(lambda: S.FOCUSED in states(entry), what="the focus in the address field")
        events = Events("object:state-changed:focused")
        self.addCleanup(events.close)
        order = [
            "Fetch",
            "Format: Video (MP4)",
            "Format: Audio (MP3)",
            "Quality",
            "Full playlist",
            "Use browser login (age-restricted videos)",
            "Browser",
            "Save to",
            "Browse",
            "DOWNLOAD",
            "Activity log",
            "Video URL",
        ]
        def gained():
            # The window may still be taking the keyboard from the display
            # when the first Tab goes: the field's own focus comes before it.
            names = [e[1] for e in events.of("object:state-changed:focused") if e[3] == 1]
            while names and names[0] == "Video URL":
                names.pop(0)
            return names

        for step, name in enumerate(order):
            Atspi.generate_keyboard_event(TAB, None, Atspi.KeySynthType.SYM)
            wait_until(lambda: name in gained(), what="the focus on %s after %d Tab" % (name, step + 1))
            self.assertEqual(gained(), order[: step + 1])
        # Each one that lost the focus said so, in the same order.
        lost = [e[1] for e in events.of("object:state-changed:focused") if e[3] == 0]
        self.assertEqual(lost[-len(order) :], ["Video URL"] + order[:-1])


class ActionTest(AccessTest):
    def test_boxes_and_choices_by_their_actions(self):
        events = Events("object:state-changed:")
        self.addCleanup(events.close)
        audio = self.find(R.RADIO_BUTTON, "Format: Audio (MP3)")
        video = self.find(R.RADIO_BUTTON, "Format: Video (MP4)")
        quality = self.find(R.COMBO_BOX, "Quality")
        act(audio, "toggle")
        wait_until(lambda: S.CHECKED in states(audio), what="audio checked")
        self.assertNotIn(S.CHECKED, states(video))
        # Audio has no picture height: the quality list goes disabled, and says so.
        wait_until(lambda: events.of("object:state-changed:enabled", "Quality"), what="Quality disabled")
        self.assertNotIn(S.ENABLED, states(quality))
        self.assertIn(("object:state-changed:checked", "Format: Audio (MP3)"), [e[:2] for e in events.seen])

        playlist = self.find(R.CHECK_BOX, "Full playlist")
        act(playlist, "toggle")
        wait_until(lambda: S.CHECKED in states(playlist), what="the playlist box ticked")
        act(playlist, "toggle")
        wait_until(lambda: S.CHECKED not in states(playlist), what="the playlist box unticked")

        browser = self.find(R.COMBO_BOX, "Browser")
        firefox = self.find(R.MENU_ITEM, "firefox", within=browser)
        act(firefox, "choose")
        wait_until(lambda: text_of(browser) == "firefox", what="firefox chosen")
        self.assertIn(S.SELECTED, states(firefox))
        # The combo box's selection picks a choice too.
        self.assertTrue(Atspi.Selection.select_child(browser, 3))
        wait_until(lambda: text_of(browser) == "brave", what="brave chosen")
        self.assertEqual(Atspi.Selection.get_selected_child(browser, 0).get_name(), "brave")

    def test_open_shows_a_combo_box_list(self):
        quality = self.find(R.COMBO_BOX, "Quality")
        act(quality, "open")
        wait_until(lambda: S.EXPANDED in states(quality), what="the list open")
        items = [a for a in walk(quality) if a.get_role() == R.MENU_ITEM]
        self.assertTrue(all(S.SHOWING in states(a) for a in items))

    def test_fetch_by_its_action_shows_the_preview_as_text(self):
        site = FixtureSite()
        self.addCleanup(site.close)
        self.set_address(site.url("/watch/basic"))
        events = Events("object:text-changed:insert")
        self.addCleanup(events.close)
        act(self.find(R.PUSH_BUTTON, "Fetch"), "press")
        log = self.find(R.TEXT, "Activity log")
        wait_until(lambda: "Fetched: Fixture Clip" in text_of(log), timeout=60, what="the preview")
        preview = [a for a in walk(self.program.frame) if a.get_role() == R.LABEL and "Fixture Clip" in name_of(a)]
        self.assertEqual(len(preview), 1)
        self.assertEqual(text_of(preview[0]).split("\n"), ["Fixture Clip", "Fixture Uploader", "3:32"])
        thumbnail = self.find(R.IMAGE, "Thumbnail")
        self.assertEqual(Atspi.Image.get_image_description(thumbnail), "Fixture Clip")
        # The new log line came as a text change of the log, with its text.
        wait_until(lambda: events.of("object:text-changed:insert", "Activity log"), what="the log's event")
        inserted = "".join(e[4] for e in events.of("object:text-changed:insert", "Activity log"))
        self.assertIn("Fetched: Fixture Clip\n", inserted)
        self.assertEqual(name_of(self.find(R.PUSH_BUTTON, "Fetch")), "Fetch")

    def test_download_progress_pause_and_cancel_by_actions(self):
        site = FixtureSite()
        self.addCleanup(site.close)
        self.set_address(site.url("/media/slow.mp4"))
        events = Events(
            "object:property-change:accessible-name",
            "object:property-change:accessible-value",
            "object:state-changed:enabled",
            "object:text-changed:insert",
        )
        self.addCleanup(events.close)
        download = self.find(R.PUSH_BUTTON, "DOWNLOAD")
        act(download, "press")
        wait_until(lambda: name_of(download) == "DOWNLOADING...", what="DOWNLOADING...")
        self.assertNotIn(S.ENABLED, states(download))
        progress = self.find(R.PROGRESS_BAR, "Progress")
        wait_until(lambda: 0 < Atspi.Value.get_current_value(progress) < 100, timeout=60, what="progress")
        pause = self.find(R.PUSH_BUTTON, "PAUSE")
        self.assertIn(S.ENABLED, states(pause))
        first = Atspi.Value.get_current_value(progress)
        wait_until(lambda: Atspi.Value.get_current_value(progress) > first, what="the progress growing")
        wait_until(lambda: len(events.of("object:property-change:accessible-value", "Progress")) >= 2,
                   what="the progress's value changes")
        act(pause, "press")
        wait_until(lambda: name_of(pause) == "RESUME", what="RESUME")
        status = self.find(R.STATUS_BAR, "Status")
        wait_until(lambda: text_of(status) == "Paused", what="Paused")
        act(self.find(R.PUSH_BUTTON, "CANCEL"), "press")
        wait_until(lambda: text_of(status) == "Cancelled", timeout=30, what="Cancelled")
        log = self.find(R.TEXT, "Activity log")
        wait_until(lambda: "Download cancelled by user." in text_of(log), what="the cancel line")
        wait_until(lambda: name_of(download) == "DOWNLOAD" and S.ENABLED in states(download), what="DOWNLOAD back")

        # What the listener heard: the button's names and states, a few values
        # a second that grow, the status and the log's lines as text changes.
        names = [e[4] for e in events.of("object:property-change:accessible-name") if e[2] == R.PUSH_BUTTON]
        self.assertIn("DOWNLOADING...", names)
        self.assertIn("RESUME", names)
        self.assertIn("PAUSE", [e[1] for e in events.of("object:state-changed:enabled") if e[3] == 1])
        # The button says its new name first, then that it is disabled.
        self.assertIn("DOWNLOADING...", [e[1] for e in events.of("object:state-changed:enabled") if e[3] == 0])
        values = events.of("object:property-change:accessible-value", "Progress")
        self.assertGreaterEqual(len(values), 2)
        # A few a second at most (a quarter of a second apart, less the bus's jitter).
        for before, after in zip(values, values[1:]):
            self.assertGreaterEqual(after[5] - before[5], 0.15)
        inserted = "".join(e[4] for e in events.of("object:text-changed:insert", "Activity log"))
        self.assertIn("Download cancelled by user.", inserted)
        self.assertIn("Cancelled", [e[4] for e in events.of("object:text-changed:insert", "Status")])


class AlertTest(AccessTest):
    def test_a_message_box_is_an_alert_whose_text_is_read(self):
        events = Events("window:activate", "object:children-changed")
        self.addCleanup(events.close)
        act(self.find(R.PUSH_BUTTON, "DOWNLOAD"), "press")
        alert = wait_until(
            lambda: next((w for w in self.program.windows() if w.get_role() == R.ALERT), None),
            what="the alert",
        )
        self.assertEqual(alert.get_name(), "No URL")
        self.assertEqual(alert.get_description(), "Paste a YouTube URL first.")
        texts = [text_of(a) for a in walk(alert) if a.get_role() == R.LABEL]
        self.assertIn("Paste a YouTube URL first.", texts)
        ok = self.find(R.PUSH_BUTTON, "OK", within=alert)
        wait_until(lambda: S.FOCUSED in states(ok), what="the focus on OK")
        self.assertIn(S.MODAL, states(alert))
        self.assertIn("No URL", [e[1] for e in events.of("window:activate")])
        act(ok, "press")
        wait_until(lambda: all(w.get_role() != R.ALERT for w in self.program.windows()), what="the alert gone")
        entry = self.find(R.ENTRY, "Video URL")
        wait_until(lambda: S.FOCUSED in states(entry) or S.FOCUSED in states(self.find(R.PUSH_BUTTON, "DOWNLOAD")),
                   what="the focus back in the window")



class MissingEngineTest(AccessTest):
    # No yt-dlp on PATH.
    program_env = {"PATH": "/nonexistent"}

    def test_download_is_disabled_and_fetch_opens_the_programs_own_alert(self):
        download = self.find(R.PUSH_BUTTON, "DOWNLOAD")
        self.assertNotIn(S.ENABLED, states(download))
        self.assertIn(S.FOCUSABLE, states(download))
        self.set_address("https://example.com/watch?v=1")
        act(self.find(R.PUSH_BUTTON, "Fetch"), "press")
        alert = wait_until(
            lambda: next((w for w in self.program.windows() if w.get_role() == R.ALERT), None),
            what="the alert",
        )
        self.assertEqual(alert.get_name(), "Missing dependency")
        self.assertIn("is not installed", alert.get_description())
        ok = self.find(R.PUSH_BUTTON, "OK", within=alert)
        wait_until(lambda: S.FOCUSED in states(ok), what="the focus on OK")
        act(ok, "press")
        wait_until(lambda: all(w.get_role() != R.ALERT for w in self.program.windows()), what="the alert gone")


if __name__ == "__main__":
    unittest.main(verbosity=2)
