"""The screen reader Orca speaks the window as the focus moves through it.

Run by tests/access/run.sh, like atspi_test.py. Orca's speech goes to its
debug file, where each utterance is a line "SPEECH OUTPUT: '...'".
"""
import os
import re
import subprocess
import sys
import unittest

from atspi_test import TAB, AccessTest, Atspi, R, S, states, wait_until


# Orca, with its debug file written a line at a time, so that the test reads
# each utterance as it is made (a file that Python opens is written in blocks).
RUN_ORCA = """
import builtins, runpy, sys
debug_file = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open
def open_by_lines(file, mode="r", *args, **kwargs):
    if file == debug_file and "w" in mode:
        kwargs["buffering"] = 1
    return plain_open(file, mode, *args, **kwargs)
builtins.open = open_by_lines
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""


class OrcaTest(AccessTest):
    def setUp(self):
        super().setUp()
        self.debug = os.path.join(self.home, "orca.out")
        prefs = os.path.join(self.home, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        env = dict(os.environ, HOME=self.home, GSETTINGS_BACKEND="memory")
        self.orca = subprocess.Popen(
            [sys.executable, "-c", RUN_ORCA, "--replace", "--user-prefs", prefs, "--debug-file", self.debug],
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        self.addCleanup(self._stop_orca)

    def _stop_orca(self):
        self.orca.terminate()
        try:
            self.orca.wait(10)
        except subprocess.TimeoutExpired:
            self.orca.kill()
            self.orca.wait()

    def spoken(self):
        try:
            with open(self.debug, encoding="utf-8", errors="replace") as log:
                return re.findall(r"SPEECH OUTPUT: '([^']*)'", log.read())
        except FileNotFoundError:
            return []

    def test_orca_says_each_control_and_its_role_as_tab_moves(self):
        entry = self.find(R.ENTRY, "Video URL")
        wait_until(lambda: S.FOCUSED in states(entry), what="the focus in the address field")
        # Orca is ready once it has said where the focus is.
        wait_until(lambda: any("Video URL" in line for line in self.spoken()), timeout=60,
                   what="Orca saying where the focus is")
        heard = len(self.spoken())
        steps = [
            ("Fetch", "push button"),
            ("Format: Video (MP4)", "radio button"),
            ("Format: Audio (MP3)", "radio button"),
            ("Quality", "combo box"),
            ("Full playlist", "check box"),
        ]
        for name, role in steps:
            Atspi.generate_keyboard_event(TAB, None, Atspi.KeySynthType.SYM)
            # Orca may say one control in more than one utterance.
            wait_until(
                lambda: name in " ".join(self.spoken()[heard:]) and role in " ".join(self.spoken()[heard:]),
                timeout=30,
                what="Orca saying %s %s (heard: %s)" % (name, role, self.spoken()[heard:]),
            )
            heard = len(self.spoken())


if __name__ == "__main__":
    unittest.main(verbosity=2)
