/*
 * Each push builds an undo record in the shared stack memory and lists it in _attributes. The
 * destructor destroys the records newest first, and each record writes its state back to GL.
 * Pushes go through save_once, so a second push of one kind in the same scope keeps the first
 * value saved. set_blend_mode and set_color save before they change state, so the end of the scope
 * undoes them.
 */
#include "kpglstate.h"

kpStackMemory& kpGLState::stack_memory() {
    // One stack memory of 1024-byte blocks, created on first use and shared by every GL-state
    // scope.
    static kpStackMemory memory(1024);
    return memory;
}

kpGLState::~kpGLState() noexcept(false) {
    kpStackMemory& memory = stack_memory();
    // Throws while a scope created later is still alive, before anything is restored.
    memory.check_top_owner(this);
    while (!_attributes.empty()) {
        memory.deallocate(_attributes.back(), this);
        _attributes.pop_back();
    }
    memory.pop_owner();
}

void kpGLState::push_blend_enabled() {
    save_once<SingleBooleanAttribute<GL_BLEND>>();
}

void kpGLState::push_blend_equation() {
    save_once<BlendEquationAttribute>();
}

void kpGLState::push_blend_func() {
    save_once<BlendFuncAttribute>();
}

void kpGLState::push_color() {
    using Colour = kpGLAttributeTemplate<float, GL_CURRENT_COLOR, 4>;
    save_once<Colour>(glColor4f);
}

void kpGLState::push_matrix_mode() {
    using MatrixMode = kpGLAttributeTemplate<unsigned, GL_MATRIX_MODE, 1>;
    save_once<MatrixMode>(glMatrixMode);
}

void kpGLState::push_clear_color() {
    using ClearColour = kpGLAttributeTemplate<float, GL_COLOR_CLEAR_VALUE, 4>;
    save_once<ClearColour>(glClearColor);
}

void kpGLState::push_matrix(bool repeat) {
    // Saved first so that, restored last, it puts back the mode that the matrix record's
    // destructor selects.
    push_matrix_mode();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // The matrix saved is the one of the mode current at this call.
    switch (mode) {
    case GL_MODELVIEW: save_matrix<MODELVIEW_MatrixAttribute>(repeat); break;
    case GL_PROJECTION: save_matrix<PROJECTION_MatrixAttribute>(repeat); break;
    case GL_TEXTURE: save_matrix<TEXTURE_MatrixAttribute>(repeat); break;
    default:
        // Other matrices (program matrices, for example) are not saved.
        break;
    }
}

kpGLState& kpGLState::set_blend_mode(int mode) {
    push_blend_enabled();
    push_blend_equation();
    push_blend_func();
    switch (mode) {
    case 0: glDisable(GL_BLEND); break;
    case 1:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case 2:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case 3:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case 4:
        // This scope's own multiply, not the framework renderer's (GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA).
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    case 5:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        break;
    // Unknown modes still leave the three blend records saved.
    default: break;
    }
    return *this;
}

kpGLState& kpGLState::set_color(const ofColor_<float>& colour) {
    push_color();
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    return *this;
}
