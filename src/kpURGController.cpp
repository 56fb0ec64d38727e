/*
 * Connects to a scanner over Ethernet on a worker thread and filters each scan through a
 * ScanProcessor. Scans and the background limit reach the app thread through three-slot buffers:
 * the thread fills back, swaps it with middle under swapMutex and sets a flag; update() swaps
 * middle with front. Panel listeners copy range-checked values into threadSettings under
 * paramMutex and bump version counters for range and address. Those counters let the thread clear
 * rangeChanged or reconnectRequested only when no newer change came meanwhile. An empty front
 * background asks the thread to learn a new one, and each ended connection publishes empty buffers
 * with its error as status.
 */
#include "kpURGController.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "ParameterRange.h"
#include "ScannerAdvice.h"
#include "ofUtils.h"

namespace {

// Listeners added at this priority run after the app's own listeners on the same parameter.
constexpr int listenerPriority = OF_EVENT_ORDER_AFTER_APP;
// Range bounds take effect once they have rested this long, so dragging a slider restarts the scanner once.
constexpr uint64_t rangeSettleMillis = 200;
// Consecutive tolerated read errors allowed before the connection is dropped; each successful scan
// resets the count.
constexpr int toleratedReadErrors = 5;
constexpr long reconnectPauseMillis = 1000;
// A reconnect attempt comes every second or so; its advice line at most this often.
constexpr std::chrono::seconds adviceInterval{10};

// A repeated subscription leaves one.
template <class T, class Listener, class Method>
void subscribe(ofParameter<T>& parameter, Listener* listener, Method method) {
    parameter.removeListener(listener, method, listenerPriority);
    parameter.addListener(listener, method, listenerPriority);
}

// Gives the parameter its name (and range) and sets it again to its own value, notifying its listeners.
template <class T>
ofParameter<T>& named(ofParameter<T>& parameter, const std::string& name) {
    const T value = parameter.get();
    return parameter.set(name, value);
}
template <class T>
ofParameter<T>& named(ofParameter<T>& parameter, const std::string& name, T min, T max) {
    const T value = parameter.get();
    return parameter.set(name, value, min, max);
}

// The range of "Min Degree" and "Max Degree".
constexpr float lowestDegree = -135.0f;
constexpr float highestDegree = 135.0f;

// The parameters' defaults; a value read from a file that is not a number counts as its default.
constexpr float defaultMinDegree = -135.0f;
constexpr float defaultMaxDegree = 135.0f;
constexpr int defaultMedian = 5;
constexpr float defaultSlopeInverse = 0.3f;
constexpr int defaultBackgroundThick = 30;
constexpr int defaultBackgroundRange = 15;

// Only these two driver texts count as passing read errors; any other read error ends the
// connection.
bool isToleratedReadError(const std::string& error) {
    return error == "checksum error." || error == "no response.";
}

} // namespace

kpURGController::kpURGController()
    : address("192.168.0.10"), port("10940"), minDegree(defaultMinDegree), maxDegree(defaultMaxDegree),
      statusParameter(""), median(defaultMedian), slopeInverse(defaultSlopeInverse),
      backgroundThick(defaultBackgroundThick), backgroundRange(defaultBackgroundRange), backgroundCalc(false),
      adviceThrottle(adviceInterval) {
    // Subscribed before the naming below, whose set notifies. These handlers therefore already run
    // during construction, so rangeChanged and reconnectRequested are set and both versions are
    // above 0 before the thread starts.
    subscribe(minDegree, this, &kpURGController::onRangeChanged);
    subscribe(maxDegree, this, &kpURGController::onRangeChanged);
    subscribe(address, this, &kpURGController::onAddressChanged);
    subscribe(port, this, &kpURGController::onAddressChanged);

    group.setName("URG Controller");
    statusParameter.setSerializable(false);
    // Excluded from serialization, so a saved settings file neither holds nor restores the status
    // or the "BG Calc" toggle.
    backgroundCalc.setSerializable(false);

    group.add(named(statusParameter, ""));
    group.add(named(address, "IP"));
    group.add(named(port, "Port"));
    group.add(named(minDegree, "Min Degree", lowestDegree, highestDegree));
    group.add(named(maxDegree, "Max Degree", lowestDegree, highestDegree));
    group.add(named(median, "Median", 1, 15));
    group.add(named(slopeInverse, "Slope Inverse", 0.0f, 2.5f));
    group.add(named(backgroundThick, "BG Thick", 0, 100));
    group.add(named(backgroundRange, "BG Range", 0, 100));
    group.add(named(backgroundCalc, "BG Calc"));

    // Subscribed after naming, so these listeners do not fire during construction.
    subscribe(backgroundCalc, this, &kpURGController::onBackgroundCalcChanged);
    subscribe(backgroundThick, this, &kpURGController::onBackgroundShapeChanged);
    subscribe(backgroundRange, this, &kpURGController::onBackgroundShapeChanged);
    subscribe(median, this, &kpURGController::onMedianChanged);
    subscribe(slopeInverse, this, &kpURGController::onSlopeInverseChanged);

    // Taken like every other write of threadSettings, although the thread has not started yet.
    std::lock_guard<std::mutex> lock(paramMutex);
    storeThreadSettings();
}

kpURGController::~kpURGController() {
    // The thread is told to stop first, so waitForThread is called without asking it again.
    stopThread();
    waitForThread(false);
}

void kpURGController::setWindowName(const std::string& name) {
    windowName = name;
}

void kpURGController::setAdviceClock(std::function<AdviceThrottle::Clock::time_point()> clock) {
    adviceClock = std::move(clock);
}

void kpURGController::start() {
    if (!isThreadRunning()) startThread();
}

void kpURGController::update() {
    // An even window typed or dragged into the panel becomes the next odd one.
    median.set((median.get() / 2) * 2 + 1);
    // The thread sets backgroundLearned after learning. Turning "BG Calc" off here, on the app
    // thread, calls onBackgroundCalcChanged with false, which does nothing.
    if (backgroundLearned.exchange(false)) backgroundCalc.set(false);

    std::string status;
    bool statusChanged = false;
    {
        std::lock_guard<std::mutex> lock(swapMutex);
        // Only middle changes hands; the thread keeps writing its back buffer, so neither side
        // touches the storage the other uses.
        if (scanUpdated) {
            std::swap(scanFront, scanMiddle);
            status = statusText;
            statusChanged = true;
            scanUpdated = false;
        }
        if (backgroundUpdated) {
            std::swap(backgroundFront, backgroundMiddle);
            backgroundUpdated = false;
        }
    }
    // The status is copied under the lock but set after it, so the parameter's notification runs
    // without swapMutex held.
    if (statusChanged) statusParameter.set(status);
}

std::string kpURGController::getAddress() const {
    return boundedText(address.get());
}

float kpURGController::getMinDegree() const {
    return valueInRange(minDegree, defaultMinDegree);
}

float kpURGController::getMaxDegree() const {
    return valueInRange(maxDegree, defaultMaxDegree);
}

// The thread works with values inside the parameters' ranges, whatever a settings file held.
void kpURGController::storeThreadSettings() {
    threadSettings.address = boundedText(address.get());
    threadSettings.port = boundedText(port.get());
    threadSettings.minDegree = getMinDegree();
    threadSettings.maxDegree = getMaxDegree();
    // The asked values stay as the panel holds them, only for the range advice, which shows them
    // beside the taken ones.
    threadSettings.askedMinDegree = minDegree.get();
    threadSettings.askedMaxDegree = maxDegree.get();
    threadSettings.median = valueInRange(median, defaultMedian);
    threadSettings.slopeInverse = valueInRange(slopeInverse, defaultSlopeInverse);
    threadSettings.backgroundThick = valueInRange(backgroundThick, defaultBackgroundThick);
    threadSettings.backgroundRange = valueInRange(backgroundRange, defaultBackgroundRange);
}

void kpURGController::onRangeChanged(float&) {
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        storeThreadSettings();
        // startScanning compares this version to tell whether the range it applied is still the
        // latest.
        ++threadSettings.rangeVersion;
        // The loop restarts scanning only once rangeSettleMillis pass without a further change. A
        // slider dragged for a second therefore restarts the scanner once, 200 ms after the last
        // move.
        rangeChangedTime = ofGetSystemTimeMillis();
        rangeChanged = true;
    }
    // A background learned for the old range does not fit the new one; emptying the front makes
    // the thread learn again.
    emptyFrontBackground();
}

void kpURGController::onAddressChanged(std::string&) {
    std::lock_guard<std::mutex> lock(paramMutex);
    storeThreadSettings();
    ++threadSettings.addressVersion;
    // The read loop polls this flag and ends the connection. openSensor clears it only if no newer
    // address change has arrived.
    reconnectRequested = true;
}

void kpURGController::onBackgroundCalcChanged(bool& value) {
    // Turning "BG Calc" on starts learning; turning it off leaves the background as it is.
    if (value) emptyFrontBackground();
}

void kpURGController::onBackgroundShapeChanged(int&) {
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        storeThreadSettings();
    }
    // The thread takes this flag on its next scan and rebuilds the limit from the stored median
    // without learning again.
    backgroundDirty = true;
}

void kpURGController::onMedianChanged(int&) {
    std::lock_guard<std::mutex> lock(paramMutex);
    storeThreadSettings();
}

void kpURGController::onSlopeInverseChanged(float&) {
    std::lock_guard<std::mutex> lock(paramMutex);
    storeThreadSettings();
}

// An empty front background is the thread's signal to learn a new one.
void kpURGController::emptyFrontBackground() {
    std::lock_guard<std::mutex> lock(swapMutex);
    // processScan reads this same buffer under swapMutex before each scan to decide whether to
    // learn.
    backgroundBuffers[backgroundFront].clear();
}

void kpURGController::setStatus(const std::string& text) {
    std::lock_guard<std::mutex> lock(swapMutex);
    statusText = text;
}

void kpURGController::advise(const std::string& text) {
    // Nothing is printed when the throttle's result is empty.
    const std::string line = adviceThrottle.pass(text, adviceClock());
    if (line.empty()) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Console lines are flushed as they are printed, so that they show at once when the output is a pipe.
void kpURGController::threadedFunction() {
    ScanProcessor processor;
    while (isThreadRunning()) {
        std::string error;
        // Whatever goes wrong in one connection ends that connection only: it is reported like a read error
        // and the thread connects again after its pause.
        try {
            // Returns after a failed open, a refused or failed range restart, too many read errors
            // or a reconnect request; driver.what() then holds the driver's last error text.
            readUntilFailure(processor);
            error = driver.what();
        } catch (const std::exception& exception) {
            error = std::string("acquisition failed: ") + exception.what();
        } catch (...) {
            error = "acquisition failed: unknown exception";
        }
        publishEmpty(error);
        // Stop and close run after every connection attempt, opened or not.
        driver.stop_measurement();
        driver.close();
        // Waits about a second before the next attempt, so a failing address is tried about once a
        // second.
        sleep(reconnectPauseMillis);
    }
}

void kpURGController::readUntilFailure(ScanProcessor& processor) {
    const bool opened = openSensor();
    if (opened) {
        std::printf("opened!!!\n");
        std::fflush(stdout);
        startScanning();
        // Cleared so that processScan builds the angles from the newly opened driver on its first
        // scan.
        processor.angles.clear();
    } else {
        std::printf("failed to open!!!%s\n", driver.what());
        std::fflush(stdout);
        // Uses the address and port openSensor actually tried, which the panel may have changed
        // since.
        advise(openFailureAdvice(driver.what(), driver.connect_error(), windowName, triedAddress, triedPort));
    }
    // The status does not read "connected." when a reconnect is already pending.
    if (opened && !reconnectRequested && isThreadRunning()) setStatus("connected.");

    int errorCount = 0;
    while (!reconnectRequested && isThreadRunning()) {
        // A refused range ends the connection; the next connection applies the stored range again
        // through startScanning.
        if (rangeChanged && ofGetSystemTimeMillis() - rangeChangedTime > rangeSettleMillis) {
            driver.stop_measurement();
            if (!startScanning()) return;
            processor.angles.clear();
        }
        if (processor.current().grab(driver)) {
            errorCount = 0;
            adviceThrottle.reset();
            processScan(processor);
            continue;
        }
        // Only checksum and no-response errors are retried, five in a row: after five, errorCount
        // is 5, so a sixth failure, or any other error, ends the connection.
        if (errorCount >= toleratedReadErrors || !isToleratedReadError(driver.what())) return;
        ++errorCount;
        std::printf("error_cnt = %d\n", errorCount);
        std::fflush(stdout);
    }
}

bool kpURGController::openSensor() {
    std::string host;
    std::string portText;
    unsigned version = 0;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        host = threadSettings.address;
        portText = threadSettings.port;
        // Read together with the address, so the flag below is cleared only if the address did not
        // change while opening.
        version = threadSettings.addressVersion;
    }
    triedAddress = host;
    triedPort = portText;
    if (!driver.open(host.c_str(), ofToInt(portText), qrk::Lidar::Ethernet)) return false;
    // Kept for the range advice; sensorMinDegree and sensorMaxDegree give the range the sensor
    // covers.
    maxDistance = static_cast<float>(driver.max_distance());
    sensorMaxDegree = static_cast<float>(driver.step2deg(driver.max_step()));
    sensorMinDegree = static_cast<float>(driver.step2deg(driver.min_step()));
    std::lock_guard<std::mutex> lock(paramMutex);
    // An address change during the open leaves the flag set, so the read loop ends at once and the
    // next attempt uses the new address.
    if (threadSettings.addressVersion == version) reconnectRequested = false;
    return true;
}

bool kpURGController::startScanning() {
    ScanRangeRequest range;
    unsigned version = 0;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        range.askedFirst = threadSettings.askedMinDegree;
        range.askedLast = threadSettings.askedMaxDegree;
        range.takenFirst = threadSettings.minDegree;
        range.takenLast = threadSettings.maxDegree;
        version = threadSettings.rangeVersion;
    }
    // The taken bounds are converted, never the asked ones.
    const int lastStep = driver.deg2step(range.takenLast);
    const int firstStep = driver.deg2step(range.takenFirst);
    if (!driver.set_scanning_parameter(firstStep, lastStep, 1)) {
        range.parameterMin = lowestDegree;
        range.parameterMax = highestDegree;
        range.sensorFirst = sensorMinDegree;
        range.sensorLast = sensorMaxDegree;
        advise(scanRangeAdvice(driver.what(), windowName, triedAddress, triedPort, range));
        return false;
    }
    // Measures distances without end until stop_measurement.
    if (!driver.start_measurement(qrk::Lidar::Distance, qrk::Lidar::Infinity_times, 0)) return false;
    std::lock_guard<std::mutex> lock(paramMutex);
    // If a newer range came during the restart, rangeChanged stays set and the loop restarts again
    // once it settles.
    if (threadSettings.rangeVersion == version) rangeChanged = false;
    return true;
}

void kpURGController::processScan(ScanProcessor& processor) {
    const std::size_t count = processor.current().size();
    // Rebuilt only when the scan size differs, including after the angles were cleared on open or
    // restart.
    if (processor.angles.size() != count)
        processor.angles.assign(count, [this](int index) { return driver.index2rad(index); });

    // prepare dropped the background because its size differs. The old back limit is cleared, and
    // the dirty flag publishes that empty background.
    if (processor.prepare()) {
        backgroundDirty = true;
        backgroundBuffers[backgroundBack].clear();
    }

    bool learning = false;
    {
        std::lock_guard<std::mutex> lock(swapMutex);
        // Read under swapMutex because the app thread clears the front buffer and update() moves
        // backgroundFront.
        learning = backgroundBuffers[backgroundFront].empty();
    }
    // learn runs only while the front background is empty, adding one scan per call. A background
    // thus needs 41 scans after "BG Calc" goes on, and a newly learned one is marked for
    // publishing.
    if (learning && processor.learn()) {
        backgroundDirty = true;
        backgroundLearned = true;
    }

    // Taken once here: a shape change that arrives later in this scan waits for the next one.
    const bool publishBackground = backgroundDirty.exchange(false);
    if (publishBackground && processor.hasBackground()) {
        const int range = readSetting(&ThreadSettings::backgroundRange);
        const int thick = readSetting(&ThreadSettings::backgroundThick);
        // The limit is copied, so the back buffer owns its storage while the processor keeps its
        // own.
        backgroundBuffers[backgroundBack].distances = processor.updateLimit(range, thick);
    }

    processor.applyMedian(readSetting(&ThreadSettings::median));
    processor.applySlope(getSlopeInverse(), static_cast<int32_t>(driver.max_distance()));
    // publish fills the back scan buffer outside the lock; only the index swaps below need
    // swapMutex.
    processor.publish(scanBuffers[scanBack]);

    std::lock_guard<std::mutex> lock(swapMutex);
    std::swap(scanBack, scanMiddle);
    scanUpdated = true;
    // Swapped only when a background was built, so between shape changes middle keeps the last
    // published limit.
    if (publishBackground) {
        std::swap(backgroundBack, backgroundMiddle);
        backgroundUpdated = true;
    }
}

void kpURGController::publishEmpty(const std::string& error) {
    std::printf("clear data\n");
    // Both back buffers are emptied and swapped to middle, so the app shows no scan or background
    // from the lost connection.
    scanBuffers[scanBack].clear();
    backgroundBuffers[backgroundBack].clear();
    std::printf("err: %s\n", error.c_str());
    std::fflush(stdout);
    std::lock_guard<std::mutex> lock(swapMutex);
    std::swap(scanBack, scanMiddle);
    std::swap(backgroundBack, backgroundMiddle);
    scanUpdated = true;
    backgroundUpdated = true;
    // update() moves the error text into the panel status with the swapped buffers.
    statusText = error;
}
