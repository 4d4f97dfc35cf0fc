"""The player as a screen-reader user and a keyboard user meet it: what the desktop's
accessibility bus (AT-SPI, which Orca reads) says of each control, the keyboard's way through the
main window and the playlist editor, the status panels read on demand, and lengths that a lying
header would have got wrong, as the reader hears them from the open."""

import struct

from desk import DesktopCase, ffmpeg, key, main, make, poll
from reader import focus_in, switch_accessibility_on, walk, window


def tab_chain(player, role, name, steps):
    """What the focus moves to at each of `steps` presses of Tab (it never stays where it was:
    each step waits for it to leave the control before)."""
    seen = []
    last = (focus_in(player, role, name) or [None])[0]
    for _ in range(steps):
        key("Tab")
        last = poll(lambda: [f for f in focus_in(player, role, name) if f != last], "the focus to move")[0]
        seen.append(last)
    return seen


def panel(player, what):
    """The text of the status panel that says it shows `what`, as a reader reads it on demand."""
    w = window(player, "frame", "ジポプレーヤー")
    for n in walk(w) if w else []:
        if n["role"] == "label" and n["description"] == what:
            return n["name"]
    return None


def mu_law_wav(path, claimed_ms, held_ms):
    """A μ-law WAV (8 kHz mono) whose header and "fact" chunk claim `claimed_ms` and which holds
    `held_ms` of it, as a download broken off leaves it."""
    fmt = struct.pack("<HHIIHH", 7, 1, 8000, 8000, 1, 8)
    fact = b"fact" + struct.pack("<II", 4, 8 * claimed_ms)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + fact + b"data" + \
        struct.pack("<I", 8 * claimed_ms) + b"\x7f" * (8 * held_ms)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body) + 8 * (claimed_ms - held_ms)) + body)


def uncounted_clip(path, seconds):
    """A clip made by ffmpeg whose headers then count no frames, as some old tools wrote them."""
    ffmpeg("-f", "lavfi", "-i", f"testsrc=size=96x72:rate=10:duration={seconds}", "-f", "lavfi",
           "-i", f"sine=frequency=440:sample_rate=22050:duration={seconds}", "-ac", "1",
           "-c:a", "pcm_u8", "-c:v", "mjpeg", "-shortest", path)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        for tag, at in ((b"avih", 16), (b"strh", 32), (b"dmlh", 0)):
            i = data.find(tag)
            while i >= 0:
                data[i + 8 + at:i + 12 + at] = b"\0\0\0\0"
                i = data.find(tag, i + 1)
        f.seek(0)
        f.write(data)


class Access(DesktopCase):
    def setUp(self):
        super().setUp()
        switch_accessibility_on()

    def started(self):
        p = self.start()
        poll(lambda: window(p, "frame", "ジポプレーヤー"), "the main window on the accessibility bus")
        return p

    def test_a_screen_reader_is_told_what_each_control_is(self):
        make("tone", self.path("a.wav"), 440, 3000)
        p = self.started()
        nodes = list(walk(window(p, "frame", "ジポプレーヤー")))
        buttons = [n["name"] for n in nodes if n["role"] == "push button" and "showing" in n["states"]]
        self.assertEqual(buttons, ["前へ", "次へ", "再生", "一時停止", "停止"])
        lists = {n["name"] for n in nodes if n["role"] == "list" and n["name"]}
        self.assertTrue({"フォルダ", "ファイル", "連続再生ﾌｧｲﾙの内容"} <= lists, lists)
        combos = {n["description"]: n["name"] for n in nodes if n["role"] == "combo box"}
        self.assertEqual(set(combos), {"ドライブ", "ファイルの種類"})
        self.assertEqual(combos["ファイルの種類"], "(*.mid&*.wav&*.avi)")  # the choice, then what it is
        panels = [n["description"] for n in nodes if n["role"] == "label" and n["description"]]
        self.assertEqual(panels, ["ファイル", "長さ", "経過時間"])
        # Every control that takes the focus says what it is.
        for n in nodes:
            if "focusable" in n["states"] and "showing" in n["states"] and n["role"] != "list item":
                self.assertTrue(n["name"] or n["description"], n)
        # The menus, with the chosen item of each option group checked.
        checked = [n["name"] for n in nodes if n["role"] == "menu item" and "checked" in n["states"]]
        self.assertEqual(checked, ["連続再生(R)", "切り替え時に前へ(B)", "メッセージを出す(A)", "1倍"])

    def test_the_keyboard_reaches_every_control_and_plays(self):
        make("tone", self.path("a.wav"), 440, 6000)
        p = self.started()
        main_chain = [("push button", "前へ"), ("push button", "次へ"), ("list", "フォルダ"),
                      ("combo box", "ドライブ"), ("combo box", "ファイルの種類"), ("list", "ファイル")]
        seen = tab_chain(p, "frame", "ジポプレーヤー", 2 * len(main_chain))
        # Round and round in one order (Play, Pause and Stop wait for an item to be open).
        start = seen.index(main_chain[0])
        self.assertEqual(seen[start:start + len(main_chain)], main_chain)
        # Keyboard only: to the file list, the first file, then Play.
        while focus_in(p, "frame", "ジポプレーヤー") != [("list", "ファイル")]:
            key("Tab")
        key("Down")
        poll(lambda: (panel(p, "ファイル") or "").endswith("\\a.wav"), "a.wav open")
        self.assertEqual(panel(p, "経過時間"), "00:00:00")
        while focus_in(p, "frame", "ジポプレーヤー") != [("push button", "再生")]:
            key("Tab")
        key("space")
        # The elapsed time is there to be read whenever the user asks.
        poll(lambda: panel(p, "経過時間") not in (None, "00:00:00"), "the elapsed time to run")

        # The playlist editor, by its menu key, walked the same way.
        p.menu("alt+f", "r")
        poll(lambda: window(p, "dialog", "連続再生ﾌｧｲﾙの作成"), "the playlist editor")
        editor_chain = [("combo box", "ドライブ"), ("list", "フォルダ"), ("combo box", "ファイルの種類"),
                        ("list", "ファイル"), ("text", "ファイル名"), ("push button", "保存"),
                        ("push button", "削除"), ("push button", "全検索"), ("push button", "全選択"),
                        ("push button", "ｸﾘﾔｰ"), ("push button", "ｷｬﾝｾﾙ"), ("list", "保存対象のファイル")]
        seen = tab_chain(p, "dialog", "連続再生ﾌｧｲﾙの作成", 2 * len(editor_chain))
        start = seen.index(editor_chain[0])
        self.assertEqual(seen[start:start + len(editor_chain)], editor_chain)
        dialog = window(p, "dialog", "連続再生ﾌｧｲﾙの作成")
        for n in walk(dialog):
            if "focusable" in n["states"] and "showing" in n["states"] and n["role"] != "list item":
                self.assertTrue(n["name"] or n["description"], n)
        key("Escape")
        poll(lambda: not window(p, "dialog", "連続再生ﾌｧｲﾙの作成"), "the editor closed")

    def test_a_lying_header_is_read_as_the_true_length_from_the_open(self):
        mu_law_wav(self.path("cut.wav"), 4000, 1900)
        uncounted_clip(self.path("uncounted.avi"), 4)
        p = self.started()
        p.choose_entry(0)
        poll(lambda: (panel(p, "ファイル") or "").endswith("\\cut.wav"), "cut.wav open")
        self.assertEqual(panel(p, "長さ"), "00:00:01.900")
        key("Down")
        poll(lambda: (panel(p, "ファイル") or "").endswith("\\uncounted.avi"), "uncounted.avi open")
        self.assertEqual(panel(p, "長さ"), "00:00:04.000")


if __name__ == "__main__":
    main()
