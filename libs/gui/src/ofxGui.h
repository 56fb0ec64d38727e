#pragma once

// The GUI addon in one include.
#include "ofXml.h"
#include "ofxBaseGui.h"
#include "ofxColorSlider.h"
#include "ofxGuiGroup.h"
#include "ofxSlider.h"
#include "ofxToggle.h"
#include "ofxVecSlider.h"
