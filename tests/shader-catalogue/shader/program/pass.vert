#version 430 compatibility
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
