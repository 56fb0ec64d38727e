#pragma once

#include "BlendAttributes.h"
#include "MatrixAttributes.h"
#include "SingleBooleanAttribute.h"
#include "kpError.h"
#include "kpGLAttribute.h"
#include "kpGLAttributeTemplate.h"
#include "kpstackmemory.h"

#include "ofColor.h"

#include <GL/glew.h>

#include <new>
#include <set>
#include <typeindex>
#include <typeinfo>
#include <vector>

// Scope for fixed-function GL state: each push saves its piece once per scope, and the end of
// the scope puts every saved piece back, the last saved first. Scopes nest strictly (only the
// innermost live one may save), so a scope is never copied or moved. Drawing thread only.
class kpGLState {
public:
    kpGLState() { stack_memory().push_owner(this); }
    // An error here (a scope created later is still alive) passes to the code ending the scope.
    ~kpGLState() noexcept(false);

    kpGLState(const kpGLState&) = delete;
    kpGLState& operator=(const kpGLState&) = delete;

    static kpStackMemory& stack_memory();

    void push_blend_enabled();
    void push_blend_equation();
    void push_blend_func();
    void push_color();
    void push_matrix_mode();
    void push_clear_color();
    // Saves the matrix mode once and the matrix of the current mode: once per scope, or with
    // repeat true every time, so that pop_matrix can restore it early.
    void push_matrix(bool repeat = false);

    // Restores and releases the last saved record, which must be a matrix.
    kpGLState& pop_matrix();

    // 0 disabled, 1 alpha, 2 add, 3 subtract, 4 multiply, 5 screen; other values change nothing.
    kpGLState& set_blend_mode(int mode);
    kpGLState& set_color(const ofColor_<float>& colour);

private:
    template <class Record, class... Args>
    void save_once(Args... args);
    template <class Record, class... Args>
    void save(Args... args);
    // A repeated save is not entered in _saved_types: a later save once still saves.
    template <class Record>
    void save_matrix(bool repeat);

    std::set<std::type_index> _saved_types;
    std::vector<kpGLAttribute*> _attributes;
};

template <class Record, class... Args>
void kpGLState::save_once(Args... args) {
    // The type is recorded before allocating: a save refused for ownership is not retried.
    if (!_saved_types.insert(std::type_index(typeid(Record))).second) {
        return;
    }
    save<Record>(args...);
}

template <class Record, class... Args>
void kpGLState::save(Args... args) {
    void* room = stack_memory().allocate<Record>(this);
    _attributes.push_back(new (room) Record(args...));
}

template <class Record>
void kpGLState::save_matrix(bool repeat) {
    if (repeat) {
        save<Record>();
    } else {
        save_once<Record>();
    }
}

// The report's line number is fixed: it identifies the check, not where it is written.
inline kpGLState& kpGLState::pop_matrix() {
    if (_attributes.empty() || dynamic_cast<MatrixAttribute*>(_attributes.back()) == nullptr) {
        kpRaiseError(__FILE__, 220, "Must call push_matrix() before pop_matrix()!!!");
    }
    stack_memory().deallocate(_attributes.back(), this);
    _attributes.pop_back();
    return *this;
}
