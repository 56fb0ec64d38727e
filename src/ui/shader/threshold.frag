#version 430 compatibility

uniform sampler2DRect tex;
uniform float threshold = 0.5;

in vec2 texcoord;

out vec4 out_color;

void main() {
    out_color = texture(tex, texcoord).r > threshold ? vec4(1.0) : vec4(0.0);
}
