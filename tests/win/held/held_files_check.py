#!/usr/bin/env python3
"""Files another program holds, on brindle.exe under wine (run by scripts/wine-smoke.sh).

brindle.exe of build-windows/virtual-cameras/ runs in protocol 2 on a Canon and a Nikon, and
brindle_hold_file.exe holds files open as an image viewer may (no delete sharing):

- Both cameras stream live view into files while the Canon's frame file is held: the Canon's
  frames are dropped without a line, the Nikon's keep coming as they came (the frame writer
  drops none of them for the held file), and once the file is let go the Canon's frames come
  again. Nothing is left beside the frame files.
- A capture whose destination file is held keeps its picture under the first free numbered
  name beside it and reports that path in picture_saved; the held file stays as it was.

Every wait is for a line or a process, with a generous bound that only ends a run that hangs.

    held_files_check.py --wine WINE --build BUILD_WINDOWS_DIR
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

WORLD = {"cameras": [{"maker": "canon", "serial": "CA01"}, {"maker": "nikon", "serial": "NK01"}]}
FPS = 10
# How many of the Nikon's frame lines are looked at while the Canon's file is held.
FRAMES_WHILE_HELD = 20
# The longest any one wait may take before the run counts as hung.
BOUND = 120.0

failures = 0


def expect(ok, what, detail=""):
    global failures
    print(("ok  : " if ok else "FAIL: ") + what + ("" if ok or not detail else " (" + detail + ")"), flush=True)
    if not ok:
        failures += 1


class Bridge:
    """brindle.exe with its lines read as they come."""

    def __init__(self, wine, exe, cwd, env):
        self.stderr = open(os.path.join(cwd, "bridge.err"), "wb")
        self.process = subprocess.Popen(
            [wine, exe, "--interactive", "--protocol", "2"],
            cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr)
        self.lines = []
        self.changed = threading.Condition()
        self.ended = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            text = raw.decode("utf-8", "replace").rstrip("\r\n")
            try:
                line = json.loads(text)
            except ValueError:
                line = {"event": "<not json>", "text": text}
            with self.changed:
                self.lines.append(line)
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def send(self, command):
        self.process.stdin.write((json.dumps(command) + "\n").encode())
        self.process.stdin.flush()

    def wait_until(self, found, what):
        """Waits until found(lines) gives something other than None, and returns it."""
        deadline = time.monotonic() + BOUND
        with self.changed:
            while True:
                result = found(self.lines)
                if result is not None:
                    return result
                left = deadline - time.monotonic()
                if self.ended or left <= 0:
                    raise RuntimeError("no " + what + ("; the bridge ended" if self.ended else ""))
                self.changed.wait(left)

    def call(self, rid, command, **fields):
        """Sends the command and returns its lines once it is done."""
        self.send(dict(fields, id=rid, command=command))

        def done(lines):
            mine = [l for l in lines if l.get("id") == rid]
            if any(l.get("event") in ("command_done", "command_rejected") for l in mine):
                return mine
            return None

        return self.wait_until(done, command + " " + rid + " done")


class Holder:
    """brindle_hold_file.exe holding one file until let go."""

    def __init__(self, wine, exe, cwd, path):
        self.process = subprocess.Popen([wine, exe, path], cwd=cwd, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        said = self.process.stdout.readline().decode().strip()
        if said != "held":
            raise RuntimeError("could not hold " + path + ": " + said)

    def release(self):
        self.process.stdin.write(b"\n")
        self.process.stdin.flush()
        said = self.process.stdout.readline().decode().strip()
        self.process.wait(timeout=BOUND)
        if said != "released":
            raise RuntimeError("the holder said " + said)


def frames(lines, camera, start=0):
    return [l for l in lines[start:] if l.get("event") == "live_view_frame" and l.get("camera_id") == camera]


def is_jpeg(path):
    with open(path, "rb") as f:
        data = f.read()
    return len(data) > 4 and data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9", len(data)


def check_frames(bridge, wine, hold_exe, work, ids):
    ca, nk = ids["CA01"], ids["NK01"]
    os.makedirs(os.path.join(work, "frames"))
    for serial, camera in ids.items():
        lines = bridge.call("lv-" + serial, "live_view_start", camera_id=camera, fps=FPS,
                            path="frames/" + serial.lower() + ".jpg")
        expect(any(l.get("event") == "command_done" for l in lines), serial + " streams into a file")
    bridge.wait_until(lambda ls: True if frames(ls, ca) and frames(ls, nk) else None, "frames of both cameras")

    holder = Holder(wine, hold_exe, work, "frames/ca01.jpg")
    held_at = len(bridge.lines)
    # The frame writer's next Nikon line: a Canon frame it was writing as the hold began is done.
    def after_next_nikon_frame(lines):
        for i in range(held_at, len(lines)):
            if lines[i].get("event") == "live_view_frame" and lines[i].get("camera_id") == nk:
                return i + 1
        return None

    first = bridge.wait_until(after_next_nikon_frame, "a Nikon frame while held")
    nikon = bridge.wait_until(
        lambda ls: frames(ls, nk, first) if len(frames(ls, nk, first)) >= FRAMES_WHILE_HELD else None,
        "%d Nikon frames while held" % FRAMES_WHILE_HELD)
    canon_while_held = frames(bridge.lines, ca, first)
    holder.release()

    expect(not canon_while_held, "no line for a Canon frame while its file is held",
           "%d lines" % len(canon_while_held))
    seqs = [l["seq"] for l in nikon]
    dropped = sum(b - a - 1 for a, b in zip(seqs, seqs[1:]))
    # A writer that waits on the held file for each Canon frame drops most of the Nikon's
    # frames meanwhile (seen as gaps in seq); one that gives the Canon's frame up at once drops
    # next to none.
    expect(dropped < len(seqs) - 1, "the Nikon's frames were not dropped for the held file",
           "%d dropped beside %d written, seq %s" % (dropped, len(seqs), seqs))

    released_at = len(bridge.lines)
    bridge.wait_until(lambda ls: True if frames(ls, ca, released_at) else None, "a Canon frame once let go")
    expect(True, "the Canon's frames come again once its file is let go")
    for serial, camera in ids.items():
        bridge.call("stop-" + serial, "live_view_stop", camera_id=camera)
    ok, _ = is_jpeg(os.path.join(work, "frames", "ca01.jpg"))
    expect(ok, "the Canon's frame file is a whole JPEG")
    left = sorted(os.listdir(os.path.join(work, "frames")))
    expect(left == ["ca01.jpg", "nk01.jpg"], "nothing is left beside the frame files", str(left))


def check_capture(bridge, wine, hold_exe, work, ids):
    shots = os.path.join(work, "shots")
    os.makedirs(shots)
    earlier = b"the picture a viewer shows"
    with open(os.path.join(shots, "held.jpg"), "wb") as f:
        f.write(earlier)
    holder = Holder(wine, hold_exe, work, "shots/held.jpg")
    try:
        lines = bridge.call("cap", "capture", camera_id=ids["CA01"], path="shots/held.jpg")
    finally:
        holder.release()
    saved = [l for l in lines if l.get("event") == "picture_saved"]
    expect(len(saved) == 1 and not any(l.get("event") == "capture_failed" for l in lines),
           "a capture whose file is held is saved", json.dumps(lines))
    if not saved:
        return
    expect(saved[0].get("path") == "shots/held-1.jpg", "under the first free numbered name, reported there",
           saved[0].get("path", ""))
    ok, size = is_jpeg(os.path.join(shots, "held-1.jpg"))
    expect(ok and size == saved[0].get("size"), "the kept picture is whole")
    with open(os.path.join(shots, "held.jpg"), "rb") as f:
        expect(f.read() == earlier, "the held file is left as it was")
    left = sorted(os.listdir(shots))
    expect(left == ["held-1.jpg", "held.jpg"], "nothing else beside it", str(left))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--build", required=True, help="build-windows/")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    exe = os.path.join(args.build, "virtual-cameras", "brindle.exe")
    hold_exe = os.path.join(args.build, "brindle_hold_file.exe")

    work = tempfile.mkdtemp(prefix="brindle-held-")
    bridge = None
    try:
        with open(os.path.join(work, "world.json"), "w") as f:
            json.dump(WORLD, f)
        env = dict(os.environ, BRINDLE_WORLD=os.path.join(work, "world.json"))
        bridge = Bridge(args.wine, exe, work, env)
        bridge.wait_until(lambda ls: True if any(l.get("event") == "ready" for l in ls) else None, "ready")
        ids = {}
        for line in bridge.lines:
            if line.get("event") == "camera_attached":
                camera = line["camera_id"]
                ids[camera.split("#")[2].upper()] = camera
        for serial, camera in ids.items():
            lines = bridge.call("c-" + serial, "connect", camera_id=camera)
            if not any(l.get("event") == "session_opened" for l in lines):
                raise RuntimeError("no session on " + serial + ": " + json.dumps(lines))

        check_frames(bridge, args.wine, hold_exe, work, ids)
        check_capture(bridge, args.wine, hold_exe, work, ids)

        bridge.send({"command": "shutdown", "id": "end"})
        expect(bridge.process.wait(timeout=BOUND) == 0, "the bridge ends with 0")
    except (RuntimeError, subprocess.TimeoutExpired, OSError) as error:
        expect(False, "the run went through", str(error))
        if bridge is not None:
            with open(os.path.join(work, "bridge.err"), "rb") as f:
                sys.stderr.write(f.read().decode("utf-8", "replace")[-4000:])
            for line in bridge.lines[-40:]:
                sys.stderr.write(json.dumps(line)[:300] + "\n")
    finally:
        if bridge is not None and bridge.process.poll() is None:
            bridge.process.kill()
            bridge.process.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("held files check %s: %d failure(s)" % ("passed" if failures == 0 else "FAILED", failures))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
