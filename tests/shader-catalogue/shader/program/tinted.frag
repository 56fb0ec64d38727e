#version 430 compatibility
in vec4 tint;
void main() {
    gl_FragColor = tint;
}
