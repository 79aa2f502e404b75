#!/usr/bin/env python3
"""A small host for the Brindle bridge: the road of a picture on every camera.

It starts the bridge in interactive mode, waits for the cameras to be announced, then for
each camera: connects it, fires the shutter, finds the new picture the way each maker
reports it, downloads it into a folder, and prints what it saw on the way.

    examples/photo_host.py [--bridge build/brindle] [--out pictures] [--world FILE --cameras N]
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

    def __init__(self, binary, world=None):
        args = [binary, "--interactive"] + (["--world", world] if world else [])
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, bufsize=0)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(json.loads(raw))
        self.lines.put(None)

    def send(self, **command):
        line = json.dumps(command, separators=(",", ":")) + "\n"
        self.proc.stdin.write(line.encode("utf-8"))
        self.proc.stdin.flush()

    def wait_for(self, match, timeout=15.0, show=True):
        """Returns the first line for which match(line) is true; prints the lines it passes."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no matching line from the bridge")
            line = self.lines.get(timeout=left)
            if line is None:
                raise EOFError("the bridge ended")
            if show:
                print("  <", json.dumps(line)[:160])
            if match(line):
                return line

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

    bridge.send(command="connect", camera_id=cid)
    opened = bridge.wait_for(of_camera(cid, "session_opened", "error"))
    if opened["event"] != "session_opened":
        return f"could not connect: {opened.get('hresult')}"

    # WPD event lines may come before the trigger's own line: keep the new objects seen
    # while waiting for it.
    added = []

    def fired_or_added(line):
        if of_camera(cid, "object_added")(line):
            added.append(line["item_id"])
            return False
        return of_camera(cid, "message", "error")(line)

    bridge.send(command="trigger", camera_id=cid)
    fired = bridge.wait_for(fired_or_added)
    if fired["event"] == "error":
        return f"shutter failed: {fired.get('message')}"

    # Where the new picture shows up depends on the maker.
    if vendor == CANON:
        poll = bridge.wait_for(lambda l: of_camera(cid, "canon_event_data")(l) and canon_new_handles(l["data_hex"]))
        item = hex(canon_new_handles(poll["data_hex"])[-1])
    elif vendor == SONY:
        item = SONY_SHOT_HANDLE
        bridge.send(command="sony_describe", camera_id=cid)
        bridge.wait_for(of_camera(cid, "sony_object_info", "download_failed"))
    else:
        item = added[0] if added else bridge.wait_for(of_camera(cid, "object_added"))["item_id"]
        bridge.send(command="describe", camera_id=cid, item_id=item)
        bridge.wait_for(of_camera(cid, "object_info", "download_failed"))

    path = os.path.join(folder, f"{camera['name'].replace(' ', '_')}.jpg")
    bridge.send(command="download", camera_id=cid, item_id=item, path=path)
    done = bridge.wait_for(of_camera(cid, "download_finished", "download_failed"))
    bridge.send(command="disconnect", camera_id=cid)
    bridge.wait_for(of_camera(cid, "session_closed"), show=False)
    if done["event"] == "download_failed":
        return f"download failed: {done.get('message')}"
    return f"saved {os.path.getsize(path)} bytes to {path}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bridge", default=os.path.join("build", "brindle"))
    parser.add_argument("--out", default="pictures")
    parser.add_argument("--cameras", type=int, default=3, help="cameras to wait for")
    parser.add_argument("--world", help="a world file for the bridge (docs/world.md)")
    args = parser.parse_args()

    bridge = Bridge(args.bridge, args.world)
    cameras = []
    print("waiting for cameras")
    try:
        while len(cameras) < args.cameras:
            cameras.append(bridge.wait_for(lambda l: l["event"] == "camera_attached", timeout=5))
    except TimeoutError:
        pass

    results = [(c["name"], take_picture(bridge, c, args.out)) for c in cameras]
    status = bridge.close()

    print("\nwhat happened:")
    for name, result in results:
        print(f"  {name}: {result}")
    print(f"bridge exited with status {status}")
    return 0 if results and all(r.startswith("saved") for _, r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
