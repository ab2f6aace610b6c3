#!/usr/bin/env python3
"""Draws the in-match emoji as SVG frames into assets/sprites/emoji/.

Each emoji is a round face in the board's warm yellow with its own features, drawn again for every
frame with a small change (a blink, a bounce, a growing tear), so that playing the frames in order
makes it flicker and come alive. Standard library only. For developers: the frames are committed,
so builds never run this; running it again writes the same files.
"""

import math
import os

FRAMES = 6
SIZE = 120
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "sprites", "emoji")

INK = "#4a2800"
OUTLINE = "#b86a00"


def face(frame, top="#fff4a8", bottom="#ffc21a", edge=OUTLINE, gradient_id="f"):
    return (
        f'<defs><radialGradient id="{gradient_id}" cx="42%" cy="34%" r="70%">'
        f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></radialGradient></defs>'
        f'<circle cx="60" cy="63" r="50" fill="#000000" fill-opacity="0.18"/>'
        f'<circle cx="60" cy="60" r="50" fill="url(#{gradient_id})" stroke="{edge}" stroke-width="4"/>'
        f'<ellipse cx="46" cy="30" rx="20" ry="9" fill="#ffffff" fill-opacity="0.45"/>'
    )


def bounce(frame):
    """A small squash and stretch around the face's centre, different on every frame."""
    scale = 1 + 0.06 * math.sin(frame / FRAMES * 2 * math.pi)
    return f"translate(60 60) scale({scale:.3f} {2 - scale:.3f}) translate(-60 -60)"


def eyes(frame, blink_at=None, y=50, rx=6, ry=9):
    closed = blink_at is not None and frame == blink_at
    if closed:
        return (f'<path d="M34 {y} Q42 {y + 5} 50 {y}" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>'
                f'<path d="M70 {y} Q78 {y + 5} 86 {y}" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>')
    return (f'<ellipse cx="42" cy="{y}" rx="{rx}" ry="{ry}" fill="{INK}"/><ellipse cx="78" cy="{y}" rx="{rx}" ry="{ry}" fill="{INK}"/>'
            f'<circle cx="44" cy="{y - 3}" r="2.2" fill="#ffffff"/><circle cx="80" cy="{y - 3}" r="2.2" fill="#ffffff"/>')


def heart(cx, cy, size, color="#e8264d"):
    s = size
    return (f'<path d="M{cx} {cy + s * 0.9} C{cx - s * 1.4} {cy - s * 0.1} {cx - s * 0.9} {cy - s * 1.2} {cx} {cy - s * 0.45} '
            f'C{cx + s * 0.9} {cy - s * 1.2} {cx + s * 1.4} {cy - s * 0.1} {cx} {cy + s * 0.9} Z" fill="{color}" '
            f'stroke="#9b0c2b" stroke-width="1.5"/>'
            f'<ellipse cx="{cx - s * 0.45:.1f}" cy="{cy - s * 0.5:.1f}" rx="{s * 0.22:.1f}" ry="{s * 0.14:.1f}" fill="#ffffff" fill-opacity="0.7"/>')


def grin(frame):
    open_ = 10 + 6 * abs(math.sin(frame / FRAMES * 2 * math.pi))
    return (eyes(frame, blink_at=3) +
            f'<path d="M32 68 Q60 {68 + open_ * 2.4:.1f} 88 68 Z" fill="#7a1f1f" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>'
            f'<path d="M36 69 H84 Q82 75 80 76 H40 Q38 75 36 69 Z" fill="#ffffff"/>'
            f'<ellipse cx="60" cy="{70 + open_ * 1.5:.1f}" rx="11" ry="{open_ * 0.35:.1f}" fill="#ff7b8a"/>')


def laugh(frame):
    tear = 3 + frame * 1.2
    shake = 2 if frame % 2 else -2
    return (f'<g transform="translate({shake} 0)">'
            f'<path d="M32 50 L46 44 L32 38" stroke="{INK}" stroke-width="5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="M88 50 L74 44 L88 38" stroke="{INK}" stroke-width="5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="M28 62 Q60 112 92 62 Z" fill="#7a1f1f" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>'
            f'<path d="M32 63 H88 Q86 70 84 71 H36 Q34 70 32 63 Z" fill="#ffffff"/>'
            f'<ellipse cx="60" cy="88" rx="13" ry="6" fill="#ff7b8a"/></g>'
            f'<path d="M22 {50 + tear * 0.5:.1f} Q14 {58 + tear:.1f} 20 {64 + tear:.1f} Q27 {60 + tear:.1f} 22 {50 + tear * 0.5:.1f} Z" fill="#5ec8ff" stroke="#1e88e5" stroke-width="1.5"/>'
            f'<path d="M98 {50 + tear * 0.5:.1f} Q106 {58 + tear:.1f} 100 {64 + tear:.1f} Q93 {60 + tear:.1f} 98 {50 + tear * 0.5:.1f} Z" fill="#5ec8ff" stroke="#1e88e5" stroke-width="1.5"/>')


def love(frame):
    size = 10 + 3 * math.sin(frame / FRAMES * 2 * math.pi)
    return (heart(42, 50, size) + heart(78, 50, size) +
            f'<path d="M38 74 Q60 94 82 74" stroke="{INK}" stroke-width="5" fill="none" stroke-linecap="round"/>'
            f'<ellipse cx="30" cy="70" rx="8" ry="5" fill="#ff6b8b" fill-opacity="0.55"/>'
            f'<ellipse cx="90" cy="70" rx="8" ry="5" fill="#ff6b8b" fill-opacity="0.55"/>' +
            heart(96, 30 - frame * 2, 5 + frame * 0.5, "#ff4d6d"))


def wink(frame):
    lid = min(frame, FRAMES - 1 - frame, 2) / 2  # closes and opens again
    right = (f'<path d="M70 50 Q78 {50 + 6 * lid:.1f} 86 50" stroke="{INK}" stroke-width="4.5" fill="none" stroke-linecap="round"/>'
             if lid > 0.4 else
             f'<ellipse cx="78" cy="50" rx="6" ry="{9 * (1 - lid):.1f}" fill="{INK}"/>')
    return (f'<ellipse cx="42" cy="50" rx="6" ry="9" fill="{INK}"/><circle cx="44" cy="47" r="2.2" fill="#ffffff"/>' + right +
            f'<path d="M36 72 Q62 92 86 68" stroke="{INK}" stroke-width="5" fill="none" stroke-linecap="round"/>'
            f'<path d="M62 80 Q70 {90 + lid * 4:.1f} 76 78" fill="#ff6f7f" stroke="{INK}" stroke-width="2.5"/>')


def wow(frame):
    mouth = 7 + frame * 1.3
    lift = 2 * (frame % 2)
    return (f'<path d="M32 {34 - lift} Q42 {26 - lift} 52 {32 - lift}" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>'
            f'<path d="M68 {32 - lift} Q78 {26 - lift} 88 {34 - lift}" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>'
            f'<circle cx="42" cy="50" r="10" fill="#ffffff" stroke="{INK}" stroke-width="3"/><circle cx="42" cy="51" r="5" fill="{INK}"/>'
            f'<circle cx="78" cy="50" r="10" fill="#ffffff" stroke="{INK}" stroke-width="3"/><circle cx="78" cy="51" r="5" fill="{INK}"/>'
            f'<ellipse cx="60" cy="82" rx="{mouth * 0.8:.1f}" ry="{mouth:.1f}" fill="#7a1f1f" stroke="{INK}" stroke-width="3"/>')


def cry(frame):
    drop = (frame * 6) % 30
    return (f'<path d="M32 42 Q40 38 50 44" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>'
            f'<path d="M70 44 Q80 38 88 42" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>'
            f'<path d="M34 54 Q42 60 50 54" stroke="{INK}" stroke-width="4.5" fill="none" stroke-linecap="round"/>'
            f'<path d="M70 54 Q78 60 86 54" stroke="{INK}" stroke-width="4.5" fill="none" stroke-linecap="round"/>'
            f'<path d="M40 86 Q60 70 80 86" stroke="{INK}" stroke-width="5" fill="none" stroke-linecap="round"/>'
            f'<rect x="37" y="58" width="9" height="{24 + drop * 0.3:.1f}" rx="4.5" fill="#5ec8ff" fill-opacity="0.8"/>'
            f'<path d="M82 {60 + drop:.1f} Q76 {70 + drop:.1f} 82 {75 + drop:.1f} Q88 {70 + drop:.1f} 82 {60 + drop:.1f} Z" fill="#5ec8ff" stroke="#1e88e5" stroke-width="1.5"/>')


def angry(frame):
    shake = [-3, 3, -2, 2, -1, 1][frame]
    puff = 4 + frame
    return (f'<g transform="translate({shake} 0)">'
            f'<path d="M30 36 L52 46" stroke="{INK}" stroke-width="6" stroke-linecap="round"/>'
            f'<path d="M90 36 L68 46" stroke="{INK}" stroke-width="6" stroke-linecap="round"/>'
            f'<ellipse cx="42" cy="55" rx="6" ry="7" fill="{INK}"/><ellipse cx="78" cy="55" rx="6" ry="7" fill="{INK}"/>'
            f'<path d="M40 88 Q60 72 80 88" stroke="{INK}" stroke-width="6" fill="none" stroke-linecap="round"/></g>'
            f'<path d="M14 {22 - puff} q6 -6 12 0 q6 -6 10 2" stroke="#ffffff" stroke-width="4" fill="none" stroke-linecap="round" stroke-opacity="0.9"/>'
            f'<path d="M84 {20 - puff} q6 -6 12 0 q6 -6 10 2" stroke="#ffffff" stroke-width="4" fill="none" stroke-linecap="round" stroke-opacity="0.9"/>')


def cool(frame):
    shine = 28 + frame * 12
    return (f'<path d="M24 44 H96 V50 Q94 66 80 66 Q66 66 64 52 H56 Q54 66 40 66 Q26 66 24 50 Z" fill="#1b1b2f" stroke="#000000" stroke-width="2"/>'
            f'<path d="M{shine} 46 L{shine + 8} 46 L{shine - 2} 62 L{shine - 10} 62 Z" fill="#ffffff" fill-opacity="0.55"/>'
            f'<path d="M40 80 Q62 94 84 76" stroke="{INK}" stroke-width="5" fill="none" stroke-linecap="round"/>')


EMOJI = [
    ("grin", grin, {}),
    ("laugh", laugh, {}),
    ("love", love, {}),
    ("wink", wink, {}),
    ("wow", wow, {}),
    ("cry", cry, {"top": "#fff4a8", "bottom": "#ffc21a"}),
    ("angry", angry, {"top": "#ffb199", "bottom": "#f04438", "edge": "#a3241a"}),
    ("cool", cool, {}),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, features, colours in EMOJI:
        for frame in range(FRAMES):
            body = face(frame, **colours)
            svg = (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {SIZE} {SIZE}">'
                   f'<g transform="{bounce(frame)}">{body}{features(frame)}</g></svg>\n')
            with open(os.path.join(OUT, f"{name}_{frame}.svg"), "w", encoding="utf-8") as out:
                out.write(svg)
    print(f"{len(EMOJI)} emoji, {FRAMES} frames each, in {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
