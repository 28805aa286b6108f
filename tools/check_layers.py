#!/usr/bin/env python3
"""Fails when a lower engine layer includes a header of a higher one.

Layers, lowest first: gpu, core, world, assets, render, then the subsystems
render draws for, then the subsystems above them, the engine layer, the game
and the player. core/, world/ and assets/ may include nothing above their own
layer: what they call up there is handed to them as hooks by engine/.
render/ may reach up only through the includes listed in RENDER_ALLOWED,
each with the reason render is the natural caller.
"""
import os
import re
import sys

LAYERS = [
    ["gpu"],
    ["core"],
    ["world"],
    ["assets"],
    ["render"],
    ["sprites", "audio", "tilemap", "ui", "online", "physics2d"],
    ["particles", "animation", "camera", "navigation", "timeline"],
    ["engine"],
    ["game"],
    ["player"],
]
LEVEL = {folder: level for level, folders in enumerate(LAYERS) for folder in folders}
CHECKED = ["core", "world", "assets"]

# (file, included header): why render calls up there.
RENDER_ALLOWED = {
    # Local volumes are bounded by the 2D collider shapes of their entity: the
    # render-list volume keeps copies of those shapes and the blend measures
    # the camera's distance to them.
    ("render/post/volumes/volume.cpp", "physics2d/physics2d.h"): "volume bounds are collider shapes",
    ("render/post/volumes/volume_blend.cpp", "physics2d/physics2d.h"): "volume bounds are collider shapes",
    # Shadow casters take their outlines from what already describes a shape:
    # sprite physics shapes (and their convex pieces), tilemap cells and 2D
    # colliders. The caster phase is render's; the shapes stay with their owners.
    ("render/lighting/view_caster_build.cpp", "sprites/convex/convex_decompose.h"): "caster outlines",
    ("render/lighting/view_caster_build.cpp", "sprites/physics_shape/physics_shape.h"): "caster outlines",
    ("render/lighting/caster_gather.cpp", "sprites/physics_shape/physics_shape.h"): "caster outlines",
    ("render/lighting/caster_gather.cpp", "tilemap/components/tilemap_component.h"): "tilemap casters",
    ("render/lighting/caster_gather.cpp", "tilemap/draw/tilemap_draw.h"): "tilemap casters",
    ("render/lighting/caster_shapes.cpp", "physics2d/physics2d.h"): "collider casters",
    ("render/lighting/caster_shapes.cpp", "sprites/physics_shape/physics_shape.h"): "caster outlines",
    ("render/lighting/light_textures.cpp", "sprites/convex/convex_decompose.h"): "caster outlines",
    # Sprite shapes are gathered, culled and submitted with the view like
    # every other renderer kind; their geometry is built in sprites/.
    ("render/submit/shape_submit.cpp", "sprites/shape/sprite_shape_geometry.h"): "sprite shape submission",
    ("render/submit/shape_submit.cpp", "sprites/shape/sprite_shape_renderer.h"): "sprite shape submission",
    ("render/view/view_shapes.cpp", "sprites/shape/sprite_shape_geometry.h"): "sprite shapes in the view",
    ("render/view/view_shapes.cpp", "sprites/shape/sprite_shape_renderer.h"): "sprite shapes in the view",
    # View preparation gathers tilemap chunks and particle systems into the
    # view's lists between the other kinds, in the order the sort keys need.
    ("render/view/prepare_view.cpp", "particles/particles.h"): "particles in the view",
    ("render/view/prepare_view.cpp", "tilemap/tilemap.h"): "tilemap chunks in the view",
    # The camera loop lets a camera's brain place it (blends, noise,
    # confiner) right before that camera renders.
    ("render/camera/camera_loop.cpp", "camera/virtual_camera/virtual_camera.h"): "the camera brain",
    # Render_Init points the renderer's sprite-shape geometry call at the
    # builder in sprites/, which the shape submission then calls through.
    ("render/renderer.cpp", "sprites/sprites.h"): "sprite shape geometry",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def upward_includes(root, folder):
    own = LEVEL[folder]
    for base, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c", ".inl")):
                continue
            path = os.path.join(base, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    top = header.split("/", 1)[0]
                    if top in LEVEL and LEVEL[top] > own:
                        yield rel, number, header


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failed = False
    for folder in CHECKED:
        for rel, number, header in upward_includes(root, folder):
            print(f"{rel}:{number}: includes {header}, a layer above {folder}/ (hand it in as a hook from engine/)")
            failed = True
    seen = set()
    for rel, number, header in upward_includes(root, "render"):
        seen.add((rel, header))
        if (rel, header) not in RENDER_ALLOWED:
            print(f"{rel}:{number}: includes {header}, a layer above render/, not in tools/check_layers.py's list")
            failed = True
    for rel, header in sorted(set(RENDER_ALLOWED) - seen):
        print(f"tools/check_layers.py: {rel} no longer includes {header}; drop it from the list")
        failed = True
    if failed:
        return 1
    print(f"layers: core/, world/ and assets/ include nothing above them; render/ reaches up {len(seen)} times, as listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
