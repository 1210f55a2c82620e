// dll_services_test.cpp -- each plug-in DLL as Windows loads, binds and unloads it: the memory
// services it calls through its own imports, with the flags and sizes of its object, the state
// the kernel reports for its blocks, and its DllMain on thread and process detach.
#include <gtest/gtest.h>

#include <windows.h>

#include "aout.h"
#include "operator.h"
#include "load_calls.h"
#include "recording_platform.h"
#include "windows_plugins.h"
#include "windows_test_files.h"

namespace {

using GetInfo = OperatorTag* (*)(void);
using Action = int32_t (*)(OperatorMessage*);

// The structure starts zeroed, so if VirtualQuery fails the State is 0, which equals neither
// MEM_COMMIT nor MEM_RESERVE, and the caller's check fails.
MEMORY_BASIC_INFORMATION query(const void* address)
{
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(address, &info, sizeof info);
    return info;
}

// Converts by way of void* because GetProcAddress returns a generic function pointer type. A
// missing export stays null, which callers check before the first use.
template <typename F>
F exportOf(HMODULE dll, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Sends one message with only the action code varying. The message lives on this stack frame and
// is gone when the call returns.
int32_t send(Action action, uint16_t code)
{
    OperatorMessage message = {code, {}, 25, 0};
    return action(&message);
}

// Takes the expected sizes from the object file's own header, then loads the DLL and hooks its
// imports. The tests compare what the DLL asks of the kernel with those sizes.
class PluginServices : public ::testing::TestWithParam<WindowsPlugin> {
protected:
    void SetUp() override
    {
        std::vector<uint8_t> object;
        ASSERT_TRUE(testReadFile(GetParam().object, object)) << GetParam().object;
        // The header has to be complete before the two size fields are read from it.
        ASSERT_GE(object.size(), (size_t)aoutHeaderSize);
        textSize = aoutRead32(&object[aoutText]);
        dataSize = aoutRead32(&object[aoutData]);
        dll = LoadLibraryA(GetParam().dll);
        ASSERT_NE(dll, nullptr) << GetParam().dll << ": error " << GetLastError();
        // The hooks go in before the first GetOperatorInfo call, because the first call is the one
        // that takes and protects the blocks. A later hook would miss those calls.
        ASSERT_TRUE(recording::install(dll)) << "the DLL imports all five services";
        fake::reset();
    }
    void TearDown() override
    {
        // The pointer is null when unload() already freed the DLL or when loading failed, so the
        // library is not freed twice.
        if (dll != nullptr)
            FreeLibrary(dll);
    }
    // Unloads the DLL now; the calls its detach handler made are then in the log.
    void unload()
    {
        // Cleared first, so the log afterwards holds only the calls made while the DLL detaches.
        fake::reset();
        ASSERT_TRUE(FreeLibrary(dll));
        // Reached only when FreeLibrary succeeded. After a failure the handle stays set and
        // TearDown tries again.
        dll = nullptr;
    }

    HMODULE dll = nullptr;
    uint32_t textSize = 0, dataSize = 0;
};

TEST_P(PluginServices, ExportsAreFoundByOrdinalAndByName)
{
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(1))),
              reinterpret_cast<void*>(GetProcAddress(dll, "OperatorAction")));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(2))),
              reinterpret_cast<void*>(GetProcAddress(dll, "GetOperatorInfo")));
    // Two failed lookups would compare equal above, so these checks make sure that real addresses
    // were compared.
    EXPECT_NE(GetProcAddress(dll, "OperatorAction"), nullptr);
    EXPECT_NE(GetProcAddress(dll, "GetOperatorInfo"), nullptr);
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(3)), nullptr);
}

TEST_P(PluginServices, UnboundActionFailsAndUnloadTouchesNothing)
{
    Action action = exportOf<Action>(dll, "OperatorAction");
    ASSERT_NE(action, nullptr);
    // No GetOperatorInfo call has been made, so there is no object to take the message and the
    // export itself answers -1.
    EXPECT_EQ(send(action, opActionRender), -1);
    EXPECT_EQ(send(action, opActionOpen), -1);
    unload();
    EXPECT_TRUE(fake::calls().empty()) << "nothing was taken, nothing is given back";
}

TEST_P(PluginServices, BindsThroughTheKernelsServicesWithTheObjectsSizes)
{
    GetInfo getInfo = exportOf<GetInfo>(dll, "GetOperatorInfo");
    ASSERT_NE(getInfo, nullptr);
    OperatorTag* list = getInfo();
    ASSERT_NE(list, nullptr);

    // Both are references to the live logs, and entry i of one describes the same call as entry i
    // of the other. They are used only before the reset further down.
    const std::vector<fake::Call>& calls = fake::calls();
    const std::vector<recording::Detail>& details = recording::details();
    // The checks below index up to entry 5, so a different count has to stop the test here.
    ASSERT_EQ(calls.size(), 6u);
    const void* text = calls[0].block;
    const void* data = calls[1].block;
    expectLoadCalls(calls, text, textSize, data, dataSize);
    EXPECT_EQ(details[0].allocationType, (DWORD)MEM_COMMIT);
    EXPECT_EQ(details[1].allocationType, (DWORD)MEM_COMMIT);
    EXPECT_TRUE(details[2].oldProtectionGiven);
    // The previous protection shows that the code block was still writable until this call, which
    // the copying and relocating of the code depend on.
    EXPECT_EQ(details[2].oldProtection, (DWORD)PAGE_EXECUTE_READWRITE);
    EXPECT_EQ(details[5].flushProcess, GetCurrentProcess());
    for (size_t i = 0; i < 6; i++)
        EXPECT_TRUE(details[i].result) << "the kernel granted call " << i;

    // What the kernel now holds: the code executable only, the data read-write.
    MEMORY_BASIC_INFORMATION code = query(text), bytes = query(data);
    EXPECT_EQ(code.State, (DWORD)MEM_COMMIT);
    EXPECT_EQ(code.Protect, (DWORD)PAGE_EXECUTE);
    // Protect is the current setting, while AllocationProtect keeps the one given at allocation,
    // so the two differ once the code has been protected.
    EXPECT_EQ(code.AllocationProtect, (DWORD)PAGE_EXECUTE_READWRITE);
    // The kernel works in whole pages, so the region can be larger than the segment: 0x40 bytes of
    // code would still occupy a full page.
    EXPECT_GE(code.RegionSize, textSize);
    EXPECT_EQ(bytes.State, (DWORD)MEM_COMMIT);
    EXPECT_EQ(bytes.Protect, (DWORD)PAGE_READWRITE);
    EXPECT_GE(bytes.RegionSize, dataSize);

    // The list is the object's data; its action entry is the DLL's exported OperatorAction.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(list);
    EXPECT_TRUE(at >= data && at < static_cast<const uint8_t*>(data) + dataSize);
    int actions = 0;
    // The walk stops only at the end tag, so it relies on the object's list being terminated.
    for (const OperatorTag* t = list; t->tag != opTagEnd; t++) {
        if (t->tag == opTagAction) {
            actions++;
            EXPECT_EQ(reinterpret_cast<void*>(t->value.action),
                      reinterpret_cast<void*>(GetProcAddress(dll, "OperatorAction")));
        }
    }
    EXPECT_EQ(actions, 1);

    fake::reset();
    EXPECT_EQ(getInfo(), list) << "later calls return the same list";
    EXPECT_TRUE(fake::calls().empty()) << "and take nothing";
    // An unbound DLL answers -1, so 0 shows that the message got through to the object's own
    // action.
    EXPECT_EQ(send(exportOf<Action>(dll, "OperatorAction"), 4), 0) << "an unknown action reaches the object";
}

// Does nothing, because only the thread's start and end matter: Windows calls each loaded DLL's
// DllMain for both by default.
DWORD WINAPI idleThread(LPVOID) { return 0; }

TEST_P(PluginServices, DetachDecommitsCodeThenDataAndNothingElse)
{
    GetInfo getInfo = exportOf<GetInfo>(dll, "GetOperatorInfo");
    ASSERT_NE(getInfo, nullptr);
    OperatorTag* list = getInfo();
    ASSERT_NE(list, nullptr);
    // The addresses are copied out here because the resets below empty the log. at() throws if the
    // load logged fewer than two calls.
    const void* text = fake::calls().at(0).block;
    const void* data = fake::calls().at(1).block;

    // A thread's start and end reach DllMain too, and change nothing.
    fake::reset();
    HANDLE thread = CreateThread(nullptr, 0, idleThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread's detach notification runs before its handle is signalled, so after this wait
    // both notifications are over.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(fake::calls().empty());
    EXPECT_EQ(query(text).State, (DWORD)MEM_COMMIT);
    EXPECT_EQ(getInfo(), list);

    unload();
    expectUnloadCalls(fake::calls(), text, data);
    // Entries 0 and 1 are the two decommit calls, and the kernel has to have accepted both.
    EXPECT_TRUE(recording::details()[0].result && recording::details()[1].result);
    // Decommitted, not released: the address range stays reserved.
    EXPECT_EQ(query(text).State, (DWORD)MEM_RESERVE);
    // The blocks are separate allocations and not part of the DLL's image, so their addresses can
    // still be queried after the DLL has gone.
    EXPECT_EQ(query(data).State, (DWORD)MEM_RESERVE);
}

// A host keeps all its plug-ins loaded at once: each DLL binds its own object into blocks of its
// own, and unloading one leaves the others working.
TEST(PluginDlls, LoadTogetherEachWithItsOwnBlocks)
{
    // The two vectors run in parallel: lists[i] is what dlls[i] returned. No hooks are installed
    // here, so the state is read from the kernel alone.
    std::vector<HMODULE> dlls;
    std::vector<OperatorTag*> lists;
    for (size_t i = 0; i < windowsPluginCount; i++) {
        HMODULE dll = LoadLibraryA(windowsPlugins[i].dll);
        ASSERT_NE(dll, nullptr) << windowsPlugins[i].name;
        dlls.push_back(dll);
        GetInfo getInfo = exportOf<GetInfo>(dll, "GetOperatorInfo");
        ASSERT_NE(getInfo, nullptr);
        lists.push_back(getInfo());
        ASSERT_NE(lists.back(), nullptr) << windowsPlugins[i].name;
    }
    for (size_t i = 0; i < lists.size(); i++) {
        EXPECT_EQ(query(lists[i]).State, (DWORD)MEM_COMMIT);
        // Compares each pair once; with three plug-ins these are (1,0), (2,0) and (2,1).
        // AllocationBase identifies the block an address belongs to, so equal values would mean a
        // shared one.
        for (size_t j = 0; j < i; j++)
            EXPECT_NE(query(lists[i]).AllocationBase, query(lists[j]).AllocationBase)
                << windowsPlugins[i].name << " and " << windowsPlugins[j].name << " share a data block";
    }
    // Only the first DLL is unloaded. Its data block falls back to reserved, while the loop below,
    // which starts at 1, expects the others to be committed and answering.
    ASSERT_TRUE(FreeLibrary(dlls[0]));
    EXPECT_EQ(query(lists[0]).State, (DWORD)MEM_RESERVE);
    for (size_t i = 1; i < dlls.size(); i++) {
        EXPECT_EQ(query(lists[i]).State, (DWORD)MEM_COMMIT) << windowsPlugins[i].name;
        EXPECT_EQ(send(exportOf<Action>(dlls[i], "OperatorAction"), 4), 0) << windowsPlugins[i].name;
        // A repeated call has to return the list from the first load, which shows that this DLL's
        // binding outlived the other's unloading.
        EXPECT_EQ(exportOf<GetInfo>(dlls[i], "GetOperatorInfo")(), lists[i]);
        FreeLibrary(dlls[i]);
    }
}

// The second pointer is one past the last row, so each table row gives one instance, and its name
// becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Built, PluginServices, ::testing::ValuesIn(windowsPlugins, windowsPlugins + windowsPluginCount),
                         [](const ::testing::TestParamInfo<WindowsPlugin>& info) { return std::string(info.param.name); });

}  // namespace
