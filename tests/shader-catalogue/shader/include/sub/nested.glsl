// nested
#pragma include "../h.glsl"
const float kpNested = kpH;
