#pragma once

#include "kpScopeBase.h"

#include "ofFbo.h"
#include "ofShader.h"

// One binding of a bind scope: begun at construction, ended at destruction. The target is not
// owned and must outlive the scope.
template <class T>
struct kpScopeT;

// Drawing goes into the framebuffer, with viewport and matrices set to its size.
template <>
struct kpScopeT<ofFbo> : kpScopeBase {
    explicit kpScopeT(ofFbo& target) : _target(&target) { _target->begin(true); }
    ~kpScopeT() override { _target->end(); }

    ofFbo* _target;
};

template <>
struct kpScopeT<ofShader> : kpScopeBase {
    explicit kpScopeT(ofShader& target) : _target(&target) { _target->begin(); }
    ~kpScopeT() override { _target->end(); }

    ofShader* _target;
};
