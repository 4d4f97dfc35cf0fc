"""A network share that stops answering, for the desktop tests: hangfs (a FUSE file system) over
a source folder of the test's own, mounted for the test and ended before the player is."""

import os
import signal
import subprocess
import tempfile

from desk import DesktopCase, Player, poll

HANGFS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hangfs.py")


class SilentShare(DesktopCase):
    """A share of hangfs over a source folder of the test's own, mounted for the test."""

    def setUp(self):
        super().setUp()
        self.source = tempfile.mkdtemp(prefix="zypo-share-")
        self.mount = tempfile.mkdtemp(prefix="zypo-mnt-")
        self.fs = None

    def tearDown(self):
        # A read that waits for the share holds the player's end until the share answers or
        # goes (as a process on a silent network share lingers): the share goes first.
        for p in self.players:
            if p.alive():
                p.proc.send_signal(signal.SIGTERM)
        self.end_share()
        super().tearDown()
        subprocess.run(["rm", "-rf", self.source])
        os.rmdir(self.mount)
        if os.path.exists(self.mount + ".waiting"):
            os.unlink(self.mount + ".waiting")

    def end_share(self):
        if self.fs:
            self.fs.kill()
            self.fs.wait()
            self.fs = None
        subprocess.run(["fusermount3", "-u", "-z", self.mount], stderr=subprocess.DEVNULL)

    def share(self, *hanging, head=None, slow=None, lookups=False, writes=False):
        # fusepy is Debian's, for the system's own Python.
        options = (["--lookups"] if lookups else ["--writes"] if writes else
                   ["--head", str(head)] if head is not None else ["--slow", str(slow)] if slow else [])
        self.fs = subprocess.Popen(["/usr/bin/python3", HANGFS, *options, self.source, self.mount, *hanging])
        poll(lambda: os.path.ismount(self.mount), "the share to be mounted")

    def wait_for_the_share(self):
        poll(lambda: os.path.exists(self.mount + ".waiting"), "the player's read to wait for the share")

    def questions_waiting(self):
        """How many of the player's questions have met the share's silence so far."""
        with open(self.mount + ".waiting") as f:
            return int(f.read())

    def start_on_share(self):
        p = Player(self.mount)
        self.players.append(p)
        return p
