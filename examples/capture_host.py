#!/usr/bin/env python3
"""A photo host for the Brindle bridge that knows no camera maker.

It starts the bridge in protocol 2, connects every camera the bridge announces, prints its
settings (`get_settings`) and sets one (the ISO, with `set_setting`, to the next number the
camera offers), then takes a picture on each with one `capture` command: the bridge fires the
shutter, finds the new picture, saves it into the folder under the camera's file name and
deletes it from the camera. The host only reads `settings`, `setting_changed`,
`picture_saved` or `capture_failed`; it never looks at a maker.

With --tether SECONDS it captures nothing: it connects every camera with `auto_download`
into the folder and prints the pictures the bridge saves for that long, whoever takes them
(the cameras' own shutter buttons; on the native build a world's `press_shutter` actions).

With --live-view SECONDS it shows what a booth's screen would: every camera that has live
view streams for that long into a file of its own in the folder (live-1.jpg, live-2.jpg ...,
always one whole picture, to be shown by any viewer that reloads it), the rate of each is
printed every second, and halfway through each takes its picture while it streams.

    examples/capture_host.py [--bridge build/brindle] [--out pictures] [--keep]
                             [--tether SECONDS | --live-view SECONDS]
                             [--world FILE] [--world-control PATH]
"""

import argparse
import json
import os
import queue
import subprocess
import sys
import threading
import time


class Bridge:
    """The bridge in protocol 2: lines parsed as they arrive, commands with ids."""

    def __init__(self, binary, extra):
        args = [binary, "--interactive", "--protocol", "2"] + extra
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.lines = queue.Queue()
        self.requests = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(json.loads(raw))
        self.lines.put(None)

    def next_line(self, timeout):
        line = self.lines.get(timeout=timeout)
        if line is None:
            raise EOFError("the bridge ended")
        return line

    def send(self, command, **fields):
        """Writes one command; returns its id."""
        self.requests += 1
        rid = str(self.requests)
        self.proc.stdin.write((json.dumps(dict(id=rid, command=command, **fields)) + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        return rid

    def close(self):
        self.send("shutdown")
        self.proc.stdin.close()
        return self.proc.wait(timeout=30)


def live_view(bridge, args):
    """Streams every camera with live view into a file and captures halfway; returns the
    cameras and what happened to each."""
    cameras, results, pending, streams, files = {}, {}, {}, {}, []
    frames = {}  # camera_id -> frames in the last second
    start = shot = stop = None
    last_report = time.monotonic()
    while True:
        now = time.monotonic()
        if start is not None and shot is None and now >= start + args.live_view / 2:
            shot = now
            for cid in streams:
                pending[bridge.send("capture", camera_id=cid, path=args.out + os.sep)] = ("capture", cid)
        if start is not None and stop is None and now >= start + args.live_view:
            stop = now
            for cid in streams:
                pending[bridge.send("live_view_stop", camera_id=cid)] = ("live_view_stop", cid)
        if now - last_report >= 1.0 and frames:
            print("  frames a second: " + ", ".join(f"{cameras[c]} {n}" for c, n in frames.items()))
            frames = {c: 0 for c in frames}
            last_report = now
        try:
            line = bridge.next_line(0.1)
        except queue.Empty:
            continue
        event, rid, cid = line["event"], line.get("id"), line.get("camera_id")
        if event == "live_view_frame":
            frames[cid] = frames.get(cid, 0) + 1
            continue
        if event != "download_progress":
            print("  <", json.dumps(line)[:160])
        if event == "camera_attached":
            cameras[cid] = line["name"]
        elif event == "ready":
            if not cameras:
                break
            for camera_id in cameras:
                pending[bridge.send("connect", camera_id=camera_id)] = ("connect", camera_id)
        elif event == "session_opened" and rid in pending:
            path = os.path.join(args.out, f"live-{len(files) + 1}.jpg")
            files.append(path)
            pending[bridge.send("live_view_start", camera_id=cid, fps=10, path=path)] = ("live_view_start", cid)
        elif event == "command_done" and pending.get(rid, ("",))[0] == "live_view_start":
            camera_id = pending[rid][1]
            streams[camera_id] = True
            frames[camera_id] = 0
            if start is None:
                start = time.monotonic()
        elif event == "picture_saved":
            results.setdefault(cid, []).append(f"saved {line['size']} bytes to {line['path']} while streaming")
        elif event in ("capture_failed", "error") and rid in pending:
            results.setdefault(cid, []).append(f"{event}: {line['message']}")
        elif event == "live_view_stopped":
            results.setdefault(cid, []).append(f"live view stopped ({line['reason']}, {line['dropped']} dropped)")
        elif event == "command_rejected":
            what, camera_id = pending.pop(rid, ("?", None))
            results.setdefault(camera_id, []).append(f"{what} rejected: {line['reason']}")
        if event in ("command_done", "command_rejected"):
            pending.pop(rid, None)
            if stop is not None and not pending:
                break
            if start is None and not pending:
                break  # no camera has live view
    return cameras, results
def next_iso(setting):
    """The ISO number the camera offers after its current one (the first when it is on auto)."""
    numbers = [c for c in setting["choices"] if c.isdigit()]
    if not numbers:
        return None
    if setting["value"] in numbers:
        return numbers[(numbers.index(setting["value"]) + 1) % len(numbers)]
    return numbers[0]


def print_settings(name, settings):
    print(f"  settings of {name}:")
    for key, setting in settings.items():
        print(f"    {key}: {setting['value']} ({len(setting['choices'])} choices: "
              f"{', '.join(setting['choices'][:6])}{', ...' if len(setting['choices']) > 6 else ''})")


def capture(bridge, args, pending, camera_id):
    fields = {"keep": "true"} if args.keep else {}
    pending[bridge.send("capture", camera_id=camera_id, path=args.out + os.sep, **fields)] = ("capture", camera_id)


def run(bridge, args):
    """Reads the bridge's lines and drives it; returns what happened, one text per camera."""
    cameras = {}  # camera_id -> name
    pending = {}  # request id -> (what, camera_id)
    results = {}  # camera_id -> result text
    deadline = None
    while True:
        timeout = 60.0 if deadline is None else max(0.0, deadline - time.monotonic())
        try:
            line = bridge.next_line(timeout)
        except queue.Empty:
            break  # the tethering time is over (or the bridge went quiet)
        event, rid, cid = line["event"], line.get("id"), line.get("camera_id")
        if event not in ("download_progress",):
            print("  <", json.dumps(line)[:160])

        if event == "camera_attached":
            cameras[cid] = line["name"]
        elif event == "ready":
            if not cameras:
                break
            for camera_id in cameras:
                fields = {"auto_download": args.out} if args.tether else {}
                pending[bridge.send("connect", camera_id=camera_id, **fields)] = ("connect", camera_id)
            if args.tether:
                deadline = time.monotonic() + args.tether
        elif event == "session_opened" and rid in pending and not args.tether:
            pending[bridge.send("get_settings", camera_id=cid)] = ("get_settings", cid)
        elif event == "settings" and rid in pending:
            print_settings(cameras[cid], line["settings"])
            iso = next_iso(line["settings"]["iso"]) if "iso" in line["settings"] else None
            if iso is not None:
                pending[bridge.send("set_setting", camera_id=cid, name="iso", value=iso)] = ("set_setting", cid)
            else:
                capture(bridge, args, pending, cid)
        elif event == "setting_changed":
            results.setdefault(cid, []).append(f"set {line['name']} to {line['value']}"
                                               + ("" if rid else " (on the camera)"))
        elif event == "picture_saved":
            results.setdefault(cid, [])
            results[cid].append(f"saved {line['size']} bytes to {line['path']}")
        elif event in ("download_failed", "delete_failed") and rid is None:  # tethering
            results.setdefault(cid, []).append(f"{event}: {line['message']}")
        elif event in ("capture_failed", "error") and rid in pending:
            results.setdefault(cid, []).append(f"{event} ({line.get('step', '')}): {line['message']}")
        elif event == "setting_failed" and rid in pending:
            results.setdefault(cid, []).append(f"setting_failed: {line['name']} {line['value']}: {line['message']}")
        elif event == "command_rejected":
            what, camera_id = pending.pop(rid, ("?", None))
            results.setdefault(camera_id, []).append(f"{what} rejected: {line['reason']}")
            if what == "set_setting":
                capture(bridge, args, pending, camera_id)
        elif event == "command_done":
            what, camera_id = pending.pop(rid, ("?", None))
            if what == "set_setting":
                capture(bridge, args, pending, camera_id)
        if event in ("command_done", "command_rejected") and not pending and not args.tether:
            break  # every camera connected (or not) and every capture ended
    return cameras, results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bridge", default=os.path.join("build", "brindle"))
    parser.add_argument("--out", default="pictures", help="the folder the pictures go into")
    parser.add_argument("--keep", action="store_true", help="leave the pictures on the cameras too")
    parser.add_argument("--tether", type=float, metavar="SECONDS",
                        help="tether every camera for this long instead of capturing")
    parser.add_argument("--live-view", type=float, metavar="SECONDS",
                        help="stream every camera's live view into files this long, capturing halfway")
    parser.add_argument("--world", help="a world file for the bridge (docs/world.md)")
    parser.add_argument("--world-control", help="a control pipe for the bridge (docs/world.md)")
    args = parser.parse_args()

    extra = (["--world", args.world] if args.world else []) + \
            (["--world-control", args.world_control] if args.world_control else [])
    bridge = Bridge(args.bridge, extra)
    cameras, results = live_view(bridge, args) if args.live_view else run(bridge, args)
    status = bridge.close()

    print("\nwhat happened:")
    for camera_id, name in cameras.items():
        for result in results.get(camera_id, ["no picture"]):
            print(f"  {name}: {result}")
    print(f"bridge exited with status {status}")
    saved = [r for rs in results.values() for r in rs if r.startswith("saved")]
    failed = [r for rs in results.values() for r in rs if not r.startswith(("saved", "set "))]
    if args.tether:
        return 0 if not failed else 1
    if args.live_view:
        return 0 if saved and not any("rejected" in r and "live_view" not in r for r in failed) else 1
    return 0 if cameras and len(saved) == len(cameras) and not failed else 1


if __name__ == "__main__":
    sys.exit(main())
