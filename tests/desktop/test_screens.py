"""Places kept on a monitor that is no longer there (a laptop undocked from its big monitor):
the session has one 1280×1024 screen, and the settings hold the main window at 2000,1500 px and
the video window at −2000,−1500 px. Both come onto the screen whole, title bars included, and
the settings then hold where they are."""

import os
import subprocess

from desk import TWIPS_PER_PX, DesktopCase, geometry, main, make, poll, run, settings

SCREEN = (1280, 1024)


def on_screen(g, screen=SCREEN):
    """The client area on the screen, with room above it for the title bar."""
    x, y, w, h = g[:4]
    return x >= 0 and y > 0 and x + w <= screen[0] and y + h <= screen[1]


def screen_size():
    dims = run("xdpyinfo").split("dimensions:", 1)[1].split()[0]
    return tuple(int(v) for v in dims.split("x"))


def set_screen(size):
    """The screen made smaller or larger, as when a monitor is unplugged or plugged in: the X
    server's RandR takes the new size (and complains that its one output no longer fits)."""
    subprocess.run(["xrandr", "--fb", "%dx%d" % size], capture_output=True)
    poll(lambda: screen_size() == size, "the screen at %dx%d" % size)


class Screens(DesktopCase):
    def test_windows_kept_off_every_screen_come_onto_it_whole(self):
        make("avi", self.path("clip.avi"), 160, 120, 40, 660)
        path = os.path.join(os.environ["HOME"], ".config", "ZYPO3", "ZYPO3.ini")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write("[Main]\nLeft=\" 30000\"\nTop=\" 22500\"\n[Video]\nLeft=\"-30000\"\nTop=\"-22500\"\n")
        p = self.start()
        poll(lambda: on_screen(geometry(p.main)), "the main window on the screen: %s" % (geometry(p.main),))
        p.choose_entry(0)
        video = poll(p.video, "the video window")
        poll(lambda: on_screen(geometry(video)), "the video window on the screen")
        p.press("stop")
        p.terminate()
        s = settings()
        left, top = int(s["Main"]["Left"]), int(s["Main"]["Top"])
        self.assertTrue(0 <= left <= SCREEN[0] * TWIPS_PER_PX and 0 <= top <= SCREEN[1] * TWIPS_PER_PX, s["Main"])
        vleft, vtop = int(s["Video"]["Left"]), int(s["Video"]["Top"])
        self.assertTrue(0 <= vleft <= SCREEN[0] * TWIPS_PER_PX and 0 <= vtop <= SCREEN[1] * TWIPS_PER_PX, s["Video"])

    def test_a_window_on_a_screen_that_shrinks_comes_onto_what_is_left(self):
        # The window manager here moves such a window too; the player's own move is what a
        # session without one, or one that leaves windows where they are, relies on.
        small = (800, 600)
        p = self.start()
        run("xdotool", "windowmove", str(p.main), "900", "700")
        poll(lambda: geometry(p.main)[0] > small[0], "the main window at the bottom right")
        self.addCleanup(set_screen, SCREEN)
        set_screen(small)
        poll(lambda: on_screen(geometry(p.main), small), "the main window on what is left: %s" % (geometry(p.main),))
        p.terminate()
        s = settings()
        left, top = int(s["Main"]["Left"]), int(s["Main"]["Top"])
        self.assertTrue(0 <= left <= small[0] * TWIPS_PER_PX and 0 <= top <= small[1] * TWIPS_PER_PX, s["Main"])


if __name__ == "__main__":
    main()
