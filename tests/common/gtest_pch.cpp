// Anchors the precompiled GoogleTest headers that every test suite reuses.
