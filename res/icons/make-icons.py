#!/usr/bin/env python3
"""Draws the program icon (a white arrow down onto a tray, on a blue tile) for
each size it is shown at, every edge on a whole pixel so that the small sizes
stay sharp, and the scalable version from the 48-pixel drawing.

    res/icons/make-icons.py    (needs rsvg-convert from librsvg2-bin)

Writes quillfen-N.png for every size in SIZES and quillfen.svg beside itself;
the results are committed, so a build needs none of this.
"""
import pathlib
import subprocess

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
HERE = pathlib.Path(__file__).resolve().parent


def drawing(n):
    s = n / 16
    inset = max(1, round(s))
    radius = max(2, round(2.5 * s))
    shaft = 2 * max(1, round(s))
    cx = n // 2
    top = round(3 * s)
    head = round(7 * s)
    half = round(4 * s)
    tip = head + half
    bar_y = tip + max(1, round(s))
    bar_h = max(2, round(1.5 * s))
    bar_x = round(4 * s)
    side = n - 2 * inset
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{n}" height="{n}" viewBox="0 0 {n} {n}">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3a8ee6"/>
      <stop offset="1" stop-color="#1b5fae"/>
    </linearGradient>
  </defs>
  <rect x="{inset}" y="{inset}" width="{side}" height="{side}" rx="{radius}" fill="url(#tile)"/>
  <g fill="#ffffff" shape-rendering="crispEdges">
    <rect x="{cx - shaft // 2}" y="{top}" width="{shaft}" height="{head - top}"/>
    <rect x="{bar_x}" y="{bar_y}" width="{n - 2 * bar_x}" height="{bar_h}"/>
  </g>
  <path d="M{cx - half} {head}H{cx + half}L{cx} {tip}Z" fill="#ffffff"/>
</svg>
"""


def main():
    for n in SIZES:
        svg = drawing(n)
        png = HERE / f"quillfen-{n}.png"
        subprocess.run(["rsvg-convert", "-w", str(n), "-h", str(n), "-o", str(png)],
                       input=svg.encode(), check=True)
    (HERE / "quillfen.svg").write_text(drawing(48))


if __name__ == "__main__":
    main()
