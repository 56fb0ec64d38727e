#pragma once

// A saved piece of OpenGL state. Records live only in kpGLState::stack_memory(); the
// destructor of each kind puts its piece back.
class kpGLAttribute {
public:
    virtual ~kpGLAttribute() = default;

protected:
    kpGLAttribute() = default;
    kpGLAttribute(const kpGLAttribute&) = delete;
    kpGLAttribute& operator=(const kpGLAttribute&) = delete;
};
