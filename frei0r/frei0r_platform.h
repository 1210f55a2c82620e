// frei0r_platform.h -- the system's side of a frei0r module: where its file lies, the shared
// memory holding the fields, and the worker process with its channel of requests and replies.
// frei0r_platform.cpp is the POSIX side (a memfd, posix_spawn, a socket pair on fixed
// descriptors), frei0r_platform_windows.cpp the Windows one (a named file mapping,
// CreateProcess, a named pipe); frei0r_protocol.h says what each hands the worker.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

// Where a module's worker and plug-ins lie below its i386 side (platformModuleSide), and how a
// plug-in's file is named: <side><platformWorkerPath>,
// <side><platformPluginFolder><separator><name><suffix>.
extern const char platformWorkerPath[];
extern const char platformPluginFolder[];
extern const char platformSeparator[];
extern const char platformPluginSuffix[];
// The folder holding the file of the running module, links resolved; "." when the system does
// not say.
std::string platformModuleFolder();
// The running module's i386 side, the folder holding bin/ (the worker), plugins/ and lib/:
// wipes-i386 in the module's folder, where modules are installed (and the Windows tree links
// it). On POSIX, where that holds no worker, the module's folder's parent when that holds one:
// the main build tree, whose modules' folder build/frei0r/ holds no link back to it, which
// hosts that search subfolders (GStreamer) would follow into a second set of modules. Where
// neither holds one, wipes-i386, which the missing worker is then reported in.
std::string platformModuleSide();

// Memory that the module and its worker share: bytes of it, readable and writable by both.
class PlatformFields {
public:
    explicit PlatformFields(size_t bytes);
    ~PlatformFields();
    PlatformFields(const PlatformFields&) = delete;
    PlatformFields& operator=(const PlatformFields&) = delete;
    // Null when the memory could not be had; problem() says why.
    uint8_t* data() const { return data_; }
    const std::string& problem() const { return problem_; }

    struct System;  // what the system names the memory by, for the worker
    const System& system() const { return *system_; }

private:
    std::unique_ptr<System> system_;
    uint8_t* data_ = nullptr;
    size_t bytes_;
    std::string problem_;
};

// One worker process and the module's end of its channel.
class PlatformWorker {
public:
    PlatformWorker();
    // Kills a worker still running.
    ~PlatformWorker();
    PlatformWorker(const PlatformWorker&) = delete;
    PlatformWorker& operator=(const PlatformWorker&) = delete;

    // Starts program with the channel and fields in place; false, problem saying why, when it
    // cannot be started.
    bool start(const std::string& program, const PlatformFields& fields, std::string& problem);
    bool running() const;
    // The process id; 0 when none runs.
    int64_t id() const;

    enum class Transfer { done, timedOut, ended };
    // Sends or receives one whole record within ms milliseconds; ended when the worker's end of
    // the channel is gone.
    Transfer send(const void* data, size_t size, int32_t ms);
    Transfer receive(void* data, size_t size, int32_t ms);
    // Waits up to ms for the worker to end: how it ended ("the worker ended by signal 11
    // (Segmentation fault)"), the process then gone, or "" when it still runs.
    std::string awaitEnd(int32_t ms);
    // Ends the worker at once and waits for it; the channel is closed.
    void kill();

    struct System;

private:
    std::unique_ptr<System> system_;
};
