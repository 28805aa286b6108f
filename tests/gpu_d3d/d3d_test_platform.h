#pragma once
// The Direct3D 12 probes: the test program run with the flag and a probe's
// name only tries that one thing (exit code 0 or 1), so that a crash inside
// Wine ends the probe and not the suite.

constexpr const char kD3D12ProbeFlag[] = "--d3d12-probe";

// "swapchain": a device on a window; "texture": a texture made from pixels.
int D3DTest_Probe(const char* what);
