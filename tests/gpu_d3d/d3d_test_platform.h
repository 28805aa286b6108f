#pragma once
// The Direct3D 12 probes: the test program run with the flag and a probe's
// name only tries that one thing (exit code 0 when it worked, 1 when it could
// not be tried), so that a crash inside Wine ends the probe and not the suite.

constexpr const char kD3D12ProbeFlag[] = "--d3d12-probe";

// The exit code of the "read" probe when the shader read zeros.
constexpr int kD3D12ProbeReadsZeros = 2;

// "swapchain": a device of the back end on a window; "bare-swapchain": a
// bare Direct3D 12 swap chain; "read": a bare Direct3D 12 draw reading a
// texture through a descriptor table.
int D3DTest_Probe(const char* what);
int D3D12Probe_BareSwapChain();
int D3D12Probe_TextureRead();
