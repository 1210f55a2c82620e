// frei0r_bridge.h -- one frei0r instance's worker: the 32-bit process that runs the plug-in,
// the shared memory holding the fields and the requests of frei0r_protocol.h.
#pragma once
#include <stdint.h>

#include <string>

#include "frei0r_platform.h"

struct BridgeSettings {
    std::string worker;      // the worker program
    std::string plugin;      // the plug-in file the worker loads
    int32_t width = 0;       // the fields' size in pixels (width even)
    int32_t height = 0;
    int32_t length = 0;      // the transition's length told to the plug-in
    std::string option;      // the option's name; empty for the plug-in's default
    int32_t timeoutMs = 0;   // longest wait for one reply
};

class Bridge {
public:
    // Maps the shared fields; no worker runs yet. On failure to map, every render fails.
    Bridge(int32_t width, int32_t height);
    // Starts the worker, which waits for the open request of the first render; false when it
    // cannot be started (problem() says why).
    bool start(const std::string& worker);
    // Ends the worker (close request, then a kill if it does not end in time) and unmaps.
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The fields the module fills before render and reads the result of after it: field 0
    // (clip A in, the result out) and field 1 (clip B), YUV8 pictures of the bridge's size.
    uint8_t* field0() const { return frames_; }
    uint8_t* field1() const { return frames_ ? frames_ + fieldBytes_ : nullptr; }

    // Renders position into field 0, starting a worker first when none runs and opening the
    // plug-in when it is not open with these settings. False when anything failed; problem() says what, and
    // the worker has been ended so that the next render starts afresh.
    bool render(const BridgeSettings& settings, int32_t position);
    const std::string& problem() const { return problem_; }
    // What the last successful render took inside the worker, in microseconds.
    uint32_t renderMicroseconds() const { return renderMicroseconds_; }
    // The running worker's process id; 0 when none runs.
    int64_t workerPid() const { return worker_.id(); }

private:
    bool request(uint32_t kind, const BridgeSettings& settings, int32_t position);
    void stop(bool politely);
    bool fail(const std::string& problem);
    std::string endedHow();

    int32_t width_, height_;
    size_t fieldBytes_ = 0;
    std::unique_ptr<PlatformFields> fields_;
    uint8_t* frames_ = nullptr;
    PlatformWorker worker_;
    int32_t waitMs_ = 0;
    bool opened_ = false;
    BridgeSettings openedWith_;
    std::string problem_;
    uint32_t renderMicroseconds_ = 0;
};
