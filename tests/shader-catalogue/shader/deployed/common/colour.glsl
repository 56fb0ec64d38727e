// Pure blue, so a drawn pixel shows that the header was included.
vec4 kpColour() {
    return vec4(0.0, 0.0, 1.0, 1.0);
}
