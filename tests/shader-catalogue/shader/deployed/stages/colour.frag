#version 120
#pragma include "../common/colour.glsl"
void main() {
    gl_FragColor = kpColour();
}
