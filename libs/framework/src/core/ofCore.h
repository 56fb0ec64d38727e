#pragma once

// Everything of the framework that needs no GL.
#include "ofColor.h"
#include "ofConstants.h"
#include "ofEvent.h"
#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofMath.h"
#include "ofMatrix4x4.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofRectangle.h"
#include "ofThread.h"
#include "ofUtils.h"
#include "ofVec2f.h"
#include "ofVec3f.h"
#include "ofVec4f.h"
