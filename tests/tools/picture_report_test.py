#!/usr/bin/python3
"""tools/picture-report's beat response, near-still and typed-line contrast
figures, measured on short captures made here whose figures are known: flat
grey frames whose level follows the beat (or does not), or drifts by known
steps; a typed line whose ground turns light after it completes."""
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


class TypedLineContrast(unittest.TestCase):
    def test_a_line_that_loses_its_ground_after_completion_is_caught(self):
        # One line stands complete over bars 30-31 (55.4-57.2 s): white ink
        # on black for its first 40 frames, then on a light grey (180) that
        # leaves it at about 2:1 for its last 15. Measured at completion
        # alone it would read 21:1 throughout.
        import importlib.machinery
        import importlib.util
        import numpy as np
        fonts = os.path.join(ROOT, "build", "data", "fonts.dat")
        if not os.path.exists(fonts):
            self.skipTest("no glyph file: build the demo first")
        loader = importlib.machinery.SourceFileLoader("picture_report", TOOL)
        tool = importlib.util.module_from_spec(importlib.util.spec_from_loader("picture_report", loader))
        loader.exec_module(tool)
        glyphs = np.fromfile(fonts, np.uint8).astype(np.float32)[:42 * 1024].reshape(42, 32, 32)
        w, h, text, x, y = 512, 384, "solstara", -0.9, 0.5
        line = tool.LineGeometry(text, x, y, w, h, glyphs)
        self.assertEqual(len(line.chars), len(text))
        a, b = 30, 31
        k0, k1 = first_frame(a), first_frame(b)
        raw, trace = bytearray(), []
        for i in range(k1 - k0):
            frame = np.full((h, w, 3), 0 if i < 40 else 180, np.uint8)
            for ir, ic, _, _ in line.chars:
                frame[ir, ic] = 255
            raw += frame.tobytes()
            trace += [f"F {(k0 + i) * 1000.0 / FPS:.3f}", f"T {x} {y} 0.9 1.0 0 {text}"]
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                            "-s", f"{w}x{h}", "-framerate", str(FPS), "-i", "-", "-c:v", "ffv1", "-pix_fmt", "bgr0",
                            os.path.join(tmp, "demo.nut")], input=bytes(raw), check=True)
            with open(os.path.join(tmp, "text.trace"), "w") as f:
                f.write("\n".join(trace) + "\n")
            out = os.path.join(tmp, "report.json")
            subprocess.run([TOOL, "--reuse", "--bars", f"{a}-{b}", "--fps", str(FPS), "--size", f"{w}x{h}",
                            "--out", tmp, "--json", out], check=True, stdout=subprocess.DEVNULL)
            with open(out) as f:
                lines = json.load(f)["text"]
        self.assertEqual(len(lines), 1)
        r = lines[0]
        grey = (180 / 255.0 + 0.055) / 1.055
        low = 1.05 / (grey ** 2.4 + 0.05)
        self.assertAlmostEqual(r["contrast_median"], 21.0, delta=0.1)
        self.assertAlmostEqual(r["contrast_worst10"], low, delta=0.05)
        self.assertAlmostEqual(r["worst_frame_worst10"], low, delta=0.05)
        self.assertAlmostEqual(r["worst_frame_s"], (k0 + 40) / FPS, delta=0.05)
        self.assertAlmostEqual(r["readable_s"], 40 / FPS, delta=0.05)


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
