#version 430 compatibility

layout(points, invocations = 1) in;
layout(triangle_strip, max_vertices = 4) out;

uniform float radius = 100.0;
uniform mat4 homo;

in block {
    vec4 pos;
} In[];

out block {
    vec2 offset;
    float dist;
} Out;

const vec2 corners[4] = vec2[4](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(-0.5, 0.5), vec2(0.5, 0.5));

void main() {
    for (int i = 0; i < 4; ++i) {
        vec4 p = homo * In[0].pos;
        p = p / p.w;
        p.xy += corners[i] * radius;
        gl_Position = gl_ModelViewProjectionMatrix * p;
        Out.offset = corners[i];
        // Distance from the sensor in millimetres: far points glow brighter.
        Out.dist = length(In[0].pos.xy);
        EmitVertex();
    }
    EndPrimitive();
}
