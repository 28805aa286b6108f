// The peer of bench_tween: gsap tweening plain {x, y, z} objects with
// "power1.out", its ticker removed and its root advanced by hand each frame.
// Prints the mean milliseconds per frame.
const { gsap } = require("gsap");

const count = Number(process.argv[2] || 100000);
const frames = Number(process.argv[3] || 60);
gsap.ticker.lagSmoothing(0);
gsap.ticker.remove(gsap.updateRoot);
const objects = [];
for (let i = 0; i < count; i++) {
  const o = { x: 0, y: 0, z: 0 };
  objects.push(o);
  gsap.to(o, { x: i % 100, y: 5, z: -3, duration: 10, ease: "power1.out" });
}
let time = 0;
gsap.updateRoot(time);
const start = process.hrtime.bigint();
for (let f = 0; f < frames; f++) {
  time += 1 / 60;
  gsap.updateRoot(time);
}
const ms = Number(process.hrtime.bigint() - start) / 1e6;
console.log((ms / frames).toFixed(4));
