// b
#pragma include "a.glsl"
