// The host's small vector types, as far as sources use them.
#pragma once

struct Vect2 {
    float x, y;
    Vect2() : x(0.0f), y(0.0f) {}
    Vect2(float x_, float y_) : x(x_), y(y_) {}
};

struct Vect {
    float x, y, z, w;  // w pads to 16 bytes, as the host keeps it
    Vect() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
};

struct Vect4 {
    float x, y, z, w;
    Vect4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
};

struct Matrix {
    Vect X, Y, Z, T;
};

// Clip rectangle: left, top, width, height in output pixels.
struct XRect {
    int x, y, cx, cy;
};
