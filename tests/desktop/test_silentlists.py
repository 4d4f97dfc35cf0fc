"""A share that stops answering while the player fills a list from it or writes to it: browsing
into one of its folders, expanding a queue kept on it, saving or deleting a playlist there from
the playlist editor, and the editor's search through a tree that holds a silent folder. The
window draws meanwhile; Stop and 終了 (or the media keys and the session's end, over the
editor) work at once, before the question's limit has passed, and the settings are kept. Left
alone, each gives up after its limit with its usual message, and the file is kept."""

import os
import signal

from desk import (EDITOR, Player, Recorder, activate, active_window, key, main, make, poll, settings,
                  silent_tail, sounding_tail)
from reader import switch_accessibility_on, texts, tree, walk
from share import SilentShare
from test_mpris import playerctl

A = 440.0


def to_drive(host):
    return "C:" + host.replace("/", "\\")


class SilentLists(SilentShare):
    def start_in(self, folder):
        p = Player(folder)
        self.players.append(p)
        p.menu("alt+s", "p", "p")  # 単再生, to be kept
        return p

    def play_a(self, p, rec):
        p.choose_entry(0)
        p.press("play")
        poll(lambda: sounding_tail(rec.samples(), 0.5, A), "a.wav sounding")

    def ends_at_once(self, p, end):
        """`end` ends the player while the share is silent: its windows go and its settings are
        written before any question to the share has given up (a question given up is followed
        by the next one, which the share counts)."""
        asked = self.questions_waiting()
        end()
        poll(lambda: not p.windows(), "the player's windows to close")
        poll(lambda: settings().get("Data", {}).get("Play_Mode") == " 2", "the settings to be written")
        self.assertEqual(self.questions_waiting(), asked)
        self.end_share()
        self.assertEqual(p.wait_exit(), 0, p.output())

    def box(self, p, ed=None):
        return next((w for w in p.boxes() if w != ed), 0)

    def test_stop_and_the_end_work_at_once_while_a_silent_folder_is_browsed(self):
        # An NFS hard mount whose server went down while a.wav plays from the folder above: the
        # user goes into the silent folder, then presses Stop, then chooses 終了.
        make("tone", os.path.join(self.source, "a.wav"), int(A), 30000)
        os.mkdir(os.path.join(self.source, "silent"))
        make("tone", os.path.join(self.source, "silent", "c.wav"), int(A), 3000)
        self.share("silent", lookups=True)
        p = self.start_in(self.mount)
        rec = Recorder()
        try:
            self.play_a(p, rec)
            p.click("main0Dir", dy=20)
            key("End")  # the share's one subfolder, below the folders of the path
            key("Return")  # into "silent"
            self.wait_for_the_share()
            p.press("stop")
            poll(lambda: silent_tail(rec.samples(), 0.5), "silence after Stop")
        finally:
            rec.stop()
        # Heard while the folder's listing still waits: its limit has not passed (the file
        # list's own question would have followed it).
        self.assertEqual(self.questions_waiting(), 1)
        self.assertEqual(p.boxes(), [])
        self.ends_at_once(p, lambda: p.menu("alt+f", "e"))

    def test_the_end_works_at_once_while_a_queue_is_read_from_a_silent_share(self):
        make("tone", os.path.join(self.source, "a.wav"), int(A), 3000)
        with open(os.path.join(self.source, "ON.RZ0"), "wb") as f:
            f.write(to_drive(os.path.join(self.mount, "a.wav")).encode("ascii") + b"\r\n")
        self.share("ON.RZ0", head=0)  # not one byte of it comes
        p = self.start_in(self.mount)
        p.click("main0Combo")
        key("End", "Return")  # (*.rz0)
        p.click("main0Flist", dx=20, dy=6)  # ON.RZ0
        p.click("C1")  # .RZ0展開
        self.wait_for_the_share()
        self.assertTrue(p.windows())
        self.ends_at_once(p, lambda: p.menu("alt+f", "e"))

    def test_a_save_into_a_silent_folder_leaves_the_media_keys_and_the_sessions_end_working(self):
        # The share went silent between the user's browsing and the save: the editor's save
        # waits for it, over a.wav playing in the main window.
        os.mkdir(os.path.join(self.source, "silent"))
        make("tone", os.path.join(self.source, "silent", "a.wav"), int(A), 30000)
        self.share("silent", writes=True)
        p = self.start_in(os.path.join(self.mount, "silent"))
        rec = Recorder()
        try:
            self.play_a(p, rec)
            ed = p.open_editor()
            p.click_in_editor(ed, "DefFileMove")  # 全選択: a.wav into the save list
            p.click_in_editor(ed, "DefFileOk")  # 保存
            self.wait_for_the_share()
            playerctl("stop")
            poll(lambda: silent_tail(rec.samples(), 0.5), "silence after the media key's Stop")
        finally:
            rec.stop()
        self.assertEqual(self.questions_waiting(), 1)
        self.assertEqual(self.box(p, ed), 0)
        self.assertFalse(os.path.exists(os.path.join(self.source, "silent", "ZYPO.RZ0")))
        self.ends_at_once(p, lambda: p.proc.send_signal(signal.SIGTERM))

    def test_left_alone_a_delete_in_a_silent_folder_gives_up_and_keeps_the_playlist(self):
        os.mkdir(os.path.join(self.source, "silent"))
        kept = os.path.join(self.source, "silent", "OLD.RZ0")
        with open(kept, "wb") as f:
            f.write(b"C:\\x.wav\r\n")
        self.share("silent", writes=True)
        switch_accessibility_on()
        p = self.start_in(os.path.join(self.mount, "silent"))
        ed = p.open_editor()
        p.click_in_editor(ed, "DefCombo")
        key("End", "Return")  # (*.rz0)
        p.click_in_editor(ed, "DefFileList1", dx=20, dy=6)  # OLD.RZ0
        p.click_in_editor(ed, "DefFileDel")  # 削除
        self.wait_for_the_share()
        box = poll(lambda: self.box(p, ed), "the delete's message after its limit")
        self.assertIn("削除できませんでした(" + to_drive(os.path.join(self.mount, "silent", "OLD.RZ0")) + ")",
                      texts(p))
        self.assertTrue(os.path.exists(kept))
        activate_and_ok(box)
        poll(lambda: active_window() == ed, "the editor again")
        p.click_in_editor(ed, "DefFileEnd")  # ｷｬﾝｾﾙ: the editor still works
        poll(lambda: not any(n == EDITOR for _, n in p.windows()), "the editor to close")
        self.ends_at_once(p, lambda: p.menu("alt+f", "e"))

    def search_tree(self):
        for rel in ("a/x.wav", "silent/y.wav", "z/w.wav"):
            os.makedirs(os.path.join(self.source, os.path.dirname(rel)), exist_ok=True)
            make("tone", os.path.join(self.source, rel), int(A), 500)
        self.share("silent", lookups=True)

    def test_left_alone_the_search_passes_a_silent_folder_over(self):
        self.search_tree()
        switch_accessibility_on()
        p = self.start_in(self.mount)
        ed = p.open_editor()
        p.click_in_editor(ed, "DefFileSub")  # 全検索
        self.wait_for_the_share()
        box = poll(lambda: next((w for w, n in p.windows() if n.endswith("(全検索､全選択 )")), 0),
                   "the search's closing message after the silent folder's limit")
        self.assertIn("終了しました", texts(p))
        items = [n["name"] for w in tree(p)["children"] for lst in walk(w)
                 if lst["role"] == "list" and lst["name"] == "保存対象のファイル" for n in lst["children"]]
        self.assertEqual(items, [to_drive(os.path.join(self.mount, "a", "x.wav")),
                                 to_drive(os.path.join(self.mount, "z", "w.wav"))])
        activate_and_ok(box)
        poll(lambda: active_window() == ed, "the editor again")
        self.ends_at_once(p, lambda: p.proc.send_signal(signal.SIGTERM))

    def test_the_search_ends_with_the_player_while_a_folder_is_silent(self):
        self.search_tree()
        p = self.start_in(self.mount)
        ed = p.open_editor()
        p.click_in_editor(ed, "DefFileSub")  # 全検索
        self.wait_for_the_share()
        self.assertTrue(ed in [w for w, _ in p.windows()])
        self.ends_at_once(p, lambda: p.proc.send_signal(signal.SIGTERM))


def activate_and_ok(box):
    activate(box)
    poll(lambda: active_window() == box, "the message box active")
    key("Return")


if __name__ == "__main__":
    main()
