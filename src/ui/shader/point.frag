#version 430 compatibility

uniform float strength = 0.5;

in block {
    vec2 offset;
    float dist;
} In;

out vec4 out_color;

void main() {
    float r = length(In.offset);
    if (r > 0.5) {
        discard;
    }
    float mag = (0.5 - r) / 0.5 * strength * pow(In.dist / 1000.0, 1.0);
    out_color = vec4(mag, mag, mag, 1.0);
}
