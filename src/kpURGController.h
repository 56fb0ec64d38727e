#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AdviceThrottle.h"
#include "ScanProcessor.h"
#include "ScanRecord.h"
#include "Urg_driver.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofThread.h"
#include "ofVec2f.h"

// Owns the connection to one URG scanner. Its thread connects, learns the background, filters every scan
// and hands the newest one to the main thread through a triple buffer; update() takes it over once a frame.
class kpURGController : public ofThread {
public:
    kpURGController();
    // Asks the thread to stop and waits for it: at most the current open attempt or read plus a 1 s pause.
    ~kpURGController() override;
    kpURGController(const kpURGController&) = delete;
    kpURGController& operator=(const kpURGController&) = delete;

    // Main thread, once a frame, before anything reads the front scan.
    virtual void update();

    ofParameterGroup& getParameterGroup() { return group; }
    // The name its console lines give the scanner ("URG 0"; "URG" until set). Before start() only.
    void setWindowName(const std::string& name);
    // The clock that spaces the repeats of a console line naming the value at fault. Before start() only.
    void setAdviceClock(std::function<AdviceThrottle::Clock::time_point()> clock);
    // Starts the thread unless it runs already.
    void start();
    // Points of the front scan in sensor millimetres; unchanged until the next update().
    std::vector<ofVec2f>& frontPoints() { return scanBuffers[scanFront].points; }
    // The address the thread connects to: "IP" cut to the length a text field holds.
    std::string getAddress() const;
    float getSensorMinDegree() const { return sensorMinDegree; }
    float getSensorMaxDegree() const { return sensorMaxDegree; }
    float getMaxDistance() const { return maxDistance; }
    // The scanning range the thread sets: "Min Degree" and "Max Degree" within their range.
    float getMinDegree() const;
    float getMaxDegree() const;

protected:
    void threadedFunction() override;

private:
    // The values of the parameters the thread reads, copied by the listeners on the writer's thread under
    // paramMutex, so the thread never reads a parameter while the panel writes it.
    struct ThreadSettings {
        std::string address;
        std::string port;
        float minDegree = 0;
        float maxDegree = 0;
        // As the parameters hold them, for the messages about a range the sensor refuses.
        float askedMinDegree = 0;
        float askedMaxDegree = 0;
        int median = 0;
        float slopeInverse = 0;
        int backgroundThick = 0;
        int backgroundRange = 0;
        // Raised with every change of "IP"/"Port" and of "Min Degree"/"Max Degree", so that the thread clears
        // its request flag only when no change came in while it opened or restarted with the older values.
        unsigned addressVersion = 0;
        unsigned rangeVersion = 0;
    };

    // Listeners, on the thread that writes the parameter (the main thread).
    void onRangeChanged(float& value);
    void onAddressChanged(std::string& value);
    void onBackgroundCalcChanged(bool& value);
    void onBackgroundShapeChanged(int& value);
    void onMedianChanged(int& value);
    void onSlopeInverseChanged(float& value);
    // Copies the parameters' values for the thread; the caller holds paramMutex.
    void storeThreadSettings();
    template <class T>
    T readSetting(T ThreadSettings::*field) const {
        std::lock_guard<std::mutex> lock(paramMutex);
        return threadSettings.*field;
    }
    void emptyFrontBackground();

    // One connection: opens, starts scanning and reads until the link fails or a reconnect or stop is asked.
    void readUntilFailure(ScanProcessor& processor);
    bool openSensor();
    bool startScanning();
    void processScan(ScanProcessor& processor);
    // Hands empty records to the main thread after the reading loop has ended; error becomes the status.
    void publishEmpty(const std::string& error);
    void setStatus(const std::string& text);
    // Prints a line that names the value at fault for a failed attempt: a new line at once, the same line again
    // at most every 10 s with the count of failed attempts, and at once after a scan has been read.
    void advise(const std::string& text);
    float getSlopeInverse() const { return readSetting(&ThreadSettings::slopeInverse); }

    ofParameterGroup group;
    ofParameter<std::string> address;
    ofParameter<std::string> port;
    ofParameter<float> minDegree;
    ofParameter<float> maxDegree;
    ofParameter<std::string> statusParameter;
    ofParameter<int> median;
    ofParameter<float> slopeInverse;
    ofParameter<int> backgroundThick;
    ofParameter<int> backgroundRange;
    ofParameter<bool> backgroundCalc;

    qrk::Urg_driver driver;
    std::atomic<float> sensorMinDegree{0};
    std::atomic<float> sensorMaxDegree{0};
    std::atomic<float> maxDistance{0};
    std::atomic<bool> backgroundDirty{false};

    ScanRecord scanBuffers[3];
    ScanRecord backgroundBuffers[3];
    int scanFront = 0, scanMiddle = 1, scanBack = 2;
    int backgroundFront = 0, backgroundMiddle = 1, backgroundBack = 2;
    bool scanUpdated = false;
    bool backgroundUpdated = false;
    std::mutex swapMutex;
    mutable std::mutex paramMutex;

    std::atomic<uint64_t> rangeChangedTime{0};
    std::atomic<bool> rangeChanged{false};
    std::atomic<bool> reconnectRequested{false};
    // Raised by the thread when it has learned a background; update() then sets "BG Calc" back to false,
    // so the parameter (which the panel watches) is only ever written on the main thread.
    std::atomic<bool> backgroundLearned{false};
    std::string statusText;
    ThreadSettings threadSettings;
    // The thread's own: the address of its last open attempt and what advise() printed.
    std::string triedAddress;
    std::string triedPort;
    AdviceThrottle adviceThrottle;
    std::function<AdviceThrottle::Clock::time_point()> adviceClock = AdviceThrottle::Clock::now;
    std::string windowName = "URG";
};
