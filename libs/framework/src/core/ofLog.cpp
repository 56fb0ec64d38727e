/*
 * Implements level filtering and output for ofLog: each object gathers text, and its destructor
 * prints one formatted line if its level passes the global threshold.
 */
#include "ofLog.h"

#include "ofUtils.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Atomic, so any thread may set or read the threshold without a lock.
std::atomic<ofLogLevel> currentLevel{OF_LOG_NOTICE};

// Lines from different threads are not interleaved.
std::mutex& printMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void ofSetLogLevel(ofLogLevel level) {
    currentLevel = level;
}

ofLogLevel ofGetLogLevel() {
    return currentLevel;
}

std::string ofGetLogLevelName(ofLogLevel level) {
    switch (level) {
    case OF_LOG_VERBOSE: return "verbose";
    case OF_LOG_NOTICE: return "notice";
    case OF_LOG_WARNING: return "warning";
    case OF_LOG_ERROR: return "error";
    case OF_LOG_FATAL_ERROR: return "fatal";
    case OF_LOG_SILENT: return "silent";
    }
    return "unknown";
}

ofLog::ofLog() : level(OF_LOG_NOTICE) {}

ofLog::ofLog(ofLogLevel level_) : level(level_) {}

ofLog::ofLog(ofLogLevel level_, const std::string& text) : level(level_) {
    message << text;
}

ofLog::ofLog(ofLogLevel level_, const char* format, ...) : level(level_) {
    va_list args;
    va_start(args, format);
    message << ofVAArgsToString(format, args);
    va_end(args);
}

// The unused int only tells this constructor apart from the public (level, message) one.
ofLog::ofLog(ofLogLevel level_, std::string module_, int) : level(level_), module(std::move(module_)) {}

ofLog::~ofLog() {
    // With the threshold at OF_LOG_WARNING, a notice is dropped, since it comes before warning in
    // the enum.
    if (level < currentLevel || level == OF_LOG_SILENT) return;
    std::string line = "[" + ofGetLogLevelName(level) + "] ";
    if (!module.empty()) line += module + ": ";
    line += message.str();
    line += '\n';
    FILE* out = level < OF_LOG_ERROR ? stdout : stderr;
    // The line is built before locking, so only the write and the flush are serialized.
    std::lock_guard<std::mutex> lock(printMutex());
    std::fputs(line.c_str(), out);
    std::fflush(out);
}
