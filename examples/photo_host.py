#!/usr/bin/env python3
"""A small host for the Brindle bridge: the road of a picture on every camera.

It starts the bridge in interactive mode, waits for the cameras to be announced, then for
each camera: connects it, fires the shutter, finds the new picture the way each maker
reports it, downloads it into a folder, and prints what it saw on the way.

It speaks protocol 2 by default: every command carries an id, and the bridge answers each
with its lines and command_done (or command_rejected), so the host never guesses how long
to wait. With --protocol 1 it speaks the original protocol, where the host recognises the
end of a command by the events it expects. Commands are written with json.dumps' defaults
(spaces, \\u escapes); the bridge reads any JSON.

    examples/photo_host.py [--bridge build/brindle] [--out pictures] [--protocol 2]
                           [--world FILE --cameras N]
"""

import argparse
import json
import os
import queue
import struct
import subprocess
import sys
import threading
import time

CANON, NIKON, SONY = 1193, 1200, 1356
SONY_SHOT_HANDLE = "0xFFFFC001"
CANON_OBJECT_ADDED_EX = 0xC181


class Bridge:
    """The bridge process, with its lines parsed as they arrive."""

    def __init__(self, binary, protocol, world=None):
        self.protocol = protocol
        args = [binary, "--interactive"] + (["--protocol", "2"] if protocol == 2 else [])
        args += ["--world", world] if world else []
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.lines = queue.Queue()
        self.passed = []  # lines taken from the bridge that no wait has used yet
        self.requests = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(json.loads(raw))
        self.lines.put(None)

    def send(self, **command):
        self.proc.stdin.write((json.dumps(command) + "\n").encode("ascii"))
        self.proc.stdin.flush()

    def wait_for(self, match, timeout=15.0, fresh=False):
        """Returns (and uses up) the first line for which match(line) is true: among the lines passed
        over before, unless `fresh`, then among the new ones."""
        for i, line in enumerate([] if fresh else self.passed):
            if match(line):
                return self.passed.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no matching line from the bridge")
            line = self.lines.get(timeout=left)
            if line is None:
                raise EOFError("the bridge ended")
            print("  <", json.dumps(line)[:160])
            if match(line):
                return line
            self.passed.append(line)

    def call(self, command, **fields):
        """Protocol 2: runs one command; returns its lines, the last being command_done or command_rejected."""
        self.requests += 1
        rid = str(self.requests)
        self.send(id=rid, command=command, **fields)
        lines = []
        while not lines or lines[-1]["event"] not in ("command_done", "command_rejected"):
            lines.append(self.wait_for(lambda l: l.get("id") == rid))
        return lines

    def run(self, command, ends, **fields):
        """Runs one command on a camera; returns the line, among the events `ends`, that tells how it went."""
        if self.protocol == 2:
            lines = self.call(command, **fields)
            return next((l for l in lines if l["event"] in ends), lines[-1])
        # Protocol 1: the reply is the next line of the camera with one of these events.
        self.send(command=command, **fields)
        return self.wait_for(of_camera(fields["camera_id"], *ends), fresh=True)

    def cameras(self, expected):
        """The cameras announced at start: protocol 2 says when they all are; protocol 1 waits a while."""
        found = []
        try:
            while self.protocol == 2 or len(found) < expected:
                line = self.wait_for(lambda l: l["event"] in ("camera_attached", "ready", "fatal"), timeout=5)
                if line["event"] == "ready":
                    break
                if line["event"] == "camera_attached":
                    found.append(line)
        except TimeoutError:
            pass
        return found

    def close(self):
        self.send(command="shutdown")
        self.proc.stdin.close()
        return self.proc.wait(timeout=10)


def canon_new_handles(data_hex):
    """Object handles of the ObjectAddedEx records in a Canon event poll."""
    data = bytes.fromhex(data_hex)
    handles, offset = [], 0
    while offset + 8 <= len(data):
        size, code = struct.unpack_from("<II", data, offset)
        if size < 8 or offset + size > len(data) or (size == 8 and code == 0):
            break
        if code == CANON_OBJECT_ADDED_EX and size >= 12:
            handles.append(struct.unpack_from("<I", data, offset + 8)[0])
        offset += size
    return handles


def of_camera(camera_id, *events):
    return lambda line: line.get("camera_id") == camera_id and line.get("event") in events


def take_picture(bridge, camera, folder):
    cid, vendor = camera["camera_id"], camera["vendor_id"]
    print(f"\n== {camera['name']} (vendor {vendor})")

    opened = bridge.run("connect", ("session_opened", "error"), camera_id=cid)
    if opened["event"] != "session_opened":
        return f"could not connect: {opened.get('hresult', opened.get('reason'))}"

    fired = bridge.run("trigger", ("shutter_released", "message", "error"), camera_id=cid)
    if fired["event"] not in ("shutter_released", "message"):
        return f"shutter failed: {fired.get('message', fired.get('reason'))}"

    # Where the new picture shows up depends on the maker.
    if vendor == CANON:
        poll = bridge.wait_for(lambda l: of_camera(cid, "canon_event_data")(l) and canon_new_handles(l["data_hex"]))
        item = hex(canon_new_handles(poll["data_hex"])[-1])
    elif vendor == SONY:
        item = SONY_SHOT_HANDLE
        bridge.run("sony_describe", ("sony_object_info", "download_failed"), camera_id=cid)
    else:
        item = bridge.wait_for(of_camera(cid, "object_added"))["item_id"]
        bridge.run("describe", ("object_info", "download_failed"), camera_id=cid, item_id=item)

    path = os.path.join(folder, f"{camera['name'].replace(' ', '_')}.jpg")
    done = bridge.run("download", ("download_finished", "download_failed"), camera_id=cid, item_id=item, path=path)
    bridge.run("disconnect", ("session_closed",), camera_id=cid)
    if done["event"] != "download_finished":
        return f"download failed: {done.get('message', done.get('reason'))}"
    return f"saved {os.path.getsize(path)} bytes to {path}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bridge", default=os.path.join("build", "brindle"))
    parser.add_argument("--out", default="pictures")
    parser.add_argument("--protocol", type=int, choices=(1, 2), default=2)
    parser.add_argument("--cameras", type=int, default=3, help="protocol 1: cameras to wait for")
    parser.add_argument("--world", help="a world file for the bridge (docs/world.md)")
    args = parser.parse_args()

    bridge = Bridge(args.bridge, args.protocol, args.world)
    print("waiting for cameras")
    cameras = bridge.cameras(args.cameras)
    results = [(c["name"], take_picture(bridge, c, args.out)) for c in cameras]
    status = bridge.close()

    print("\nwhat happened:")
    for name, result in results:
        print(f"  {name}: {result}")
    print(f"bridge exited with status {status}")
    return 0 if results and all(r.startswith("saved") for _, r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
