// The peer side of the navigation benchmark, the npm `navmesh` package used
// through its documented interface only: new NavMesh(polygons) and
// findPath(start, end).
//
//   node navmesh_peer.js <input.json> lengths
//     prints {"polygons": n, "links": neighbour links, "lengths": [...]}, the
//     length of each pair's path (-1 where it finds none)
//   node navmesh_peer.js <input.json> time
//     prints {"seconds": [...]}: for each index set of the input's "sets",
//     the median of five timed passes over those pairs after one untimed pass
"use strict";
const fs = require("fs");
const lib = require("navmesh");
const NavMesh = lib.NavMesh || lib.default;

const input = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const mode = process.argv[3] || "lengths";
const polygons = input.polygons.map((poly) => {
  const points = [];
  for (let i = 0; i < poly.length; i += 2) points.push({ x: poly[i], y: poly[i + 1] });
  return points;
});
const mesh = new NavMesh(polygons);
const pairs = input.pairs;
const count = pairs.length / 4;

function find(i) {
  return mesh.findPath({ x: pairs[i * 4], y: pairs[i * 4 + 1] }, { x: pairs[i * 4 + 2], y: pairs[i * 4 + 3] });
}

function length(path) {
  let sum = 0;
  for (let i = 1; i < path.length; i++) sum += Math.hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
  return sum;
}

if (mode === "lengths") {
  const lengths = [];
  for (let i = 0; i < count; i++) {
    const path = find(i);
    lengths.push(path && path.length > 0 ? Number(length(path).toFixed(5)) : -1);
  }
  let links = 0;
  for (const poly of mesh.getPolygons()) links += poly.neighbors.length;
  process.stdout.write(JSON.stringify({ polygons: mesh.getPolygons().length, links, lengths }));
} else {
  const seconds = [];
  for (const set of input.sets) {
    for (const i of set) find(i);
    const passes = [];
    for (let pass = 0; pass < 5; pass++) {
      const start = process.hrtime.bigint();
      for (const i of set) find(i);
      passes.push(Number(process.hrtime.bigint() - start) / 1e9);
    }
    passes.sort((a, b) => a - b);
    seconds.push(passes[2]);
  }
  process.stdout.write(JSON.stringify({ seconds }));
}
