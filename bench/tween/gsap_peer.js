// The peer of bench_tween: gsap tweening plain {x, y, z} objects with
// "power1.out", its ticker removed and its root advanced by hand each frame.
// Like ours, it is timed warm: 60 untimed frames first, then five runs of
// `frames` frames; prints the median of the runs' milliseconds per frame.
// The tweens last 10 s, longer than all 60 + 5 x frames frames at 1/60 s.
const { gsap } = require("gsap");

const count = Number(process.argv[2] || 100000);
const frames = Number(process.argv[3] || 60);
const runs = 5;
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
for (let f = 0; f < 60; f++) {
  time += 1 / 60;
  gsap.updateRoot(time);
}
const perFrame = [];
for (let r = 0; r < runs; r++) {
  const start = process.hrtime.bigint();
  for (let f = 0; f < frames; f++) {
    time += 1 / 60;
    gsap.updateRoot(time);
  }
  perFrame.push(Number(process.hrtime.bigint() - start) / 1e6 / frames);
}
perFrame.sort((a, b) => a - b);
console.log(perFrame[Math.floor(runs / 2)].toFixed(4));
// The ticker's own timer would keep node running for ever.
gsap.ticker.sleep();
process.exit(0);
