#!/usr/bin/env python3
"""Writes the tilemap drawing test scene into tests/data/tilemap: small
sprites (16 pixels a unit), the tiles that use them (a terrain rule tile with
edges and corners, an animated water tile, a tile placing a prefab, a hex and
an isometric tile), the prefab, and a scene with a camera and three grids.
Run from the repository root; the output is committed."""

import os
import struct
import zlib

ROOT = "tests/data/tilemap"
ART = "Assets/Sahne"


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write(path, text):
    with open(os.path.join(ROOT, path), "w") as f:
        f.write(text)


GRASS, SOIL = (70, 160, 60, 255), (140, 90, 40, 255)
NONE = (0, 0, 0, 0)
sprites = {
    "orta": (16, 16, lambda x, y: GRASS),
    "kenar": (16, 16, lambda x, y: SOIL if y >= 12 else GRASS),                 # soil along the bottom
    "kose": (16, 16, lambda x, y: SOIL if y >= 12 or x < 4 else GRASS),       # bottom and left
    "su_a": (16, 16, lambda x, y: (40, 80, 200, 255)),
    "su_b": (16, 16, lambda x, y: (120, 200, 240, 255)),
    "bayrak": (16, 16, lambda x, y: (250, 250, 250, 255) if 5 <= x < 11 and 5 <= y < 11 else (200, 30, 30, 255)),
    "altigen": (16, 16, lambda x, y: (240, 200, 40, 255) if (x - 7.5) ** 2 + (y - 7.5) ** 2 < 60 else NONE),
    "izo": (16, 8, lambda x, y: (150, 70, 190, 255) if abs(x - 7.5) / 8 + abs(y - 3.5) / 4 <= 1.0 else NONE),
}

os.makedirs(os.path.join(ROOT, ART), exist_ok=True)
os.makedirs(os.path.join(ROOT, "Scenes"), exist_ok=True)
for n, (name, (w, h, pixel)) in enumerate(sprites.items()):
    png(os.path.join(ROOT, ART, name + ".png"), w, h, pixel)
    write(f"{ART}/{name}.png.meta", f"KST_META 1\nguid 5a1e0000000000000000000000001{n:03x}\npixels_per_unit 16\nfilter point\n")


def sprite(name):
    return f'"{ART}/{name}.png"'


write(f"{ART}/Isaret.prefab", 'KST_PREFAB 1\nobject 1 0\nname "Isaret"\nscale 0.5 0.5 1\nend\n')
write(f"{ART}/arazi.tile", f"""KST_TILE 1
sprite {sprite("orta")}
kind rule
rule
  rule_id 1
  neighbor 1 0 1
  neighbor 0 1 1
  neighbor -1 0 2
  neighbor 0 -1 2
  output single
  rule_sprite {sprite("kose")}
  rule_transform rotated
end_rule
rule
  rule_id 2
  neighbor -1 0 1
  neighbor 1 0 1
  neighbor 0 1 1
  neighbor 0 -1 2
  output single
  rule_sprite {sprite("kenar")}
  rule_transform rotated
end_rule
""")
write(f"{ART}/su.tile", f"""KST_TILE 1
sprite {sprite("su_a")}
kind animated
frame {sprite("su_a")}
frame {sprite("su_b")}
speed 1 1
""")
write(f"{ART}/bayrak.tile", f'KST_TILE 1\nsprite {sprite("bayrak")}\nprefab "{ART}/Isaret.prefab"\n')
write(f"{ART}/altigen.tile", f"KST_TILE 1\nsprite {sprite('altigen')}\n")
write(f"{ART}/izo.tile", f"KST_TILE 1\nsprite {sprite('izo')}\n")


def cells(tiles, placed):
    """The text form of a cell store: (x, y, tile number) records, white, flags 3."""
    xs, ys = [c[0] for c in placed], [c[1] for c in placed]
    text = f"tilemap_cells 1 {min(xs)} {min(ys)} 0 {max(xs) - min(xs) + 1} {max(ys) - min(ys) + 1} 1"
    text += f" tiles {len(tiles)} " + " ".join(f'"{ART}/{t}.tile"' for t in tiles) + " matrices 0"
    text += f" cells {len(placed)}"
    for x, y, tile in sorted(placed, key=lambda c: (c[1], c[0])):
        text += f" {x} {y} 0 {tile} 1 1 1 1 0 3"
    return text


terrain = [(x, y, 1) for y in range(4) for x in range(6)]
terrain += [(x, 5, 2) for x in range(6)] + [(7, 1, 3)]
hexes = [(x, y, 1) for y in range(3) for x in range(3)]
diamonds = [(x, y, 1) for y in range(3) for x in range(3)]


def layer(number, parent, name, tiles, placed, order):
    return f"""object {number} {parent}
name "{name}"
component Tilemap 1
field cells {cells(tiles, placed)}
end_component
component TilemapRenderer 1
field order_in_layer int {order}
end_component
end
"""


def grid(number, name, position, size, layout):
    return f"""object {number} 0
name "{name}"
position {position}
component Grid 1
field cell_size float3 {size}
field cell_layout int {layout}
end_component
end
"""


write("Scenes/TilemapSahne.kstscene", "KST_SCENE 3\n" + f"""object 1 0
name "Main Camera"
tag "MainCamera"
position 0 0 -10
camera 1 0 0.1 0.1 0.15 1 1 60 5 0.3 1000 0 0 1 1 -1
end
""" + grid(2, "Arazi Izgara", "-8 -3 0", "1 1 0", 0)
    + layer(3, 2, "Arazi", ["arazi", "su", "bayrak"], terrain, 0)
    + grid(4, "Altigen Izgara", "0 -2 0", "1 1 0", 1)
    + layer(5, 4, "Altigen", ["altigen"], hexes, 0)
    + grid(6, "Izo Izgara", "5 -1 0", "1 0.5 0", 2)
    + layer(7, 6, "Izo", ["izo"], diamonds, 0))
