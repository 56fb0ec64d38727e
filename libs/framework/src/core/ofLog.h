#pragma once

#include <sstream>
#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE,
    OF_LOG_NOTICE,
    OF_LOG_WARNING,
    OF_LOG_ERROR,
    OF_LOG_FATAL_ERROR,
    OF_LOG_SILENT,
};

// Messages below this level are dropped; the default is OF_LOG_NOTICE.
void ofSetLogLevel(ofLogLevel level);
ofLogLevel ofGetLogLevel();
// "verbose", "notice", "warning", "error", "fatal"; "silent" for OF_LOG_SILENT.
std::string ofGetLogLevelName(ofLogLevel level);

// A log line, printed when the object ends: "[level] module: message" (without "module: " when the module is
// empty). Notices and warnings go to standard output, errors to standard error.
//   ofLogWarning("ofXml") << "path " << path << " not found";
//   ofLog() << "a notice";  ofLog(OF_LOG_NOTICE, "a notice");  ofLog(OF_LOG_ERROR, "%d bytes", n);
class ofLog {
public:
    ofLog();
    explicit ofLog(ofLogLevel level);
    ofLog(ofLogLevel level, const std::string& message);
    ofLog(ofLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    ofLog(const ofLog&) = delete;
    ofLog& operator=(const ofLog&) = delete;
    virtual ~ofLog();

    template <class T>
    ofLog& operator<<(const T& value) {
        message << value;
        return *this;
    }
    // Manipulators such as std::endl.
    ofLog& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        message << manipulator;
        return *this;
    }

protected:
    ofLog(ofLogLevel level, std::string module, int);

private:
    ofLogLevel level;
    std::string module;
    std::ostringstream message;
};

class ofLogVerbose : public ofLog {
public:
    explicit ofLogVerbose(const std::string& module = "") : ofLog(OF_LOG_VERBOSE, module, 0) {}
    ofLogVerbose(const std::string& module, const std::string& text) : ofLogVerbose(module) { *this << text; }
};

class ofLogNotice : public ofLog {
public:
    explicit ofLogNotice(const std::string& module = "") : ofLog(OF_LOG_NOTICE, module, 0) {}
    ofLogNotice(const std::string& module, const std::string& text) : ofLogNotice(module) { *this << text; }
};

class ofLogWarning : public ofLog {
public:
    explicit ofLogWarning(const std::string& module = "") : ofLog(OF_LOG_WARNING, module, 0) {}
    ofLogWarning(const std::string& module, const std::string& text) : ofLogWarning(module) { *this << text; }
};

class ofLogError : public ofLog {
public:
    explicit ofLogError(const std::string& module = "") : ofLog(OF_LOG_ERROR, module, 0) {}
    ofLogError(const std::string& module, const std::string& text) : ofLogError(module) { *this << text; }
};

class ofLogFatalError : public ofLog {
public:
    explicit ofLogFatalError(const std::string& module = "") : ofLog(OF_LOG_FATAL_ERROR, module, 0) {}
    ofLogFatalError(const std::string& module, const std::string& text) : ofLogFatalError(module) { *this << text; }
};
