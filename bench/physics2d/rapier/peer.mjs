// rapier2d as a peer of the physics benchmark: node peer.mjs <pyramid|rain|chain> <ticks> [pyramid base] [solver iterations]
// builds the scene exactly as the benchmark builds it for every engine, steps
// it at 1/60 s and prints one JSON line: the milliseconds of every tick and
// the pyramid's top box at the start, one second (60 ticks) before the end and
// at the end.

import RAPIER from "@dimforge/rapier2d-compat";

const scene = process.argv[2] ?? "pyramid";
const ticks = Number(process.argv[3] ?? 600);
const base = Number(process.argv[4] ?? 100);

await RAPIER.init();
const world = new RAPIER.World({ x: 0.0, y: -9.81 });
world.timestep = 1.0 / 60.0;
world.numSolverIterations = Number(process.argv[5] ?? 4);

function staticBox(x, y, w, h) {
  const body = world.createRigidBody(RAPIER.RigidBodyDesc.fixed().setTranslation(x, y));
  world.createCollider(RAPIER.ColliderDesc.cuboid(0.5 * w, 0.5 * h).setFriction(0.6).setRestitution(0.0), body);
}

function dynamicBody(x, y, shape) {
  const body = world.createRigidBody(RAPIER.RigidBodyDesc.dynamic().setTranslation(x, y).setCanSleep(false));
  world.createCollider(shape.setDensity(1.0).setFriction(0.6).setRestitution(0.0), body);
  return body;
}

let top = null;
if (scene === "pyramid") {
  staticBox(0.0, -0.5, 400.0, 1.0);
  for (let row = 0; row < base; row++) {
    const count = base - row;
    for (let k = 0; k < count; k++)
      top = dynamicBody(-0.5 * (count - 1) + k, 0.5 + row, RAPIER.ColliderDesc.cuboid(0.5, 0.5));
  }
} else if (scene === "chain") {
  // 1,000 links hanging from a revolute joint at (0, 1000), each joined to the one above.
  let above = world.createRigidBody(RAPIER.RigidBodyDesc.fixed().setTranslation(0.0, 1000.0));
  let anchorAbove = { x: 0.0, y: 0.0 };
  let link = null;
  for (let k = 0; k < 1000; k++) {
    link = dynamicBody(0.0, 1000.0 - 0.5 - k, RAPIER.ColliderDesc.cuboid(0.1, 0.5));
    const joint = world.createImpulseJoint(RAPIER.JointData.revolute(anchorAbove, { x: 0.0, y: 0.5 }), above, link, true);
    joint.setContactsEnabled(false);
    above = link;
    anchorAbove = { x: 0.0, y: -0.5 };
  }
  link.setLinvel({ x: 5.0, y: 0.0 }, true);
} else {
  staticBox(0.0, -0.5, 102.0, 1.0);
  staticBox(-50.5, 100.0, 1.0, 200.0);
  staticBox(50.5, 100.0, 1.0, 200.0);
  for (let i = 0; i < 10000; i++) {
    const x = -47.4 + 1.2 * (i % 80), y = 2.0 + 1.2 * Math.floor(i / 80);
    dynamicBody(x, y, i % 2 ? RAPIER.ColliderDesc.cuboid(0.5, 0.5) : RAPIER.ColliderDesc.ball(0.5));
  }
}

const start = top ? top.translation().y : 0.0;
const ms = [];
let secondLast = start;
for (let t = 0; t < ticks; t++) {
  if (top && t === ticks - 60) secondLast = top.translation().y;
  const begin = performance.now();
  world.step();
  ms.push(performance.now() - begin);
}
const end = top ? top.translation().y : 0.0;
console.log(JSON.stringify({ engine: "rapier2d", version: RAPIER.version(), ms, top_start: start, top_end: end, top_second_last: secondLast }));
