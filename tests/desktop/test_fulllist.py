"""A folder of more files than a list can hold (40,000 here; a list takes 32,767): the player
says so once, in a message box of its own words, with how many were left out and where, as a
screen reader reads it."""

import os

from desk import DesktopCase, PlayerProcess, drive_path, main, poll
from reader import switch_accessibility_on, texts, tree


class FullList(DesktopCase):
    def test_a_folder_past_the_list_limit_is_told_how_many_were_left_out(self):
        switch_accessibility_on()
        big = self.path("big")
        os.mkdir(big)
        for i in range(1, 40001):
            open(os.path.join(big, "f%05d.wav" % i), "wb").close()
        # Started in the folder, which the browser shows first.
        p = PlayerProcess(big)
        self.players.append(p)
        told = "一覧に入りきらないため、7233 個のファイルを省きました (%s)" % drive_path(big)
        poll(lambda: told in texts(p), "the message that 7233 files were left out")
        # Once, in a box over the main window, which is there behind it (not a box standing
        # alone while the window is still being made).
        windows = [(w["role"], "active" in w["states"]) for w in tree(p)["children"] if "showing" in w["states"]]
        self.assertEqual(sorted(windows), [("alert", True), ("frame", False)])


if __name__ == "__main__":
    main()
