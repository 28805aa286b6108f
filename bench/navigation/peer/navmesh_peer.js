// The peer side of the navigation benchmark: reads the exported convex
// polygons and the start-end pairs, says which pairs it answers, and times
// path queries over those (best of a few rounds).
"use strict";
const fs = require("fs");
const lib = require("navmesh");
const NavMesh = lib.NavMesh || lib.default;

const input = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const polygons = input.polygons.map((poly) => {
  const points = [];
  for (let i = 0; i < poly.length; i += 2) points.push({ x: poly[i], y: poly[i + 1] });
  return points;
});
const mesh = new NavMesh(polygons);
const pairs = input.pairs;
const count = pairs.length / 4;

function length(path) {
  let sum = 0;
  for (let i = 1; i < path.length; i++) sum += Math.hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
  return sum;
}

let answered = "";
const kept = [];
let total = 0;
for (let i = 0; i < count; i++) {
  const path = mesh.findPath({ x: pairs[i * 4], y: pairs[i * 4 + 1] }, { x: pairs[i * 4 + 2], y: pairs[i * 4 + 3] });
  const ok = path && path.length > 0;
  answered += ok ? "1" : "0";
  if (ok) {
    kept.push(i);
    total += length(path);
  }
}

let best = Infinity;
for (let round = 0; round < 5; round++) {
  const start = process.hrtime.bigint();
  for (const i of kept)
    mesh.findPath({ x: pairs[i * 4], y: pairs[i * 4 + 1] }, { x: pairs[i * 4 + 2], y: pairs[i * 4 + 3] });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (seconds < best) best = seconds;
}
process.stdout.write(JSON.stringify({ answered, seconds: best, mean_length: kept.length ? total / kept.length : 0 }));
