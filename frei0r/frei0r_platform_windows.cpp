// frei0r_platform_windows.cpp -- a module's file, shared fields and worker on Windows: the fields
// in a named file mapping, the worker started by CreateProcess as `wipes-frei0r-worker.exe PIPE
// MAPPING`, requests and replies on a named pipe the module creates and the worker opens. The
// worker opens both by name, so it inherits no handle but the module's standard error (its
// standard output and error), and only that one where the system can restrict inheritance:
// another instance's pipe held by this worker would keep that instance from seeing its own
// worker end.
#include "frei0r_platform.h"

#include <stdio.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "wipes_windows_text.h"

const char platformWorkerPath[] = "\\bin\\wipes-frei0r-worker.exe";
const char platformPluginFolder[] = "\\plugins";
const char platformSeparator[] = "\\";
const char platformPluginSuffix[] = ".dll";

namespace {

// The pipe's buffers: several records each way.
const DWORD platformPipeBytes = 4096;

// What the system says of error, in one line.
std::string platformError(const std::string& what, DWORD error)
{
    const std::string said = windowsErrorText(error);
    return what + ": " + (said.empty() ? "" : said + " ") + "(error " + std::to_string(error) + ")";
}

// A name no other object of this session has: the process id and a count.
std::string platformUniqueName(const char* kind)
{
    static std::atomic<uint32_t> count{0};
    return std::string("wipes-frei0r-") + kind + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(count++) + "-" + std::to_string(GetTickCount64());
}

// How a process that ended with code ended: an exception's code (0xC0000000 and above) named.
std::string platformEndedWith(DWORD code)
{
    struct Known {
        DWORD code;
        const char* name;
    };
    static const Known known[] = {
        {0xC0000005u, "access violation"},        {0xC000001Du, "illegal instruction"},
        {0xC0000094u, "integer division by zero"}, {0xC00000FDu, "stack overflow"},
        {0x80000003u, "breakpoint"},               {0xC0000409u, "stack buffer overrun"},
    };
    if (code < 0x80000000u)
        return "the worker ended with status " + std::to_string(code);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(code));
    std::string how = std::string("the worker ended by exception ") + hex;
    for (const Known& k : known)
        if (k.code == code)
            how += std::string(" (") + k.name + ")";
    return how;
}

}  // namespace

std::string platformModuleFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&platformModuleFolder), &self))
        return ".";
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return ".";
        if (n < path.size())
            break;
        path.resize(path.size() * 2);
    }
    const std::string file = windowsUtf8(path.data());
    const size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

std::string platformModuleSide()
{
    return platformModuleFolder() + "\\wipes-i386";
}

struct PlatformFields::System {
    HANDLE mapping = nullptr;
    std::string name;
};

PlatformFields::PlatformFields(size_t bytes) : system_(std::make_unique<System>()), bytes_(bytes)
{
    const uint64_t size = bytes;
    system_->name = "Local\\" + platformUniqueName("fields");
    system_->mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                          static_cast<DWORD>(size), system_->name.c_str());
    const DWORD error = GetLastError();
    if (system_->mapping == nullptr || error == ERROR_ALREADY_EXISTS) {
        problem_ = platformError("cannot make the shared fields", error);
        return;
    }
    data_ = static_cast<uint8_t*>(MapViewOfFile(system_->mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, bytes));
    if (!data_)
        problem_ = platformError("cannot map the shared fields", GetLastError());
}

PlatformFields::~PlatformFields()
{
    if (data_)
        UnmapViewOfFile(data_);
    if (system_->mapping)
        CloseHandle(system_->mapping);
}

struct PlatformWorker::System {
    PROCESS_INFORMATION process{};
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;   // the overlapped transfers' event
    bool connected = false;   // the worker has opened its end

    // Waits for the overlapped operation o on the pipe within ms: done (bytes in *moved), timed
    // out, or ended with the worker. An operation not done is cancelled before it returns, as o
    // and its buffer belong to the caller.
    Transfer finish(OVERLAPPED& o, BOOL started, DWORD* moved, int32_t ms)
    {
        DWORD error = started ? ERROR_SUCCESS : GetLastError();
        if (!started && error != ERROR_IO_PENDING)
            return error == ERROR_PIPE_CONNECTED ? Transfer::done : Transfer::ended;
        HANDLE both[2] = {event, process.hProcess};
        const DWORD woke = WaitForMultipleObjects(2, both, FALSE, ms < 0 ? 0 : static_cast<DWORD>(ms));
        if (woke != WAIT_OBJECT_0) {
            // Timed out or the worker ended: what it wrote before it went is still taken.
            CancelIoEx(pipe, &o);
        }
        DWORD n = 0;
        const BOOL ok = GetOverlappedResult(pipe, &o, &n, TRUE);
        if (moved)
            *moved = n;
        if (ok && (n > 0 || !moved))
            return Transfer::done;
        if (woke == WAIT_TIMEOUT)
            return Transfer::timedOut;
        return Transfer::ended;
    }

    Transfer connect(int32_t ms)
    {
        if (connected)
            return Transfer::done;
        OVERLAPPED o{};
        o.hEvent = event;
        ResetEvent(event);
        Transfer t = finish(o, ConnectNamedPipe(pipe, &o), nullptr, ms);
        connected = t == Transfer::done;
        return t;
    }

    void close()
    {
        if (pipe != INVALID_HANDLE_VALUE)
            CloseHandle(pipe);
        if (event)
            CloseHandle(event);
        for (HANDLE h : {process.hProcess, process.hThread})
            if (h)
                CloseHandle(h);
        pipe = INVALID_HANDLE_VALUE;
        event = nullptr;
        process = PROCESS_INFORMATION{};
        connected = false;
    }
};

PlatformWorker::PlatformWorker() : system_(std::make_unique<System>()) {}

PlatformWorker::~PlatformWorker()
{
    kill();
}

bool PlatformWorker::running() const
{
    return system_->process.hProcess != nullptr;
}

int64_t PlatformWorker::id() const
{
    return system_->process.dwProcessId;
}

bool PlatformWorker::start(const std::string& program, const PlatformFields& fields, std::string& problem)
{
    System& s = *system_;
    const std::string pipeName = "\\\\.\\pipe\\" + platformUniqueName("channel");
    s.pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                              platformPipeBytes, platformPipeBytes, 0, nullptr);
    s.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (s.pipe == INVALID_HANDLE_VALUE || s.event == nullptr) {
        problem = platformError("cannot make the worker's channel", GetLastError());
        s.close();
        return false;
    }

    // The worker's standard output and error are the module's standard error, when it has one
    // (an editor without a console has none: the worker then prints nowhere).
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    HANDLE err = nullptr;
    const HANDLE own = GetStdHandle(STD_ERROR_HANDLE);
    if (own && own != INVALID_HANDLE_VALUE &&
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &err, 0, TRUE, DUPLICATE_SAME_ACCESS))
        err = nullptr;
    std::vector<char> attributes;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    if (err) {
        start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        start.StartupInfo.hStdOutput = start.StartupInfo.hStdError = err;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size))
            list = nullptr;
        else if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &err, sizeof err, nullptr,
                                            nullptr)) {
            DeleteProcThreadAttributeList(list);
            list = nullptr;
        }
        start.lpAttributeList = list;
    }
    std::wstring command = L"\"" + windowsWide(program) + L"\" " + windowsWide(pipeName) + L" " +
                           windowsWide(fields.system().name);
    const std::wstring path = windowsWide(program);
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (list ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, err != nullptr, flags, nullptr,
                                        nullptr, &start.StartupInfo, &s.process);
    const DWORD error = GetLastError();
    if (list)
        DeleteProcThreadAttributeList(list);
    if (err)
        CloseHandle(err);
    if (!started) {
        s.process = PROCESS_INFORMATION{};
        problem = platformError("cannot start the worker " + program, error);
        s.close();
        return false;
    }
    return true;
}

PlatformWorker::Transfer PlatformWorker::send(const void* data, size_t size, int32_t ms)
{
    System& s = *system_;
    // The worker opens its end as it starts: the first request waits for that within its time.
    Transfer t = s.connect(ms);
    const auto* at = static_cast<const char*>(data);
    while (t == Transfer::done && size > 0) {
        OVERLAPPED o{};
        o.hEvent = s.event;
        ResetEvent(s.event);
        DWORD put = 0;
        t = s.finish(o, WriteFile(s.pipe, at, static_cast<DWORD>(size), nullptr, &o), &put, ms);
        at += put, size -= put;
    }
    return t;
}

PlatformWorker::Transfer PlatformWorker::receive(void* data, size_t size, int32_t ms)
{
    System& s = *system_;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms);
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ULONGLONG now = GetTickCount64();
        const int32_t left = now >= until ? 0 : static_cast<int32_t>(until - now);
        OVERLAPPED o{};
        o.hEvent = s.event;
        ResetEvent(s.event);
        DWORD got = 0;
        Transfer t = s.finish(o, ReadFile(s.pipe, at, static_cast<DWORD>(size), nullptr, &o), &got, left);
        at += got, size -= got;
        if (t != Transfer::done && size > 0)
            return t;
    }
    return Transfer::done;
}

std::string PlatformWorker::awaitEnd(int32_t ms)
{
    System& s = *system_;
    if (!s.process.hProcess)
        return "the worker has ended";
    if (WaitForSingleObject(s.process.hProcess, ms < 0 ? 0 : static_cast<DWORD>(ms)) != WAIT_OBJECT_0)
        return "";
    DWORD code = 0;
    GetExitCodeProcess(s.process.hProcess, &code);
    s.close();
    return platformEndedWith(code);
}

void PlatformWorker::kill()
{
    System& s = *system_;
    if (s.process.hProcess) {
        TerminateProcess(s.process.hProcess, 1);
        WaitForSingleObject(s.process.hProcess, INFINITE);
    }
    s.close();
}
