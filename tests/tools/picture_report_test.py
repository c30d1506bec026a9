#!/usr/bin/python3
"""tools/picture-report's beat response and near-still figures, measured on
short captures made here whose figures are known: flat grey frames whose
level follows the beat (or does not), or drifts by known steps."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "picture-report")
FPS, W, H = 30, 32, 24
BEAT_S = 60.0 / 130.0
BAR_S = 4 * BEAT_S


def first_frame(bar):
    # The capture's first frame: the first at or after the bar line.
    k = int(bar * BAR_S * FPS)
    return k if k / FPS >= bar * BAR_S - 1e-9 else k + 1


def report(tmp, bars, level):
    """Writes a capture of bars (a, b) whose frame at t seconds (from the
    bar line) is all grey level(i, t), i counting frames from 0, and returns
    the report on it."""
    a, b = bars
    k0, k1 = first_frame(a), first_frame(b)
    raw = bytearray()
    for i in range(k1 - k0):
        t = (k0 + i) / FPS - a * BAR_S
        raw += bytes([int(level(i, t))]) * (W * H * 3)
    nut = os.path.join(tmp, "demo.nut")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                    "-s", f"{W}x{H}", "-framerate", str(FPS), "-i", "-", "-c:v", "ffv1", "-pix_fmt", "bgr0", nut],
                   input=bytes(raw), check=True)
    out = os.path.join(tmp, "report.json")
    subprocess.run([TOOL, "--reuse", "--bars", f"{a}-{b}", "--fps", str(FPS), "--size", f"{W}x{H}",
                    "--out", tmp, "--json", out], check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        r = json.load(f)
    return {s["section"]: s for s in r["sections"]}, r


def phase(t):
    return (t / BEAT_S) % 1.0


class BeatResponse(unittest.TestCase):
    def test_a_flash_on_the_beat_answers_it_and_a_steady_flicker_does_not(self):
        # Bars 20-28: the spin's last four bars flicker by 4 every frame and
        # nothing else; the trench's first four add 40 in the first eighth
        # of every beat.
        def level(i, t):
            base = 100 + 4 * (i % 2)
            return base + (40 if t >= 4 * BAR_S and phase(t) < 0.125 else 0)

        with tempfile.TemporaryDirectory() as tmp:
            s, _ = report(tmp, (20, 28), level)
        self.assertAlmostEqual(s["spin"]["beat_brightness"], 1.0, delta=0.02)
        self.assertAlmostEqual(s["spin"]["beat_motion"], 1.0, delta=0.02)
        # First eighth about 142, last five eighths about 102.
        self.assertAlmostEqual(s["trench"]["beat_brightness"], 142 / 102, delta=0.03)
        # The step up into the flash (about 40) against the flicker's 4.
        self.assertGreater(s["trench"]["beat_motion"], 3.0)

    def test_a_flash_late_in_the_beat_reads_as_less_than_none(self):
        def level(i, t):
            return 100 + (40 if 0.5 <= phase(t) < 0.625 else 0)

        with tempfile.TemporaryDirectory() as tmp:
            s, _ = report(tmp, (24, 28), level)
        self.assertLess(s["trench"]["beat_brightness"], 0.95)


class NearStill(unittest.TestCase):
    def test_the_longest_near_still_stretch_and_the_holds_over_six_seconds(self):
        # Over the crash (bars 48-56, 14.8 s), on flat frames whose every step
        # of 1 is 0.75 on the 320x180 copy (the picture is 240 of its 320):
        #   0-2 s   a flicker of 20: moving
        #   2-9 s   a step of 1 on 7 frames of 10: 0.525 a frame, near still
        #   9-10 s  the flicker again
        #   10 s-   a step of 1 on 9 frames of 10: 0.675 a frame, not near still
        def level(i, t):
            if t < 2 or 9 <= t < 10:
                return 100 + 20 * (i % 2)
            if t < 9:
                return 40 + sum(1 for j in range(i) if j % 10 < 7) - sum(1 for j in range(60) if j % 10 < 7)
            return 60 + (i - 300) * 9 // 10

        with tempfile.TemporaryDirectory() as tmp:
            s, r = report(tmp, (48, 56), level)
        crash = s["crash"]
        self.assertAlmostEqual(crash["near_still_s"], 7.0, delta=0.1)
        self.assertAlmostEqual(crash["near_still_from_s"], 48 * BAR_S + 2, delta=0.1)
        self.assertEqual(len(r["near_still_stretches"]), 1)
        self.assertAlmostEqual(r["near_still_stretches"][0]["length_s"], 7.0, delta=0.1)


class BadInput(unittest.TestCase):
    def test_bad_options_get_a_line_and_no_traceback(self):
        with tempfile.TemporaryDirectory() as tmp:
            for args in (["--size", "big"], ["--size", "100x100"], ["--bars", "9-3"], ["--fps", "0"],
                         ["--reuse", "--out", os.path.join(tmp, "none")]):
                with self.subTest(args=args):
                    p = subprocess.run([TOOL] + args, capture_output=True, text=True)
                    self.assertNotEqual(p.returncode, 0)
                    self.assertIn("picture-report:", p.stderr)
                    self.assertNotIn("Traceback", p.stderr)


if __name__ == "__main__":
    unittest.main()
