#!/usr/bin/env python3
"""What a player sees of stage1 in the modern pipeline, measured against the classic frame of
the same moment (the same seed and steps give both pipelines the same game).

    player_view_check.py shirt IDS.json MODERN.png CLASSIC.png
        the hero's blue shirt: inside the box of the hero's pixels of the object-id picture
        (IDS_v29.png beside IDS.json), the modern frame holds at most 1.4 times as many
        shirt-blue pixels as the classic one (his clothes keep the classic outline)
    player_view_check.py hud MODERN.png CLASSIC.png
        the first player's name in the HUD reads: at least half as many bright pixels in it as
        the classic frame has, and the portrait beside it clear of the screen's top rows
    player_view_check.py menu MODERN.png
        the exit menu's words stand on a dark panel: the panel's middle value is dark and the
        words are bright
    player_view_check.py letters MODERN.png CLASSIC.png
        the first player's name and lives in the HUD stand out of their background as much as
        the classic ones: in each one's box, the brightest tenth of the pixels at least 0.85
        times as far above the middle value as in the classic frame
    player_view_check.py label MODERN.png
        the stage card's label under the name (the card in the lower part of the screen, its
        canvas 640 pixels to the screen's height): cream letters, and none of the tick's red
        over them
    player_view_check.py mapletters MODERN.png CLASSIC.png
        the story map's score line (blue letters in the upper third, left of its middle) and
        its key prompt (white letters along its bottom) cover at least half as many pixels as
        on the classic screen
    player_view_check.py arrow MODERN.png PLAIN.png CLASSIC.png
        the guide arrow on the floor before the first fight, where the classic frame shows it
        yellow: the modern frame draws it as a warm glow over at least half of the classic
        arrow's pixels and hardly beyond them, and with its glow look switched off (PLAIN) in
        its own yellow over at least half of them
    player_view_check.py cone MODERN.png CLASSIC.png
        the lamp on the left wall's fan throws no cone of warm light over the alley into the
        sky: of the pixels that the classic frame shows cool (more blue than red) in the sky
        beyond the fan, the modern frame shows at most 3 % warm (red at least blue)

Prints what it measured; exits 1 with the reason when a check fails."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from png_pixels import pixel_rows  # noqa: E402


def read(path):
    w, h, bpp, rows = pixel_rows(path)
    return w, h, lambda x, y: rows[y][x * bpp:x * bpp + 3]


def luma(p):
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]


def id_colour(key):
    """The object-id view's colour of an object key (as the game makes it)."""
    h = 14695981039346656037
    for c in key.encode():
        h = ((h ^ c) * 1099511628211) & (2 ** 64 - 1)
    return ((h & 0xBF) + 60, ((h >> 8) & 0xBF) + 60, ((h >> 16) & 0xBF) + 60)


def hero_box(ids_path):
    """The box of the hero's pixels in the id picture, as fractions of its size. Stray pixels of
    his colours (his reflection in a window) lie apart from the bulk round the median and are
    left out."""
    import json
    objects = json.load(open(ids_path))["objects"]
    colours = {id_colour(o["object"]) for o in objects if o["object"].startswith("characters/max")}
    w, h, at = read(ids_path[:-len(".json")] + "_v29.png")
    points = [(x, y) for y in range(h) for x in range(w) if tuple(at(x, y)) in colours]
    if not points:
        sys.exit("no pixel of the hero in the object-id picture")
    mx = sorted(p[0] for p in points)[len(points) // 2]
    my = sorted(p[1] for p in points)[len(points) // 2]
    bulk = [(x, y) for x, y in points if abs(x - mx) < 0.08 * w and abs(y - my) < 0.25 * h]
    return (min(p[0] for p in bulk) / w, min(p[1] for p in bulk) / h, (max(p[0] for p in bulk) + 1) / w,
            (max(p[1] for p in bulk) + 1) / h)


def count(path, box, keep):
    w, h, at = read(path)
    x0, y0, x1, y1 = int(box[0] * w), int(box[1] * h), int(box[2] * w), int(box[3] * h)
    return sum(1 for y in range(max(0, y0), min(h, y1)) for x in range(max(0, x0), min(w, x1)) if keep(at(x, y)))


def shirt_blue(p):
    return p[2] > 60 and p[2] > 1.5 * p[0] and p[2] > 1.15 * p[1]


def virtual_box(path, x0, y0, x1, y1):
    """A box of the 640 x 480 virtual screen as fractions of the window, for quads anchored at the
    left edge (the first player's HUD): the virtual screen is scaled to the window's height."""
    w, h, _ = read(path)
    s = h / 480
    return (x0 * s / w, y0 / 480, x1 * s / w, y1 / 480)


def values_in(path, box, keep=lambda p: True):
    w, h, at = read(path)
    x0, y0, x1, y1 = int(box[0] * w), int(box[1] * h), int(box[2] * w), int(box[3] * h)
    return [at(x, y) for y in range(max(0, y0), min(h, y1)) for x in range(max(0, x0), min(w, x1)) if keep(at(x, y))]


def standing_out(path, box):
    """How far the brightest tenth of the box's pixels stand above its middle value."""
    values = sorted(luma(p) for p in values_in(path, box))
    return values[int(0.9 * len(values))] - values[len(values) // 2]


def centred_box(path, x0, y0, x1, y1):
    """A box of the 640 x 480 layout as fractions of the window (the 2D layer's centred 4:3)."""
    w, h, _ = read(path)
    s = min(w / 640, h / 480)
    ox, oy = (w - 640 * s) / 2, (h - 480 * s) / 2
    return ((ox + x0 * s) / w, (oy + y0 * s) / h, (ox + x1 * s) / w, (oy + y1 * s) / h)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "shirt":
        box = hero_box(args[0])
        modern, classic = count(args[1], box, shirt_blue), count(args[2], box, shirt_blue)
        print(f"shirt: the hero's box {[round(v, 3) for v in box]}: {modern} shirt-blue pixels modern, {classic} classic")
        if classic < 20:
            sys.exit("too little of the classic shirt to compare with")
        if modern > 1.4 * classic:
            sys.exit("the modern hero shows far more of his blue shirt than the classic one")
    elif mode == "hud":
        modern_path, classic_path = args
        bright = lambda p: luma(p) > 160  # noqa: E731
        name = virtual_box(modern_path, 36, 17, 71, 32)
        modern, classic = count(modern_path, name, bright), count(classic_path, name, bright)
        top = count(modern_path, virtual_box(modern_path, 0, 0, 40, 2), lambda p: min(p) > 190)
        print(f"hud: the name's bright pixels {modern} modern, {classic} classic; white in the top rows {top}")
        if classic < 20:
            sys.exit("too little of the classic name to compare with")
        if modern < 0.5 * classic:
            sys.exit("the modern HUD's name is too faint to read")
        if top > 0:
            sys.exit("the portrait reaches the screen's top edge")
    elif mode == "menu":
        w, h, at = read(args[0])
        s = h / 480
        left = (w - 640 * s) / 2
        values = sorted(luma(at(x, y)) for y in range(int(110 * s), int(260 * s))
                        for x in range(int(left + 250 * s), int(left + 450 * s)))
        middle, words = values[len(values) // 2], sum(1 for v in values if v > 150)
        print(f"menu: the panel's middle value {middle:.0f}, {words} bright pixels of its words")
        if middle > 70:
            sys.exit("the exit menu's panel is not dark")
        if words < 0.005 * len(values):
            sys.exit("the exit menu's words are not bright")
    elif mode == "letters":
        modern_path, classic_path = args
        for what, box in (("name", (36, 17, 71, 32)), ("lives", (142, 8, 160, 17))):
            modern = standing_out(modern_path, virtual_box(modern_path, *box))
            classic = standing_out(classic_path, virtual_box(classic_path, *box))
            print(f"letters: the HUD's {what}, its brightest over its middle: {modern:.0f} modern, {classic:.0f} classic")
            if classic < 60:
                sys.exit(f"too little of the classic {what} to compare with")
            if modern < 0.85 * classic:
                sys.exit(f"the modern HUD's {what} is too faint to read")
    elif mode == "label":
        w, h, _ = read(args[0])
        px = h / 640  # screen pixels a canvas pixel; the card's middle at (w / 2, 0.8 h), canvas (256, 80)
        box = ((w / 2 + (170 - 256) * px) / w, (0.8 * h + (126 - 80) * px) / h, (w / 2 + (342 - 256) * px) / w,
               (0.8 * h + (154 - 80) * px) / h)
        pixels = values_in(args[0], box)
        cream = sum(1 for p in pixels if min(p) >= 150 and p[0] >= 190)
        red = sum(1 for p in pixels if p[0] >= 120 and p[1] <= 70 and p[2] <= 80)
        print(f"label: {cream} cream and {red} red pixels of {len(pixels)} under the card's name")
        if red > 0.01 * len(pixels):
            sys.exit("the card's tick is painted over its label")
        if cream < 0.09 * len(pixels):
            sys.exit("the card's label is too small or too faint to read")
    elif mode == "mapletters":
        modern_path, classic_path = args
        blue = lambda p: p[2] >= 180 and p[2] - p[0] >= 60 and p[2] - p[1] >= 40  # noqa: E731
        white = lambda p: min(p) >= 180  # noqa: E731
        for what, box, keep in (("score line", (40, 100, 330, 220), blue), ("key prompt", (150, 400, 490, 480), white)):
            modern = len(values_in(modern_path, centred_box(modern_path, *box), keep))
            classic = len(values_in(classic_path, centred_box(classic_path, *box), keep))
            print(f"mapletters: the {what}'s letters cover {modern} pixels modern, {classic} classic")
            if classic < 100:
                sys.exit(f"too little of the classic {what} to compare with")
            if modern < 0.5 * classic:
                sys.exit(f"the story map's {what} is too small to read")
    elif mode == "arrow":
        modern, plain, classic = read(args[0]), read(args[1]), read(args[2])
        w, h, at = classic
        box = (int(0.45 * w), int(0.55 * h), int(0.68 * w), int(0.7 * h))
        inside = [(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2])]
        yellow = lambda p: p[0] > 150 and p[1] > 0.8 * p[0] and p[2] < 0.7 * p[1]  # noqa: E731
        glowing = lambda p: p[0] > 190 and p[0] > p[2] + 50  # noqa: E731
        arrow = {(x, y) for x, y in inside if yellow(at(x, y))}
        near = {(x + i, y + j) for x, y in arrow for i in range(-2, 3) for j in range(-2, 3)}
        glow = {(x, y) for x, y in inside if glowing(modern[2](x, y))}
        own = {(x, y) for x, y in inside if yellow(plain[2](x, y))}
        print(f"arrow: {len(arrow)} yellow pixels classic; modern glow on {len(glow & arrow)} of them and "
              f"{len(glow - near)} beyond; its own yellow with the glow off on {len(own & arrow)}")
        if len(arrow) < 20:
            sys.exit("too little of the classic arrow to compare with")
        if len(glow & arrow) < 0.5 * len(arrow) or len(glow - near) > 0.25 * len(arrow):
            sys.exit("the modern arrow's glow does not lie where the classic arrow lies")
        if len(own & arrow) < 0.5 * len(arrow):
            sys.exit("with its glow off the modern arrow does not show its yellow where the classic one does")
    elif mode == "cone":
        modern, classic = read(args[0]), read(args[1])
        w, h, at = modern
        box = (int(0.28 * w), int(0.17 * h), int(0.52 * w), int(0.39 * h))
        cool = [(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2])
                if classic[2](x, y)[2] > classic[2](x, y)[0] + 8]
        warm = sum(1 for x, y in cool if at(x, y)[0] >= at(x, y)[2])
        print(f"cone: {len(cool)} cool pixels of the classic sky beyond the fan, {warm} of them warm in the modern frame")
        if len(cool) < 0.3 * (box[2] - box[0]) * (box[3] - box[1]):
            sys.exit("too little of the classic sky to compare with")
        if warm > 0.03 * len(cool):
            sys.exit("a cone of warm light stands over the alley and into the sky")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
