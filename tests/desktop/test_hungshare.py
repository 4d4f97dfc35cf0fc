"""A share that stops answering after a file's first bytes were read: the player's open of that
file waits for it, but the window goes on meanwhile. Stop, another entry and the end of the
player work at once; left alone, the open gives up after its limit and play goes on. The same
holds for a share that goes silent while its file plays."""

import os
import signal

from desk import (Player, Recorder, current_title, heard_in_order, key, main, make, note_hz, pitch, poll,
                  RATE, rms, same_note, settings, smf, SOUND, sounding_tail)
from share import SilentShare

A, B = 440.0, 659.0
NAMES = ("a.wav", "b.wav", "a.mid", "b.mid")


def long_song(note):
    """A held note with enough controller traffic behind it to make the file larger than what
    the share answers for."""
    events = [(0, bytes([0x90, note, 100]))] + [(0, bytes([0xB0, 7, 100]))] * 8000
    return smf([events + [(96 * 8, bytes([0x80, note, 0]))]])


def seconds_of(samples, hz, hop=0.05):
    """How long the note hz sounds in a recording."""
    step = int(hop * RATE)
    return hop * sum(1 for i in range(0, len(samples) - step, step)
                     if rms(samples[i:i + step]) >= SOUND and same_note(pitch(samples[i:i + step]), hz))


class HungShare(SilentShare):
    def play_and_hear(self, p, entry, tone, what):
        """Chooses the entry, presses Play at once and waits for the tone."""
        rec = Recorder()
        try:
            p.choose_entry(entry)
            p.press("play")
            poll(lambda: sounding_tail(rec.samples(), 0.5, tone), what)
        finally:
            rec.stop()

    def stop_and_hear_b_wav(self, p, rec):
        """Stop, then the second entry: it is heard, with no box, while a.wav's read still waits."""
        p.press("stop")
        p.choose_entry(1)
        p.press("play")
        poll(lambda: sounding_tail(rec.samples(), 0.5, B), "b.wav sounding")
        self.assertEqual(current_title(NAMES), "b.wav")
        self.assertEqual(p.boxes(), [])
        self.assertTrue(p.alive(), p.output())

    def test_stop_and_another_entry_work_while_a_wav_waits_for_its_share(self):
        make("tone", os.path.join(self.source, "a.wav"), int(A), 3000)
        make("tone", os.path.join(self.source, "b.wav"), int(B), 3000)
        self.share("a.wav")
        p = self.start_on_share()
        p.choose_entry(0)
        p.press("play")
        self.wait_for_the_share()
        rec = Recorder()
        try:
            self.stop_and_hear_b_wav(p, rec)
        finally:
            rec.stop()

    def test_another_entry_works_while_a_song_waits_for_its_share(self):
        with open(os.path.join(self.source, "a.mid"), "wb") as f:
            f.write(long_song(69))
        with open(os.path.join(self.source, "b.mid"), "wb") as f:
            f.write(long_song(76))
        self.share("a.mid")
        p = self.start_on_share()
        p.choose_entry(0)
        p.press("play")
        self.wait_for_the_share()
        rec = Recorder()
        try:
            key("Down")  # the list has the focus since a.mid was clicked
            p.press("play")
            poll(lambda: sounding_tail(rec.samples(), 0.5, note_hz(76)), "b.mid sounding")
        finally:
            rec.stop()
        self.assertEqual(p.boxes(), [])

    def test_the_last_choice_wins_on_a_share_that_answers_in_two_seconds(self):
        # The user clicks a.mid and presses Down to b.mid while a.mid still opens; each read
        # answers after two seconds, so a.mid's answer comes while b.mid's open waits. b.mid
        # is the item open, shown and played.
        with open(os.path.join(self.source, "a.mid"), "wb") as f:
            f.write(long_song(69))
        with open(os.path.join(self.source, "b.mid"), "wb") as f:
            f.write(long_song(76))
        self.share("a.mid", "b.mid", slow=2000)
        p = self.start_on_share()
        p.choose_entry(0)
        key("Down")
        poll(lambda: current_title() == "b.mid", "b.mid shown as the item")
        rec = Recorder()
        try:
            p.press("play")
            notes = [note_hz(69), note_hz(76)]
            poll(lambda: heard_in_order(rec.samples(), notes), "a song heard", limit=30)
            # b.mid first; a.mid, next in continuous play, may follow it once it has ended.
            heard = heard_in_order(rec.samples(), notes)
            self.assertEqual(heard[:1], [1], heard)
        finally:
            rec.stop()
        self.assertEqual(current_title(), "b.mid")
        self.assertEqual(p.boxes(), [])

    def test_play_pressed_while_an_entry_opens_from_a_slow_share_plays_it(self):
        # A share far away: each read answers, late. The user picks an entry and presses Play at
        # once, as the entry opens.
        make("tone", os.path.join(self.source, "a.wav"), int(A), 3000)
        make("tone", os.path.join(self.source, "b.wav"), int(B), 3000)
        self.share("a.wav", "b.wav", slow=60)
        p = self.start_on_share()
        self.play_and_hear(p, 1, B, "b.wav sounding")
        self.assertEqual(p.boxes(), [])

    def test_the_player_ends_on_sigterm_while_an_open_waits_and_keeps_its_settings(self):
        make("tone", os.path.join(self.source, "a.wav"), int(A), 3000)
        self.share("a.wav")
        p = self.start_on_share()
        p.menu("alt+s", "p", "p")  # 単再生
        p.choose_entry(0)
        p.press("play")
        self.wait_for_the_share()
        p.proc.send_signal(signal.SIGTERM)
        # Its windows go and its settings are written while the share is still silent.
        poll(lambda: not p.windows(), "the player's windows to close")
        poll(lambda: settings().get("Data", {}).get("Play_Mode") == " 2", "the settings to be written")
        self.end_share()
        self.assertEqual(p.wait_exit(), 0, p.output())

    def test_the_player_ends_on_sigterm_while_a_silent_folder_is_browsed_and_keeps_its_settings(self):
        # An NFS hard mount whose server went down: the folder is there, but nothing inside it
        # answers. The user opens it in the folder list; the player still ends on SIGTERM at
        # once, with its settings written, and the window draws meanwhile.
        os.mkdir(os.path.join(self.source, "silent"))
        make("tone", os.path.join(self.source, "silent", "c.wav"), int(A), 3000)
        make("tone", os.path.join(self.source, "a.wav"), int(A), 3000)
        self.share("silent", lookups=True)
        p = self.start_on_share()
        p.menu("alt+s", "p", "p")  # 単再生, to be kept
        p.click("main0Dir", dy=20)
        key("End")  # the share's one subfolder, below the folders of the path
        key("Return")  # into "silent"
        self.wait_for_the_share()
        self.assertTrue(p.windows(), "the window is there while the folder is asked about")
        p.proc.send_signal(signal.SIGTERM)
        poll(lambda: not p.windows(), "the player's windows to close")
        poll(lambda: settings().get("Data", {}).get("Play_Mode") == " 2", "the settings to be written")
        self.end_share()
        self.assertEqual(p.wait_exit(), 0, p.output())

    def test_an_entry_in_a_silent_folder_leaves_the_window_working(self):
        # A queue names a file inside a folder whose server has gone down. Choosing that entry
        # asks the disk about it; the window does not wait with it: Stop works, and SIGTERM
        # ends the player at once with its settings written.
        os.mkdir(os.path.join(self.source, "silent"))
        make("tone", os.path.join(self.source, "silent", "c.wav"), int(A), 3000)
        self.share("silent", lookups=True)
        entry = "C:" + os.path.join(self.mount, "silent", "c.wav").replace("/", "\\")
        with open(os.path.join(self.source, "LIST.RZ0"), "wb") as f:
            f.write(entry.encode("ascii") + b"\r\n")
        p = Player(self.mount, args=[os.path.join(self.mount, "LIST.RZ0")])
        self.players.append(p)
        p.menu("alt+s", "p", "p")  # 単再生, to be kept
        p.click("main0List2", dx=20, dy=6)  # the queue's one entry
        self.wait_for_the_share()
        p.press("stop")
        p.proc.send_signal(signal.SIGTERM)
        poll(lambda: not p.windows(), "the player's windows to close")
        poll(lambda: settings().get("Data", {}).get("Play_Mode") == " 2", "the settings to be written")
        self.end_share()
        self.assertEqual(p.wait_exit(), 0, p.output())

    def test_left_alone_the_open_gives_up_and_play_goes_on(self):
        # A queue of a.wav on the share, then b.wav on the local disk. a.wav's open gives up
        # after its limit and b.wav plays; the share, silent since, is not asked again: the next
        # lap passes a.wav over at once, and b.wav plays on.
        make("tone", os.path.join(self.source, "a.wav"), int(A), 3000)
        make("tone", self.path("b.wav"), int(B), 1500)
        self.share("a.wav")
        entries = ["C:" + path.replace("/", "\\") for path in
                   (os.path.join(self.mount, "a.wav"), self.path("b.wav"))]
        with open(self.path("AB.RZ0"), "wb") as f:
            f.write(b"".join(e.encode("ascii") + b"\r\n" for e in entries))
        p = Player(self.dir, args=[self.path("AB.RZ0")])
        self.players.append(p)
        p.menu("alt+s", "e", "b")  # メッセージを出さない
        rec = Recorder()
        try:
            p.click("main0List2", dx=20, dy=6)  # a.wav
            p.press("play")
            poll(lambda: sounding_tail(rec.samples(), 0.5, B), "b.wav after a.wav's open gave up")
            # b.wav lasts 1.5 s: heard for twice that, it has come round again.
            poll(lambda: seconds_of(rec.samples(), B) >= 3.0, "b.wav again, the next lap")
        finally:
            rec.stop()
        self.assertEqual(self.questions_waiting(), 1)  # the share was asked once
        self.assertTrue(p.alive(), p.output())

    def start_a_wav_whose_share_goes_silent_as_it_plays(self, rec):
        # 10 s of tone, of which the share gives the first 3 s or so.
        make("tone", os.path.join(self.source, "a.wav"), int(A), 10000)
        make("tone", os.path.join(self.source, "b.wav"), int(B), 3000)
        self.share("a.wav", head=256 * 1024)
        p = self.start_on_share()
        p.choose_entry(0)
        p.press("play")
        poll(lambda: sounding_tail(rec.samples(), 0.5, A), "a.wav sounding")
        self.wait_for_the_share()
        return p

    def test_stop_and_another_entry_work_when_a_playing_wavs_share_goes_silent(self):
        rec = Recorder()
        try:
            p = self.start_a_wav_whose_share_goes_silent_as_it_plays(rec)
            self.stop_and_hear_b_wav(p, rec)
        finally:
            rec.stop()

    def test_left_alone_an_item_whose_share_goes_silent_is_passed_over(self):
        rec = Recorder()
        try:
            p = self.start_a_wav_whose_share_goes_silent_as_it_plays(rec)
            p.menu("alt+s", "e", "b")  # メッセージを出さない
            # The item waits for its data as long as an open would, then play goes on.
            poll(lambda: sounding_tail(rec.samples(), 0.5, B), "b.wav after a.wav's share went silent",
                 limit=30)
        finally:
            rec.stop()
        self.assertEqual(current_title(NAMES), "b.wav")
        self.assertTrue(p.alive(), p.output())


if __name__ == "__main__":
    main()
