#pragma once
// The matrices of tiles and cells: 4 x 4 floats, column by column, applied to
// column vectors, the translation in the fourth column.

#include <cstdint>

struct App;
struct Cell;
struct CellStore;

extern const float kIdentity4[16];

// T(position) Ry Rx Rz S(scale): scale first, then z, x and y turns (degrees), then the move.
void float4x4_trs(float out[16], const float position[3], const float rotation[3], const float scale[3]);
// out = a b (out may not alias a or b).
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
// Turns -0 into +0 in place, so equal matrices have equal bytes; 1 when the result is the identity.
int Matrix_NormaliseIsIdentity(float m[16]);
// The tile's transform as a matrix; the identity for a bad handle.
void Tile_Matrix(float out[16], App* app, int32_t tile);
// The matrix a cell is drawn with, relative to its grid position.
void CellMatrix(float out[16], App* app, const CellStore* store, const Cell* cell);
// The matrix palette index for a matrix: 0 for the identity, else a reference
// taken on the normalised matrix (0 when that fails).
uint32_t Store_AcquireMatrix(CellStore* store, const float m[16]);
