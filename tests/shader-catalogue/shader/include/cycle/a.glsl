// a
#pragma include "b.glsl"
