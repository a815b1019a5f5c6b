#!/usr/bin/env python3
"""The lighting editor in whole runs of the game, driven by a scripted side window over TCP.

  run_lighting_editor.py <exe> session   hello, tracks, route positions, camera offsets,
                                         screenshots, bad messages and refused peers; the track
                                         file the side window saves is what the next run reads
  run_lighting_editor.py <exe> flood     a line of 100 MB dropped; the frame time with a side
                                         window that floods the link with messages that move
                                         nothing, and with one that floods route moves, each
                                         against a quiet one
  run_lighting_editor.py <exe> keys      its port taken: no side window, and Escape quits
  run_lighting_editor.py <exe> refusals  what a side window may not have the game do: write a
                                         screenshot through a link (symbolic or hard) or into
                                         a pipe, name one with a line feed, a C1 control or a
                                         direction override, place the camera nowhere, show a
                                         look of absurd numbers; and the camera file beside the
                                         executable a link, which is not written through

The game runs in a private folder at 320x240 with a fixed step and seed; VORN_LIGHTING_PORT=0
lets it take any free port, which it logs."""
import json
import math
import os
import re
import shutil
import socket
import stat
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from png_pixels import pixel_rows  # noqa: E402

EXE = sys.argv[1]
# How long any wait on the game may last: it answers once a frame, and on a loaded 8-core
# machine a modern frame can take a minute or more (the first ones compile their programs).
WAIT = 240
MODE = sys.argv[2]
DATA = os.path.join(os.path.dirname(EXE), "data", "TheVornRemastered", "assets")


def fail(why, log=None):
    print("FAILED:", why)
    if log and os.path.exists(log):
        print("---- log ----")
        print(open(log, errors="replace").read()[-20000:])
    sys.exit(1)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG as (width, height, channels, rows of bytes)."""
    return pixel_rows(path)


def mean_rgb(path):
    w, h, ch, rows = read_png(path)
    total = [0, 0, 0]
    for row in rows:
        for x in range(w):
            for k in range(3):
                total[k] += row[x * ch + k]
    return [t / (w * h) for t in total]


def picture_difference(a, b):
    wa, ha, ca, ra = read_png(a)
    wb, hb, cb, rb = read_png(b)
    assert (wa, ha) == (wb, hb)
    d = 0
    for y in range(ha):
        for x in range(wa):
            d += sum(abs(ra[y][x * ca + k] - rb[y][x * cb + k]) for k in range(3))
    return d / (wa * ha * 3)


class Game:
    def __init__(self, work, lighting, tag, port="0", keys=None, exe=EXE):
        self.work, self.log = work, os.path.join(work, tag + ".log")
        config = os.path.join(work, "config", "TheVornRemastered")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "settings.json"), "w") as f:
            json.dump({"windowWidth": 320, "windowHeight": 240}, f)
        env = dict(os.environ, APPDATA=os.path.join(work, "config"), SDL_AUDIODRIVER="dummy",
                   VORN_MATERIAL_BC7=os.environ.get("VORN_MATERIAL_BC7", "0"), VORN_FRAME_DT="0.1",
                   VORN_PIPELINE_DT="0.1", VORN_SEED="3", VORN_LIGHTING_PORT=port, VORN_LIGHTING_DIR=lighting,
                   # The editor's stage is a backdrop, whose probe grid bakes whole in its first
                   # frame: on a CPU rasteriser that frame outlasts the protocol's waits here.
                   VORN_PROBE_GRID_OFF="1")
        if keys:
            env["VORN_KEYS"] = keys
        self.out = open(self.log, "w")
        self.proc = subprocess.Popen([exe, "--state", "lighting:stage1", "--windowed"], cwd=work, env=env,
                                     stdout=self.out, stderr=subprocess.STDOUT)
        self.port = None
        if port != "0":
            return
        end = time.time() + WAIT
        while time.time() < end and self.port is None:
            m = re.search(r"lighting editor: stage stage1, listening on 127\.0\.0\.1:(\d+)", self.text())
            if m:
                self.port = int(m.group(1))
            elif self.proc.poll() is not None:
                fail("the game ended before it listened", self.log)
            time.sleep(0.1)
        if self.port is None:
            fail("no listening line", self.log)

    def text(self):
        return open(self.log, errors="replace").read()

    def wait(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("the game did not end", self.log)

    def expect(self, line):
        if line not in self.text():
            fail("no line \"%s\"" % line, self.log)


class SideWindow:
    def __init__(self, port, source="127.0.0.1"):
        self.sock = socket.socket()
        self.sock.bind((source, 0))
        self.sock.connect(("127.0.0.1", port))
        self.sock.settimeout(WAIT)
        self.buffer = b""

    def send(self, message):
        self.sock.sendall(json.dumps(message).encode() + b"\n")

    def raw(self, data):
        self.sock.sendall(data)

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(text)

    def next(self, op):
        while True:
            m = self.line()
            if m is None:
                fail("the link ended while waiting for \"%s\"" % op)
            if m.get("op") == op:
                return m

    def at(self, message):
        """Sends a message and returns the "at" report that follows it."""
        self.send(message)
        return self.next("at")


def close(a, b, tol=1e-4):
    return abs(a - b) <= tol * max(1.0, abs(a), abs(b))


def same_vec(a, b, tol=1e-4):
    return all(close(x, y, tol) for x, y in zip(a, b))


def place_on_route(hello, route, s):
    """Where a distance falls along a route, from the hello's routes."""
    r = hello["routes"][max(0, min(route, len(hello["routes"]) - 1))]
    total = sum(r["lengths"])
    s = max(0.0, min(s, total))
    run = 0.0
    for i, (c, length) in enumerate(zip(r["checkpoints"], r["lengths"])):
        if i + 1 == len(r["checkpoints"]) or run + length > s:
            return s, c, max(0.0, min(1.0, (s - run) / length))
        run += length


def expected_eye(at):
    """The camera that the path camera and the offsets give."""
    pe, pt, o = at["pathEye"], at["pathTarget"], at["offsets"]
    d = [pe[i] - pt[i] for i in range(3)]
    dist = max(math.sqrt(sum(v * v for v in d)), 0.001)
    yaw = math.atan2(d[0], d[2]) + o["yaw"]
    pitch = max(-1.5, min(1.5, math.asin(max(-1, min(1, d[1] / dist))) + o["pitch"]))
    target = [pt[i] + o["pan"][i] for i in range(3)]
    r = dist * o["zoom"]
    return [target[0] + math.sin(yaw) * math.cos(pitch) * r, target[1] + math.sin(pitch) * r,
            target[2] + math.cos(yaw) * math.cos(pitch) * r], target


def wait_for_file(path, game, timeout=WAIT):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            time.sleep(0.2)
            return
        time.sleep(0.1)
    fail("no screenshot " + path, game.log)


CHANGED_TRACK = {
    "stage": "stage1",
    "look": {"ssao": 0.9, "dirt": 0.5},
    "keys": [
        {"checkpoint": 0, "at": 0, "ease": "linear", "ambient": 2.5, "ambientColor": [1.0, 0.6, 0.4], "exposure": 1.8},
        {"checkpoint": 1, "at": 0.5, "ease": "hold", "group": "fog", "fogStart": 2, "fogEnd": 12,
         "fogColor": [0.9, 0.2, 0.2]},
    ],
}


def session(work, lighting):
    game = Game(work, lighting, "first")
    # A peer from another loopback address is refused; the real side window then connects.
    stranger = SideWindow(game.port, "127.0.0.2")
    stranger.sock.settimeout(WAIT)
    try:
        if stranger.sock.recv(1) != b"":
            fail("the stranger was served")
    except socket.timeout:
        fail("the stranger was neither served nor refused", game.log)
    side = SideWindow(game.port)
    hello = side.next("hello")
    if hello["stage"] != "stage1" or not hello["file"].endswith("stage1.json"):
        fail("hello: %s" % json.dumps(hello)[:300])
    sample = json.load(open(os.path.join(lighting, "stage1.json")))
    if hello["track"] != sample:
        fail("hello: not the track file's document")
    if len(hello["defaults"]) != 30 or len(hello["lookDefaults"]) != 12:
        fail("hello: the defaults")
    if hello["defaults"]["fogEnd"] != 90 or hello["defaults"]["fogStart"] != 25:
        fail("hello: the defaults carry the stage's fog: %s" % hello["defaults"])
    route = hello["routes"][0]
    if route["checkpoints"] != [0, 1] or len(route["lengths"]) != 2 or route["forks"] != [0]:
        fail("hello: the routes %s" % hello["routes"])
    first = side.next("at")
    if first["s"] != 0 or first["checkpoint"] != 0 or first["free"] or first["eye"] != first["pathEye"]:
        fail("the first report: %s" % first)
    # A second side window while one is connected is refused.
    second = SideWindow(game.port)
    second.sock.settimeout(WAIT)
    if second.sock.recv(1) != b"":
        fail("a second side window was served")

    # Along the route: into the second checkpoint, where the sample track is warm and hazy.
    length0 = route["lengths"][0]
    s = length0 + route["lengths"][1] * 0.5
    at = side.at({"op": "goto", "route": 0, "s": s})
    want = place_on_route(hello, 0, s)
    if not (close(at["s"], want[0]) and at["checkpoint"] == want[1] and close(at["along"], want[2])):
        fail("goto: %s, not %s" % ((at["s"], at["checkpoint"], at["along"]), want))
    if at["eye"] != at["pathEye"] or at["target"] != at["pathTarget"] or at["free"]:
        fail("goto: the camera is not the path camera")
    sample_values = at["values"]
    if not (sample_values["ambient"] > 1.2 and sample_values["exposure"] > 1.2 and sample_values["fogEnd"] < 60):
        fail("the sample track's values in the second checkpoint: %s" % sample_values)
    at = side.at({"op": "goto", "s": 1e6})  # beyond the end: the route's end, the route kept
    if not (at["route"] == 0 and close(at["s"], sum(route["lengths"])) and at["along"] == 1):
        fail("goto beyond the end: %s" % at)
    at = side.at({"op": "goto", "s": length0})  # a boundary belongs to the later checkpoint
    if not (at["checkpoint"] == 1 and at["along"] == 0):
        fail("goto to a boundary: %s" % at)
    side.at({"op": "goto", "s": s})
    side.send({"op": "shot", "file": "sample.png"})
    side.next("at")
    wait_for_file(os.path.join(work, "sample.png"), game)

    # A changed track: shown at once, reported back.
    at = side.at({"op": "track", "track": CHANGED_TRACK})
    values = at["values"]
    if not (close(values["ambient"], 2.5) and close(values["exposure"], 1.8) and close(values["fogEnd"], 12)):
        fail("the changed track's values: %s" % values)
    if not close(at["look"]["ssao"], 0.9) or not close(at["look"]["dirt"], 0.5):
        fail("the changed track's extras: %s" % at["look"])
    side.send({"op": "shot", "file": "changed.png"})
    side.next("at")
    wait_for_file(os.path.join(work, "changed.png"), game)

    # Camera offsets: the report's camera is the one the offsets give.
    at = side.at({"op": "camera", "yaw": 0.6, "pitch": 0.2, "zoom": 1.4})
    eye, target = expected_eye(at)
    if not (at["free"] and same_vec(at["eye"], eye, 1e-3) and same_vec(at["target"], target, 1e-3)):
        fail("camera: %s against %s" % (at, eye))
    at = side.at({"op": "camera", "zoom": 0.8})  # only the zoom changes
    if not (close(at["offsets"]["yaw"], 0.6) and close(at["offsets"]["zoom"], 0.8)):
        fail("camera zoom: %s" % at["offsets"])
    at = side.at({"op": "camera", "pan": [0.5, 0, -1]})
    eye, target = expected_eye(at)
    if not (same_vec(at["target"], target, 1e-3) and same_vec(at["eye"], eye, 1e-3)):
        fail("camera pan: %s" % at)
    side.send({"op": "shot", "file": "turned.png"})
    side.next("at")
    wait_for_file(os.path.join(work, "turned.png"), game)
    # The stage's cars blow up on request; the reply counts them against the stage's list.
    stage_def = json.load(open(os.path.join(os.path.dirname(EXE), "data", "TheVorn", "assets", "gamedata", "stages",
                                            "stage1.json")))
    side.send({"op": "explode"})
    exploded = side.next("exploded")
    side.next("at")  # the report that every message brings
    cars = len(stage_def.get("carExplosions", {}).get("props", []))
    if exploded["cars"] != cars or not 1 <= exploded["blown"] <= cars:
        fail("explode: %s for %d cars" % (exploded, cars), game.log)
    at = side.at({"op": "camera", "reset": True, "yaw": 0.5})
    if not (close(at["offsets"]["yaw"], 0.5) and at["offsets"]["pitch"] == 0 and at["offsets"]["zoom"] == 1
            and at["offsets"]["pan"] == [0, 0, 0]):
        fail("camera reset: %s" % at["offsets"])
    at = side.at({"op": "camera", "reset": True})
    if at["free"] or at["eye"] != at["pathEye"]:
        fail("camera reset: not the path camera")
    changed_values = at["values"]

    # Bad messages: each warned, the state (the last good track) kept, a report each.
    bad = [b'{"op": "goto", "s": "far"}', b'{"op": "camera", "pan": [1, 2]}', b'{"op": "track", "track": {"keys": [5]}}',
           b'{"op": "track", "track": {"keys": [{"at": "half"}]}}', b'[1, 2]', b'{"s": 3}', b'{"op": "jump"}',
           b'{"op": "shot", "file": "../escape.png"}', b'\x00\x01\xff\xfe garbage \x80']
    for message in bad:
        side.raw(message + b"\n")
    side.send({"op": "goto"})
    at = side.next("at")
    while at["values"] != changed_values or at["s"] != s:
        at = side.next("at")
    many = {"keys": [{} for _ in range(5000)]}
    at = side.at({"op": "track", "track": many})
    if at["values"] != changed_values:
        fail("a track of 5000 keys replaced the last good one")
    time.sleep(0.5)
    text = game.text()
    for line in ["lighting editor: unknown message 'jump'", "lighting editor: unknown message ''",
                 "lighting editor: bad message: ", "5000 keys, more than a track may hold",
                 "lighting editor: bad message: a screenshot is written only under a plain file name (not '../escape.png')",
                 "lighting editor: a connection from 127.0.0.2:", "lighting editor: a second side window ("]:
        if line not in text:
            fail("no line \"%s\"" % line, game.log)
    if os.path.exists(os.path.join(os.path.dirname(work), "escape.png")):
        fail("a screenshot outside the working folder")

    # The side window saves the track (the game never writes it) and quits the game once the
    # camera has stayed still long enough to be written.
    still = at
    # The camera is written once it has stayed still for half a second of the game's time, a
    # tenth of a second a frame here: a few frames' round trips (a camera message changing
    # nothing brings a report after its frame), however slowly a loaded machine draws them.
    for _ in range(8):
        side.at({"op": "camera"})
    with open(os.path.join(lighting, "stage1.json"), "w") as f:
        json.dump(CHANGED_TRACK, f, indent=1)
    side.send({"op": "quit"})
    code = game.wait()
    if code != 0:
        fail("exit code %d" % code, game.log)
    # The camera file beside the executable holds the still camera, as its last log line says.
    cameras = re.findall(r"lighting editor: camera (\{.*\})", game.text())
    if not cameras:
        fail("no camera line", game.log)
    logged = json.loads(cameras[-1])
    written = json.load(open(os.path.join(os.path.dirname(EXE), "lighting_camera.json")))
    if written != logged:
        fail("the camera file %s is not the logged camera %s" % (written, logged))
    if not (logged["stage"] == "stage1" and logged["route"] == 0 and close(logged["s"], s) and logged["zoom"] == 1
            and same_vec(logged["eye"], still["eye"]) and same_vec(logged["target"], still["target"])):
        fail("the camera file %s against the last report %s" % (logged, still))

    # The next run reads the saved file back: the same document and the same look.
    again = Game(work, lighting, "second")
    side = SideWindow(again.port)
    hello = side.next("hello")
    if hello["track"] != CHANGED_TRACK:
        fail("the saved track read back: %s" % hello["track"])
    side.next("at")
    at = side.at({"op": "goto", "s": s})
    if at["values"] != changed_values:
        fail("the saved track's look: %s against %s" % (at["values"], changed_values))
    # Half a message, a stall, then the side window leaves in the middle of the next one: the
    # complete messages are handled, the game goes on meanwhile and then quits.
    side.raw(b'{"op": "shot", "file": "last')
    time.sleep(2)
    if again.proc.poll() is not None:
        fail("the game ended on half a message", again.log)
    side.raw(b'.png"}\n{"op": "goto", "s"')
    side.sock.close()
    code = again.wait()
    if code != 0:
        fail("exit code %d" % code, again.log)
    again.expect("lighting editor: the side window went away")
    if not os.path.exists(os.path.join(work, "last.png")):
        fail("the message before the cut was not handled", again.log)

    sample_mean, changed_mean = mean_rgb(os.path.join(work, "sample.png")), mean_rgb(os.path.join(work, "changed.png"))
    moved = picture_difference(os.path.join(work, "changed.png"), os.path.join(work, "turned.png"))
    print("mean colour with the sample track %s, with the changed one %s; the turned camera moves pixels by %.1f"
          % ([round(v, 1) for v in sample_mean], [round(v, 1) for v in changed_mean], moved))
    if not changed_mean[0] > changed_mean[2] + 15:
        fail("the changed track's red fog does not show")
    # The automatic exposure brings the two pictures' brightness together; their colours differ.
    if sum(abs(c - m) for c, m in zip(changed_mean, sample_mean)) < 15:
        fail("the picture did not change with the track")
    if moved < 5:
        fail("the camera offset did not move the picture")
    keep = os.environ.get("VORN_KEEP_SHOTS")
    if keep:
        for name in ("sample.png", "changed.png", "turned.png", "last.png"):
            shutil.copy(os.path.join(work, name), os.path.join(keep, name))


def flood(work, lighting):
    game = Game(work, lighting, "flood")
    side = SideWindow(game.port)
    side.next("hello")
    side.next("at")
    marks = iter(range(1, 1000))

    def caught_up():
        """Sends a camera turn of its own and reads the reports until one shows it: what was
        sent before it has been handled."""
        yaw = next(marks) * 1e-3
        side.send({"op": "camera", "yaw": yaw})
        while not close(side.next("at")["offsets"]["yaw"], yaw):
            pass

    # A line of 100 MB: the game drops it a share a frame, without holding the frames.
    sender = threading.Thread(target=lambda: side.sock.sendall(b"x" * (100 << 20) + b"\n"), daemon=True)
    sender.start()
    sender.join(WAIT)
    caught_up()
    game.expect("more than 4194304 bytes, dropped")

    def intervals(batch, seconds):
        """The times between the reports (the game sends one a frame while it handles messages)
        while the side window answers each report with a batch. Two batches ahead keep the
        game's share of messages waiting in every frame; no backlog outlives the window."""
        for _ in range(2):
            side.raw(batch())
        stamps, start = [], time.time()
        # The set time, and on until enough reports came: a loaded machine draws few frames.
        while time.time() < start + seconds or (len(stamps) < 8 and time.time() < start + 120):
            side.next("at")
            stamps.append(time.time())
            side.raw(batch())
        caught_up()
        return [b - a for a, b in zip(stamps, stamps[1:])][2:]

    turns = iter(range(1 << 30))
    # One camera turn a frame: the quiet side window.
    quiet = lambda: b'{"op":"camera","yaw":%.4f}\n' % ((next(turns) % 100) * 0.001)
    # Messages that move nothing, more than the game takes in a frame: ops it does not know,
    # values that are no message, lines that are no JSON. What they cost is the link's own:
    # reading, cutting, parsing and refusing.
    idle = lambda: (b"".join(b'{"op":"idle","n":%d}\n' % next(turns) for _ in range(48)) + b"[1, 2]\n" * 16 +
                    b"\x00\xff{{\n" * 16)
    # Route positions, as many as the game takes in a frame: the stage and the camera move
    # with each frame's last one, real work on top of the link's.
    route = lambda: b"".join(b'{"op":"goto","s":%d}\n' % (next(turns) % 20) for _ in range(64))

    before = intervals(quiet, 6)
    unmoved = intervals(idle, 10)
    moved = intervals(route, 10)
    after = intervals(quiet, 6)
    q = (statistics.median(before) + statistics.median(after)) / 2
    i, m = statistics.median(unmoved), statistics.median(moved)
    print("frame time from the reports: quiet median %.1f ms (%d + %d frames), a flood that moves nothing %.1f ms "
          "(%d frames), a flood of route moves %.1f ms (%d frames)"
          % (q * 1000, len(before), len(after), i * 1000, len(unmoved), m * 1000, len(moved)))
    if min(len(before), len(after), len(unmoved), len(moved)) < 5:
        fail("too few frames measured", game.log)
    # The link's own cost: a flood that moves nothing leaves the frames as they were, within
    # what the machine's other work changes between two windows.
    if i > q * 1.5 + 0.05:
        fail("a flood that moves nothing slowed the frames: %.1f ms against %.1f ms" % (i * 1000, q * 1000))
    # Route moves are real work on top (measured alone they add a fifth); the bound leaves
    # room for a loaded machine, not for a flood that holds the frames.
    if m > q * 3 + 0.1:
        fail("a flood of route moves slowed the frames: %.1f ms against %.1f ms" % (m * 1000, q * 1000))
    # Warnings of every kind about the flood share one limit: 20, then one line that says so.
    text = game.text()
    told = len(re.findall(r"\[WARN \] lighting editor: (bad message|unknown message)", text))
    if told > 20 or text.count("lighting editor: more bad messages from the side window, not logged") != 1:
        fail("%d warnings about the flood's messages" % told, game.log)
    # The side window vanishes (a reset, not an orderly end) with megabytes of route moves
    # still unread: the game drops them and sees it go within the lines it has already read,
    # where an orderly end would wait behind them, handed out 64 messages a frame.
    burst = route() * 64
    side.sock.setblocking(False)
    try:
        while True:
            side.sock.send(burst)
    except (BlockingIOError, InterruptedError):
        pass
    side.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    side.sock.close()
    if game.wait() != 0:
        fail("exit code", game.log)
    game.expect("lighting editor: the side window went away")


def keys(work, lighting):
    # The port is taken: the editor says so and runs on without a side window; its keys still
    # work, and Escape ends the run.
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", 0))
    blocker.listen(1)
    port = blocker.getsockname()[1]
    game = Game(work, lighting, "keys", port=str(port), keys="40:Home:2,60:Escape:2")
    # The whole run, its first frames' compile and 60 frames, before Escape ends it.
    code = game.wait(600)
    blocker.close()
    if code != 0:
        fail("exit code %d" % code, game.log)
    game.expect("lighting editor: cannot listen on 127.0.0.1:%d" % port)
    if "listening on 127.0.0.1" in game.text():
        fail("listened on a port that was taken", game.log)


def refusals(work, lighting):
    # The game runs from a folder of its own (the executable linked or copied there, its data
    # beside it linked), so that the camera file beside it can be a link to a file elsewhere.
    game_dir = os.path.join(work, "game")
    os.makedirs(game_dir)
    exe = os.path.join(game_dir, "vorn")
    try:
        os.link(EXE, exe)
    except OSError:
        shutil.copy2(EXE, exe)
    os.symlink(os.path.join(os.path.dirname(EXE), "data"), os.path.join(game_dir, "data"))
    outside = os.path.join(work, "outside")
    os.makedirs(outside)
    victims = {name: os.path.join(outside, name) for name in ("camera.json", "shot.png", "hard.png")}
    for path in victims.values():
        with open(path, "w") as f:
            f.write("keep")
    camera_file = os.path.join(game_dir, "lighting_camera.json")
    os.symlink(victims["camera.json"], camera_file)
    os.symlink(victims["shot.png"], os.path.join(work, "linked.png"))
    os.mkfifo(os.path.join(work, "piped.png"))
    os.link(victims["hard.png"], os.path.join(work, "hard.png"))

    game = Game(work, lighting, "refusals", exe=exe)
    side = SideWindow(game.port)
    side.next("hello")
    start = side.next("at")
    # Screenshots through a link, into a pipe, under a name with a line feed, a C1 control or a
    # direction override: each refused, and the game goes on to write the next one. A name that
    # is a hard link to a file elsewhere gets a picture of its own, the file elsewhere kept.
    for name in ("linked.png", "piped.png", "feed\nline.png", "next\u0085line.png", "a\u202egnp.exe", "hard.png"):
        side.send({"op": "shot", "file": name})
        side.next("at")
    side.send({"op": "shot", "file": "after.png"})
    side.next("at")
    wait_for_file(os.path.join(work, "after.png"), game)
    # Camera numbers no camera can use, and a track whose look no look can use: each refused
    # whole, the camera and the look kept, every number of the report a number.
    for message in ({"op": "camera", "zoom": 3.4e38}, {"op": "camera", "zoom": 0}, {"op": "camera", "zoom": -5},
                    {"op": "camera", "pan": [3.4e38, 0, 0]}, {"op": "camera", "yaw": 1e30},
                    {"op": "track", "track": {"keys": [{"exposure": 3.4e38}]}},
                    {"op": "track", "track": {"keys": [{"bloom": -1e308}]}}):
        at = side.at(message)
        if at["offsets"] != start["offsets"] or at["eye"] != start["eye"] or at["values"] != start["values"]:
            fail("%s changed the camera or the look: %s" % (json.dumps(message), json.dumps(at)[:400]), game.log)
        if None in at["eye"] + at["target"] or None in at["values"].values():
            fail("%s left a number that is none: %s" % (json.dumps(message), json.dumps(at)[:400]), game.log)
    # The camera still for long enough to be written: the link beside the executable is not
    # written through.
    for _ in range(8):
        side.at({"op": "camera"})
    side.send({"op": "quit"})
    code = game.wait()
    if code != 0:
        fail("exit code %d" % code, game.log)
    for line in ["[WARN ] screenshot linked.png not written (a symbolic link: not followed)",
                 "[WARN ] screenshot piped.png not written (not a regular file)",
                 "[info ] screenshot after.png",
                 "lighting editor: bad message: a screenshot is written only under a plain file name "
                 "(not 'feed\\x0aline.png')",
                 "lighting editor: bad message: a screenshot is written only under a plain file name "
                 "(not 'next\\u0085line.png')",
                 "lighting editor: bad message: a screenshot is written only under a plain file name "
                 "(not 'a\\u202egnp.exe')",
                 "[info ] screenshot hard.png",
                 'lighting editor: bad message: "zoom" 3.4e+38 is outside 0.05..20',
                 'lighting editor: bad message: "zoom" 0 is outside 0.05..20',
                 'lighting editor: bad message: "zoom" -5 is outside 0.05..20',
                 'lighting editor: bad message: "pan" 3.4e+38 is outside -10000..10000',
                 'lighting editor: bad message: "yaw" 1e+30 is outside -10000..10000',
                 'lighting editor: bad message: "exposure" 3.4e+38 is beyond 1000 either way',
                 'lighting editor: bad message: "bloom" -1e+308 is beyond the range of a float',
                 "[WARN ] lighting editor: %s not written (%s is a symbolic link: not followed)"
                 % (camera_file, camera_file),
                 "lighting editor: camera {"]:
        game.expect(line)
    for name, path in victims.items():
        if open(path).read() != "keep":
            fail("%s was written through its link" % name, game.log)
    if not (os.path.islink(camera_file) and os.path.islink(os.path.join(work, "linked.png"))):
        fail("a link was replaced", game.log)
    if not stat.S_ISFIFO(os.stat(os.path.join(work, "piped.png")).st_mode):
        fail("the pipe was replaced", game.log)
    if any("line" in name or "gnp" in name for name in os.listdir(work)):
        fail("a screenshot under a name that does not show as it is: %s" % os.listdir(work), game.log)
    with open(os.path.join(work, "hard.png"), "rb") as f:
        if f.read(4) != b"\x89PNG":
            fail("hard.png is no picture", game.log)
    keep = os.environ.get("VORN_KEEP_SHOTS")
    if keep:
        for path in (game.log, os.path.join(work, "after.png"), os.path.join(work, "hard.png")):
            shutil.copy(path, os.path.join(keep, os.path.basename(path)))


def main():
    work = tempfile.mkdtemp(prefix="lighting_editor_")
    try:
        lighting = os.path.join(work, "lighting")
        shutil.copytree(os.path.join(DATA, "lighting"), lighting)
        {"session": session, "flood": flood, "keys": keys, "refusals": refusals}[MODE](work, lighting)
        print("ok: lighting editor " + MODE)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
