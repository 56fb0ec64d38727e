#version 430 compatibility

out block {
    vec4 pos;
} Out;

void main() {
    Out.pos = gl_Vertex;
    gl_Position = gl_Vertex;
}
