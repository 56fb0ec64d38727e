#pragma once

#include "kpGLAttribute.h"

#include <GL/glew.h>

#include <cstddef>
#include <type_traits>
#include <utility>

// N values of one GL state name, read with glGetFloatv (float) or glGetIntegerv (unsigned)
// and put back with a setter that takes them as separate arguments (glColor4f, glMatrixMode...).
template <class T, GLenum name, std::size_t N>
class kpGLAttributeTemplate : public kpGLAttribute {
    static_assert(std::is_same<T, float>::value || std::is_same<T, unsigned>::value,
                  "GL state is read as float or unsigned values");

    template <std::size_t, class V>
    using Value = V;

    template <class Indices>
    struct SetterOf;
    template <std::size_t... I>
    struct SetterOf<std::index_sequence<I...>> {
        using type = void(GLAPIENTRY*)(Value<I, T>...);
    };

public:
    using Setter = typename SetterOf<std::make_index_sequence<N>>::type;

    explicit kpGLAttributeTemplate(Setter setter) : _setter(setter) {
        if constexpr (std::is_same<T, float>::value) {
            glGetFloatv(name, _values);
        } else {
            GLint values[N];
            glGetIntegerv(name, values);
            for (std::size_t i = 0; i < N; ++i) {
                _values[i] = static_cast<T>(values[i]);
            }
        }
    }

    ~kpGLAttributeTemplate() override { restore(std::make_index_sequence<N>()); }

private:
    template <std::size_t... I>
    void restore(std::index_sequence<I...>) {
        _setter(_values[I]...);
    }

    T _values[N];
    Setter _setter;
};
