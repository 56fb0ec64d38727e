/*
 * Checks the text, time, math and logging helpers against exact expected outputs. Number parsing
 * follows stream extraction rules, and number formatting uses fixed decimals, width and fill.
 * Logging writes "[level] module: message" lines, with errors going to stderr and everything else
 * to stdout. The log level decides which lines appear.
 */
#include "ofLog.h"
#include "ofMath.h"
#include "ofThread.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utils, ToIntHasStreamSemantics) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"2x", 2}, {" 4", 4}, {"x", 0}, {"", 0}, {"-7", -7}, {"+3", 3}, {"12.9", 12}, {"\t\n 5 6", 5}, {"0x10", 0},
    };
    // Leading whitespace is skipped and reading stops at the first unusable character. "12.9"
    // gives 12, "0x10" reads only the 0, and text with no number gives 0.
    for (const auto& c : cases) EXPECT_EQ(ofToInt(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ofToFloat("2.5abc"), 2.5f);
    EXPECT_EQ(ofToFloat("abc"), 0.0f);
}

TEST(Utils, ToStringOfIntegersAndFixedFloats) {
    EXPECT_EQ(ofToString(1081), "1081");
    EXPECT_EQ(ofToString(-3), "-3");
    // The second argument sets fixed decimals: 59.94 becomes 59.9, and -1234.5678 with 9 decimals
    // is padded with zeros.
    EXPECT_EQ(ofToString(59.94f, 1), "59.9");
    EXPECT_EQ(ofToString(3.14159, 2), "3.14");
    EXPECT_EQ(ofToString(-1234.5678, 9), "-1234.567800000");
    EXPECT_EQ(ofToString(1e7f, 0), "10000000");
    EXPECT_EQ(ofToString(0.5f), "0.5");
    // Width 3 with fill '0' pads 7 on the left.
    EXPECT_EQ(ofToString(7, 3, '0'), "007");
}

TEST(Utils, PrintfFormattingIntoAString) {
    EXPECT_EQ(ofVAArgsToString("URG %u (%s): %s", 3u, "192.168.0.10", "60.0"), "URG 3 (192.168.0.10): 60.0");
    EXPECT_EQ(ofVAArgsToString("%s", ""), "");
    const std::string longText(5000, 'a');
    // A 5000-character argument comes back whole.
    EXPECT_EQ(ofVAArgsToString("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(Utils, ElapsedAndSystemMillisecondsAdvance) {
    const uint64_t elapsed = ofGetElapsedTimeMillis();
    const uint64_t system = ofGetSystemTimeMillis();
    ofThread::sleep(30);
    EXPECT_GE(ofGetElapsedTimeMillis() - elapsed, 30u);
    EXPECT_GE(ofGetSystemTimeMillis() - system, 30u);
    // The upper bound catches a clock that runs in a unit smaller than milliseconds.
    EXPECT_LT(ofGetElapsedTimeMillis() - elapsed, 10000u);
}

TEST(Math, DegreesRadiansClampAndMap) {
    EXPECT_FLOAT_EQ(ofDegToRad(180), float(PI));
    EXPECT_FLOAT_EQ(ofRadToDeg(float(HALF_PI)), 90.0f);
    EXPECT_EQ(ofClamp(5, 1, 15), 5.0f);
    EXPECT_EQ(ofClamp(-1, 1, 15), 1.0f);
    EXPECT_EQ(ofClamp(16, 1, 15), 15.0f);
    // With the bounds reversed, 16 still comes out as 15.
    EXPECT_EQ(ofClamp(16, 15, 1), 15.0f); // reversed bounds
    // 5 lies halfway through 0..10, so it maps halfway through 100..200.
    EXPECT_EQ(ofMap(5, 0, 10, 100, 200), 150.0f);
    EXPECT_EQ(ofMap(20, 0, 10, 100, 200, true), 200.0f);
    // An empty input range gives the output minimum instead of dividing by zero.
    EXPECT_EQ(ofMap(3, 2, 2, 100, 200), 100.0f);
}

TEST(Log, LinesCarryLevelAndModule) {
    testing::internal::CaptureStdout();
    ofLogWarning("ofXml") << "path " << 3 << " is invalid";
    // Without a module, the message follows the level tag directly, with no colon.
    ofLogWarning() << "ofxBaseGroup; no control for parameter of type x";
    ofLog(OF_LOG_NOTICE, "Load \"a.vert\" from memory!!!");
    ofLog() << "plain notice";
    // Verbose lines are dropped at the default notice level, so this line is absent from the
    // capture.
    ofLogVerbose("ofShader") << "hidden below the default level";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[warning] ofXml: path 3 is invalid\n"
                   "[warning] ofxBaseGroup; no control for parameter of type x\n"
                   "[notice] Load \"a.vert\" from memory!!!\n"
                   "[notice] plain notice\n");

    testing::internal::CaptureStderr();
    ofLogError("ofShader") << "Could not open glsl include file x";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[error] ofShader: Could not open glsl include file x\n");

    ofSetLogLevel(OF_LOG_VERBOSE);
    testing::internal::CaptureStdout();
    ofLogVerbose("ofShader") << "a.glsl already included";
    // Restores the default level so later tests are not affected by verbose output.
    ofSetLogLevel(OF_LOG_NOTICE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[verbose] ofShader: a.glsl already included\n");
}

} // namespace
