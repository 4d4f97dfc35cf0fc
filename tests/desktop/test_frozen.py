"""The player is frozen (SIGSTOP: a swap storm, a debugger, a paused virtual machine) while a
WAV plays with another queued behind it, then goes on (SIGCONT). Each item is heard once and
whole: the first goes on where it stood and plays to its end, and the second follows from its
top, once."""

import math
import os
import signal
import struct
import time
import wave

from desk import (RATE, SOUND, DesktopCase, Recorder, current_title, main, pitch, poll, rms, same_note,
                  sounding_tail)

A = 440.0  # a.wav
B1, B2 = 523.25, 659.26  # b.wav: its first half, then its second
NAMES = ("a.wav", "b.wav")


def write_wav(path, parts):
    """A 16-bit mono WAV at the recorder's rate: each part a tone (hz, seconds)."""
    frames = bytearray()
    for hz, seconds in parts:
        n = int(seconds * RATE)
        for i in range(n):
            # a short fade at each end, so that a part's edges are not heard as clicks
            edge = min(1.0, i / 200, (n - i) / 200)
            frames += struct.pack("<h", int(12000 * edge * math.sin(2 * math.pi * hz * i / RATE)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def course(samples, notes, hop=0.02):
    """The runs heard, in order: (index into notes, or None for silence or another sound,
    seconds)."""
    runs = []
    step = int(hop * RATE)
    for start in range(0, len(samples) - step, step):
        block = samples[start:start + step]
        label = None
        if rms(block) >= SOUND:
            label = next((i for i, hz in enumerate(notes) if same_note(pitch(block), hz)), None)
        if runs and runs[-1][0] == label:
            runs[-1][1] += hop
        else:
            runs.append([label, hop])
    # A run of a hop or two is the edge of a sound, or a click where the sound resumes.
    return [(label if seconds > 2.5 * hop else None, round(seconds, 2)) for label, seconds in runs]


def first_lap(runs):
    """How long each note sounds up to the end of b.wav's first hearing, and the order in which
    the notes were first heard."""
    heard, order = [0.0, 0.0, 0.0], []
    for label, seconds in runs:
        if label is None:
            continue
        if order and order[-1] == 2 and label != 2:
            break  # b.wav heard to its end: the next lap begins
        if order and label < order[-1]:
            order.append(label)  # an earlier part heard again
            break
        if not order or order[-1] != label:
            order.append(label)
        heard[label] += seconds
    return heard, order


class Frozen(DesktopCase):
    def test_each_item_is_heard_once_and_whole_after_a_freeze(self):
        write_wav(self.path("a.wav"), [(A, 8.0)])
        write_wav(self.path("b.wav"), [(B1, 1.5), (B2, 1.5)])
        p = self.start()
        rec = Recorder()
        try:
            p.choose_entry(0)
            p.press("play")
            poll(lambda: sounding_tail(rec.samples(), 0.5, A), "a.wav sounding")
            rec.wait_seconds(1.5)
            os.kill(p.proc.pid, signal.SIGSTOP)
            try:
                time.sleep(float(os.environ.get("ZYPO_FREEZE_S", "15")))
            finally:
                os.kill(p.proc.pid, signal.SIGCONT)
            poll(lambda: current_title(NAMES) == "b.wav", "b.wav after a.wav's end", limit=30)
            poll(lambda: sounding_tail(rec.samples(), 0.3, B2), "b.wav's second half")
            poll(lambda: not sounding_tail(rec.samples(), 0.2, B2), "b.wav's end", limit=10)
            rec.wait_seconds(0.5)
            runs = course(rec.samples(), [A, B1, B2])
            (a, b1, b2), order = first_lap(runs)
            # Heard once and whole: a part cut short or heard again is off by far more than the
            # edges' fades and the analysis's hops.
            self.assertEqual(order[:4], [0, 1, 2], runs)
            self.assertAlmostEqual(a, 8.0, delta=0.25, msg=runs)
            self.assertAlmostEqual(b1, 1.5, delta=0.15, msg=runs)
            self.assertAlmostEqual(b2, 1.5, delta=0.15, msg=runs)
        finally:
            rec.stop()
        self.assertEqual(p.boxes(), [])
        self.assertTrue(p.alive(), p.output())


if __name__ == "__main__":
    main()
