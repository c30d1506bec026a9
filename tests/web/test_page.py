#!/usr/bin/python3
"""The web build in headless Chromium, held against the native build.

    tests/web/test_page.py ZIP NATIVE_BUILD_DIR [--shots DIR]

ZIP is dist/solstara-2006-invitation-<version>-web.zip; it is served by
scripts/serve-web.sh on 127.0.0.1 and opened in Debian's Chromium (headless,
SwiftShader's WebGL 2), driven through the DevTools protocol. The native
program in NATIVE_BUILD_DIR plays the same start for the comparisons.
Screenshots of the page go to DIR (default: a temporary folder).
Ends with "N passed, N failed"; exit code 1 when any check failed.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request
import zipfile

import websocket  # Debian's python3-websocket

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Generous: the machine may be busy, and the page draws on a software GL.
LOAD_LIMIT_S = 900
STEP_LIMIT_S = 300


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)


def wait_for(cond, limit_s, what, pump=None):
    """Polls cond until it holds or limit_s passes (then fails with what)."""
    until = time.monotonic() + limit_s
    while True:
        if pump:
            pump()
        value = cond()
        if value:
            return value
        if time.monotonic() > until:
            raise Failed(f"{what} (waited {limit_s} s)")
        time.sleep(0.25)


class Server:
    """scripts/serve-web.sh on a free port, serving a zip or a folder."""

    def __init__(self, what):
        self.proc = subprocess.Popen([os.path.join(ROOT, "scripts/serve-web.sh"), what, "--port", "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.close()
            raise Failed(f"serve-web.sh printed no address for {what}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Browser:
    """Headless Chromium with one page, driven through the DevTools protocol."""

    FLAGS = ["--headless", "--no-sandbox", "--use-angle=swiftshader", "--disable-gpu-sandbox", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--remote-debugging-port=0", "--window-size=1024,768"]

    def __init__(self, extra=()):
        self.profile = tempfile.mkdtemp(prefix="solstara-chromium-")
        self.log = open(os.path.join(self.profile, "chromium.log"), "w")
        self.proc = subprocess.Popen(["chromium", *self.FLAGS, *extra, f"--user-data-dir={self.profile}",
                                      "about:blank"], stdout=self.log, stderr=subprocess.STDOUT)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(), 120,
                 "Chromium did not open its DevTools port")
        port = int(open(port_file).read().split()[0])
        targets = wait_for(lambda: [t for t in json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
                                    if t.get("type") == "page"], 60, "Chromium shows no page")
        self.ws = websocket.create_connection(targets[0]["webSocketDebuggerUrl"], suppress_origin=True,
                                              timeout=STEP_LIMIT_S)
        self.next_id = 0
        self.console = []  # the page's console lines, in order
        self.call("Runtime.enable")
        self.call("Page.enable")

    def _take(self, msg):
        if msg.get("method") == "Runtime.consoleAPICalled":
            args = msg["params"].get("args", [])
            self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise Failed(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self._take(msg)

    def pump(self):
        """Takes the events that have arrived, without waiting."""
        self.ws.settimeout(0.05)
        try:
            while True:
                self._take(json.loads(self.ws.recv()))
        except websocket.WebSocketTimeoutException:
            pass
        finally:
            self.ws.settimeout(STEP_LIMIT_S)

    def eval(self, expr):
        r = self.call("Runtime.evaluate", expression=expr, returnByValue=True)
        if "exceptionDetails" in r:
            raise Failed(f"{expr}: {r['exceptionDetails'].get('text')}")
        return r["result"].get("value")

    def open(self, url):
        self.console.clear()
        self.call("Page.navigate", url=url)
        wait_for(lambda: self.eval("document.readyState") == "complete", 120, f"{url} did not load")

    def click(self, selector):
        """A real click (a user gesture, which sound needs) on the element's middle."""
        box = self.eval(f"(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect();"
                        f" return [r.x + r.width / 2, r.y + r.height / 2]; }})()")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def screenshot(self, path):
        import base64
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def message(self):
        return self.eval("document.getElementById('message').style.display === 'flex' ? "
                         "document.getElementById('message-text').textContent : ''")

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def read_png(data):
    """An 8-bit RGB or RGBA PNG (what the program writes and tests/golden
    keeps) as (width, height, rows of RGB bytes)."""
    import struct
    import zlib
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and ctype in (2, 6) and not interlace, f"PNG kind {depth}/{ctype}/{interlace}")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line[j] for j in range(stride) if j % bpp < 3))
        prev = line
    return w, h, rows


# The page draws through the renderer back end on WebGL 2 (SwiftShader here),
# not through the fixed-function GL the golden frames were drawn with (on
# llvmpipe). A pixel counts when a channel differs by more than the golden
# frames' channel tolerance (tests/support/test_support.cpp). The share of
# pixels each part may have: the share measured in the page plus 30 % of it
# (0.3 points at least), rounded up to a tenth; a part not listed keeps the
# golden frames' own. Measured (Chromium 156, SwiftShader): part1 0.80 %,
# part2 0.94, part3 2.69 (the hazard stripes' texture, minified), part5 2.43,
# part6 2.20, part7 1.86, part8 1.92, part9 0.84, part10 3.92 (the floor's
# moire, the posters), part11 0.35, part12 0.57, part13 0.98, part14 2.08,
# part15 1.18, part16 0.34. The differences are scattered pixels where the
# two rasterizers sample or round apart; on average the page is a little
# darker than the golden frames (part5: -0.2 of 255), the native back end on
# llvmpipe a little brighter (+0.5), which is why page and native back end
# differ from each other more (3 to 9 %) than either from the golden frames.
PAGE_SHARE = {1: 0.011, 2: 0.013, 3: 0.035, 5: 0.032, 6: 0.029, 7: 0.025, 8: 0.025, 9: 0.012, 10: 0.051,
              11: 0.007, 12: 0.009, 13: 0.013, 14: 0.028, 15: 0.016, 16: 0.007}


def golden_tolerance():
    text = open(os.path.join(ROOT, "tests/support/test_support.cpp")).read()
    ch = re.search(r"kChannelTolerance\s*=\s*([0-9.]+)", text)
    px = re.search(r"kPixelsBeyond\s*=\s*([0-9.eE-]+)", text)
    check(ch and px, "no golden tolerance in tests/support/test_support.cpp")
    return int(float(ch.group(1))), float(px.group(1))


def channel_tolerance():
    return golden_tolerance()[0]


def page_share(part):
    return PAGE_SHARE.get(part, golden_tolerance()[1])


def share_off(shot, kept):
    """The share of pixels off by more than the channel tolerance, or a
    reason the two cannot be compared."""
    ch = channel_tolerance()
    w, h, a = read_png(open(shot, "rb").read())
    kw, kh, b = read_png(open(kept, "rb").read())
    if (w, h) != (kw, kh):
        return f"size {w}x{h}, kept {kw}x{kh}"
    beyond = sum(1 for y in range(h) for x in range(w)
                 if any(abs(a[y][3 * x + c] - b[y][3 * x + c]) > ch for c in range(3)))
    return beyond / (w * h)


def golden_parts(build):
    """(part id, sync time) of the golden frames, as the native test chooses
    them: each part id's first entry, 2000 in (or half the entry), in
    SOLSTARA_WEB_GOLDEN's ids only when it names some (each costs a page load)."""
    starts = []
    for line in open(os.path.join(build, "data/timeline.cfg")):
        f = line.split()
        if len(f) >= 3 and not line.startswith("#") and f[1].lstrip("-").isdigit():
            starts.append((int(f[1]), int(f[2])))
    chosen = {}
    for i, (start, part) in enumerate(starts):
        end = starts[i + 1][0] if i + 1 < len(starts) else start + 8000
        chosen.setdefault(part, start + min(2000, (end - start) // 2))
    only = [int(x) for x in os.environ.get("SOLSTARA_WEB_GOLDEN", "").split(",") if x.strip()]
    return [(p, t) for p, t in sorted(chosen.items()) if not only or p in only]


# The page's decoder is libvorbis built here from Debian's source without
# -ffast-math; the native program links Debian's libvorbis, whose configure
# builds it with -O3 -ffast-math on x86. Those GCC-reordered float sums round
# a few samples the other way: over the music's first 3 s, 22 of 264600
# samples by 1, and none once the same source is built natively without
# -ffast-math (the page then matches it sample for sample). So the page's mix
# may differ from the native one by 1 in at most MIX_OFF_SHARE of its samples,
# by nothing more.
MIX_OFF_SHARE = 0.0003  # measured 0.0083 %
MIX_OFF_MAX = 1


def check_mix(mix, native_mix):
    check(len(mix) == len(native_mix), f"the page's mix holds {len(mix)} bytes, the native {len(native_mix)}")
    import array
    a, b = array.array("h"), array.array("h")
    a.frombytes(mix)
    b.frombytes(native_mix)
    if sys.byteorder != "little":
        a.byteswap()
        b.byteswap()
    off = [(i, abs(x - y)) for i, (x, y) in enumerate(zip(a, b)) if x != y]
    worst = max((d for _, d in off), default=0)
    print(f"  mix: {len(off)} of {len(a)} samples differ from the native mix, by at most {worst}", flush=True)
    check(worst <= MIX_OFF_MAX, f"sample {off[0][0] if off else 0}: the page's mix is off the native one by "
                                f"{worst}, more than {MIX_OFF_MAX} (a different decode or mix, not rounding)")
    check(len(off) <= MIX_OFF_SHARE * len(a), f"{len(off)} of {len(a)} samples differ from the native mix "
                                              f"(allowed {MIX_OFF_SHARE * len(a):.0f}), the first at frame "
                                              f"{off[0][0] // 2 if off else 0}")


def native_run(build, run_ms, mix_path, log_path):
    """The native program's start and first run_ms, headless, with its debug log."""
    env = dict(os.environ, SOLSTARA_CONFIG="20", SOLSTARA_RUN_MS=str(run_ms), SDL_VIDEODRIVER="offscreen",
               SDL_AUDIODRIVER="dummy", SOLSTARA_LOG=log_path, SOLSTARA_MIX_RECORD=f"3:{mix_path}",
               SOLSTARA_NO_BOXES="1")
    r = subprocess.run([os.path.join(build, "solstara")], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, timeout=LOAD_LIMIT_S)
    check(r.returncode == 0, f"the native run ended with {r.returncode}: {r.stderr[-500:]}")
    return open(log_path).read().splitlines()


def loading_lines(lines):
    """The loading sequence's lines: from the subsystems' start to the first
    line of the frame loop or the end. What names the machine's own things
    (the video and sound drivers, the GL driver and its extensions, the
    headless note) is left out."""
    out, inside = [], False
    for line in lines:
        if line.startswith("[init] --- subsystems"):
            inside = True
        if not inside:
            continue
        if line.startswith(("[debug]", "[mem]", "[exit]", "[run]", "[page]")):
            break
        if line.startswith(("[win] ", "[snd] ", "[gl] ", "[reload] ", "solstara: playing headless")):
            continue
        out.append(line)
    return out


def main():
    args = sys.argv[1:]
    shots = None
    if "--shots" in args:
        i = args.index("--shots")
        shots = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    zip_path, build = map(os.path.abspath, args)
    work = tempfile.mkdtemp(prefix="solstara-web-test-")
    shots = shots or os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    results = []

    def run(name, fn):
        start = time.monotonic()
        try:
            fn()
            results.append((name, None))
            print(f"[ PASS ] {name} ({time.monotonic() - start:.0f} s)", flush=True)
        except Exception as e:  # a failure of one check is reported, the others still run
            results.append((name, e))
            detail = str(e) if isinstance(e, Failed) else traceback.format_exc()
            print(f"[ FAIL ] {name}: {detail}", flush=True)

    native = {}

    def native_reference():
        native["lines"] = native_run(build, 5000, os.path.join(work, "native-mix.raw"),
                                     os.path.join(work, "native.log"))
        with open(os.path.join(work, "native-mix.raw"), "rb") as f:
            native["mix"] = f.read()
        check(len(native["mix"]) == 3 * 44100 * 4, f"the native mix holds {len(native['mix'])} bytes")

    run("native reference run", native_reference)

    server = Server(zip_path)
    # The same folder without its data package: the page must say so.
    nodata = os.path.join(work, "nodata")
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(nodata)
    for dirpath, _, files in os.walk(nodata):
        if "solstara.data" in files:
            os.remove(os.path.join(dirpath, "solstara.data"))
            nodata = dirpath
    server_nodata = Server(nodata)
    browser = Browser()
    try:
        def plays_with_sound_and_the_native_loading_log():
            # debug=1: the music clock in the title; mix=3: the mix kept;
            # run=30000: the run ends by itself (30 s of the page's time: frames on
            # a software GL are slow, the first ones slowest, compiling shaders).
            browser.open(server.url + "?debug=1&mix=3&run=30000")
            wait_for(lambda: browser.eval("!document.getElementById('play').disabled"), LOAD_LIMIT_S,
                     "the play button never became ready (data download)", browser.pump)
            browser.screenshot(os.path.join(shots, "start.png"))
            browser.click("#play")
            # The clock read from the page while it plays (the title, each
            # quarter of a second): it starts, moves on and never goes back.
            clock = lambda: int((re.search(r"TIME : \[(\d+)\]", browser.eval("document.title")) or [0, 0])[1])
            seen = []

            def ended():
                t = clock()
                if t > 0 and (not seen or t != seen[-1]):
                    seen.append(t)
                    if len(seen) == 1:
                        browser.screenshot(os.path.join(shots, "playing.png"))
                return "has ended" in browser.message()

            wait_for(ended, LOAD_LIMIT_S, "the run did not end", browser.pump)
            check(seen, "the music clock never started")
            check(all(b >= a for a, b in zip(seen, seen[1:])), f"the clock went back: {seen}")
            check(seen[-1] - seen[0] >= 1000, f"the music clock moved only from {seen[0]} to {seen[-1]} ms")
            print(f"  clock read {len(seen)} times, {seen[0]} to {seen[-1]} ms", flush=True)
            browser.pump()
            # The mix of the first 3 s, as the audio callback made it.
            mix = bytes.fromhex(browser.eval("window.solstaraMix()") or "")
            check(len(mix) == 3 * 44100 * 4, f"the page's mix holds {len(mix)} bytes, not 3 s")
            if native.get("mix"):
                check_mix(mix, native["mix"])
            page = loading_lines(browser.console)
            check(len(page) > 20, f"the page logged {len(page)} lines of the loading sequence")
            if native.get("lines"):
                want = loading_lines(native["lines"])
                if page != want:
                    first_diff = next((i for i, (a, b) in enumerate(zip(page, want)) if a != b),
                                      min(len(page), len(want)))
                    raise Failed(f"loading log differs at line {first_diff}: page "
                                 f"{page[first_diff:first_diff + 1]} native {want[first_diff:first_diff + 1]}")

        run("page plays: clock, sound, mix and loading log", plays_with_sound_and_the_native_loading_log)

        def message_cases():
            cases = [(server_nodata.url, "data could not be loaded"),
                     (server.url + "?size=999x1", "size=999x1"),
                     (server.url + "?speed=2", "speed (not an option)")]
            for url, words in cases:
                browser.open(url)
                text = wait_for(browser.message, STEP_LIMIT_S, f"{url}: no message", browser.pump)
                check(words in text, f"{url}: the message says {text!r}")

        run("page says what is wrong: data missing, bad options", message_cases)

        def golden_frames():
            # The still frames the native golden test draws (tests/golden,
            # 160x120), drawn by the program's still-frame mode in the page.
            # Every part is measured before the check fails.
            over = []
            for part, sync in golden_parts(build):
                browser.open(server.url + f"?shot={sync}&shotsize=160x120")
                wait_for(lambda: browser.eval("!document.getElementById('play').disabled"), LOAD_LIMIT_S,
                         "the play button never became ready", browser.pump)
                browser.click("#play")
                text = wait_for(browser.message, LOAD_LIMIT_S, f"part {part}: the still frame never came", browser.pump)
                check("is drawn" in text, f"part {part}: {text}")
                png = bytes.fromhex(browser.eval("window.solstaraFile('/shot.png')") or "")
                check(png, f"part {part}: the page holds no /shot.png")
                shot = os.path.join(shots, f"part{part}.png")
                with open(shot, "wb") as f:
                    f.write(png)
                off = share_off(shot, os.path.join(ROOT, "tests/golden", f"part{part}.png"))
                check(not isinstance(off, str), f"part {part}: {off}")
                allowed = page_share(part)
                print(f"  part {part} at sync {sync}: {100 * off:.2f} % of the pixels off (allowed "
                      f"{100 * allowed:.2f} %)", flush=True)
                if off > allowed:
                    over.append(f"part {part} at sync {sync}: {100 * off:.2f} % off, allowed {100 * allowed:.2f} %")
            check(not over, "; ".join(over) + f" (see {shots})")

        run("page draws the golden frames", golden_frames)
    except BaseException:
        server.close()
        server_nodata.close()
        raise
    finally:
        browser.close()

    def without_webgl2():
        b = Browser(["--disable-3d-apis"])
        try:
            b.open(server.url)
            text = wait_for(b.message, STEP_LIMIT_S, "no message without WebGL 2", b.pump)
            check("WebGL 2" in text, f"the message says {text!r}")
            b.screenshot(os.path.join(shots, "no-webgl2.png"))
        finally:
            b.close()

    run("page without WebGL 2 says so", without_webgl2)
    server.close()
    server_nodata.close()
    failed = sum(1 for _, e in results if e)
    print(f"screenshots in {shots}")
    print(f"{len(results) - failed} passed, {failed} failed")
    if not failed:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    # A stop from outside still closes the browser and the servers.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    sys.exit(main())
