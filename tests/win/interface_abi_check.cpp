// Run under wine by scripts/wine-smoke.sh: checks that our hand-written WPD interfaces
// match the binary layout the system's objects have.
//
// - Calls from the bridge into WPD: each method, called through our declaration on a
//   stand-in object whose vtable entry N answers N, must land in the slot the published
//   layout gives it.
// - Calls from WPD into the bridge: our event sink, seen as WPD sees it (a pointer to a
//   table of plain functions), must answer QueryInterface, AddRef, Release and OnEvent in
//   slots 0 to 3.
// - Interface ids: __uuidof of each interface (ours and the system's) equals our key.
//
// The stand-in relies on the x64 calling convention, where a callee may ignore
// arguments; that is the only convention this build targets.

#include <array>
#include <cstdio>
#include <utility>

#include "wpd/platform.h"

namespace {

// Raised by both expect and expectSlot, and turned into the exit code by main.
int failures = 0;

// Records and goes on, so that one run lists all mismatches instead of ending at the first.
void expect(bool ok, const char* what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL %s\n", what);
    }
}

// ---------------------------------------------------------------------------------------
// Outbound: slot numbers.

using SlotFunction = HRESULT(STDMETHODCALLTYPE*)(void* self);

// Each N makes a function of its own that returns its slot number as the HRESULT, so the result of
// a call tells which table entry it went through. It reads none of its arguments, which is why the
// checks below can pass null pointers freely.
template <int N>
HRESULT STDMETHODCALLTYPE answerSlot(void*) {
    return N;
}

// Expands to {&answerSlot<0>, &answerSlot<1>, ...}, so an entry's index and its answer agree by
// construction.
template <int... N>
constexpr std::array<SlotFunction, sizeof...(N)> makeSlotTable(std::integer_sequence<int, N...>) {
    return {&answerSlot<N>...};
}

// Sixteen entries, while the highest slot expected below is 12. A call that lands a little too
// far, in slot 13 say, still finds a function and is reported by number instead of jumping through
// memory past the table.
constexpr auto kSlotTable = makeSlotTable(std::make_integer_sequence<int, 16>{});

// Laid out as a COM object: a pointer to its vtable and nothing else. Initialised before
// main, so nothing but the calls below touches it.
struct SlotProbe {
    // Must stay the first member: a virtual call reads the object's first word as the address of
    // its table.
    const SlotFunction* vtable;
};
// One probe serves all the interfaces. The functions in its table change nothing, so the checks
// share no state except the failure count and can run in any order.
SlotProbe probe{kSlotTable.data()};

template <class I>
I* probeAs() {
    return reinterpret_cast<I*>(&probe);
}

// The compiler chose the slot from our declaration, and the answer shows which one it chose. If
// RefreshDeviceList were declared one place too late, the message would say slot 4 expected,
// landed in slot 5.
void expectSlot(long answered, long slot, const char* method) {
    if (answered != slot) {
        ++failures;
        std::printf("FAIL %s: slot %ld expected, the call landed in slot %ld\n", method, slot, answered);
    }
}

// QueryInterface, AddRef and Release fill slots 0 to 2 of each COM interface, so an interface's
// own methods start at 3. A declaration that did not derive from IUnknown would not convert to
// this parameter.
void checkUnknownSlots(IUnknown* unknown, const char* name) {
    char what[96];
    // The buffer is reused for each name, which works because expectSlot prints at once and keeps
    // no pointer. The longest text, a 28-letter interface name with "::QueryInterface", takes 44
    // characters.
    std::snprintf(what, sizeof what, "%s::QueryInterface", name);
    expectSlot(unknown->QueryInterface(IID_IUnknown, nullptr), 0, what);
    std::snprintf(what, sizeof what, "%s::AddRef", name);
    // AddRef and Release return an unsigned count rather than an HRESULT; here that count is just
    // the slot number.
    expectSlot(static_cast<long>(unknown->AddRef()), 1, what);
    std::snprintf(what, sizeof what, "%s::Release", name);
    expectSlot(static_cast<long>(unknown->Release()), 2, what);
}

// The manager's own methods take slots 3 to 9. The order of these lines does not matter, only the
// number given with each method.
void checkManagerSlots() {
    auto* m = probeAs<IPortableDeviceManager>();
    checkUnknownSlots(m, "IPortableDeviceManager");
    expectSlot(m->GetDevices(nullptr, nullptr), 3, "IPortableDeviceManager::GetDevices");
    expectSlot(m->RefreshDeviceList(), 4, "IPortableDeviceManager::RefreshDeviceList");
    expectSlot(m->GetDeviceFriendlyName(nullptr, nullptr, nullptr), 5, "IPortableDeviceManager::GetDeviceFriendlyName");
    expectSlot(m->GetDeviceDescription(nullptr, nullptr, nullptr), 6, "IPortableDeviceManager::GetDeviceDescription");
    expectSlot(m->GetDeviceManufacturer(nullptr, nullptr, nullptr), 7, "IPortableDeviceManager::GetDeviceManufacturer");
    // With the object this makes six arguments. The x64 convention passes the first four in
    // registers and the rest on the stack, and the caller clears the stack, so a callee that
    // declares only the object returns correctly.
    expectSlot(m->GetDeviceProperty(nullptr, nullptr, nullptr, nullptr, nullptr), 8,
               "IPortableDeviceManager::GetDeviceProperty");
    expectSlot(m->GetPrivateDevices(nullptr, nullptr), 9, "IPortableDeviceManager::GetPrivateDevices");
}

// Slots 3 to 11. One method missing or misplaced in the declaration shifts those after it, so a
// run of failures usually has its cause at the first one reported.
void checkDeviceSlots() {
    auto* d = probeAs<IPortableDevice>();
    checkUnknownSlots(d, "IPortableDevice");
    expectSlot(d->Open(nullptr, nullptr), 3, "IPortableDevice::Open");
    expectSlot(d->SendCommand(0, nullptr, nullptr), 4, "IPortableDevice::SendCommand");
    expectSlot(d->Content(nullptr), 5, "IPortableDevice::Content");
    expectSlot(d->Capabilities(nullptr), 6, "IPortableDevice::Capabilities");
    expectSlot(d->Cancel(), 7, "IPortableDevice::Cancel");
    expectSlot(d->Close(), 8, "IPortableDevice::Close");
    expectSlot(d->Advise(0, nullptr, nullptr, nullptr), 9, "IPortableDevice::Advise");
    expectSlot(d->Unadvise(nullptr), 10, "IPortableDevice::Unadvise");
    expectSlot(d->GetPnPDeviceID(nullptr), 11, "IPortableDevice::GetPnPDeviceID");
}

// The longest of the tables, with slots 3 to 12. If another check ever needs a slot above 15,
// kSlotTable has to grow with it.
void checkContentSlots() {
    auto* c = probeAs<IPortableDeviceContent>();
    checkUnknownSlots(c, "IPortableDeviceContent");
    expectSlot(c->EnumObjects(0, nullptr, nullptr, nullptr), 3, "IPortableDeviceContent::EnumObjects");
    expectSlot(c->Properties(nullptr), 4, "IPortableDeviceContent::Properties");
    expectSlot(c->Transfer(nullptr), 5, "IPortableDeviceContent::Transfer");
    expectSlot(c->CreateObjectWithPropertiesOnly(nullptr, nullptr), 6,
               "IPortableDeviceContent::CreateObjectWithPropertiesOnly");
    expectSlot(c->CreateObjectWithPropertiesAndData(nullptr, nullptr, nullptr, nullptr), 7,
               "IPortableDeviceContent::CreateObjectWithPropertiesAndData");
    expectSlot(c->Delete(PORTABLE_DEVICE_DELETE_NO_RECURSION, nullptr, nullptr), 8, "IPortableDeviceContent::Delete");
    expectSlot(c->GetObjectIDsFromPersistentUniqueIDs(nullptr, nullptr), 9,
               "IPortableDeviceContent::GetObjectIDsFromPersistentUniqueIDs");
    // Cancel is not the last method here, unlike in the properties interface. If it were declared
    // after Copy, Move would land in 10, Copy in 11 and Cancel in 12, and all three lines would
    // fail.
    expectSlot(c->Cancel(), 10, "IPortableDeviceContent::Cancel");
    expectSlot(c->Move(nullptr, nullptr, nullptr), 11, "IPortableDeviceContent::Move");
    expectSlot(c->Copy(nullptr, nullptr, nullptr), 12, "IPortableDeviceContent::Copy");
}

// Slots 3 to 8.
void checkPropertiesSlots() {
    auto* p = probeAs<IPortableDeviceProperties>();
    checkUnknownSlots(p, "IPortableDeviceProperties");
    expectSlot(p->GetSupportedProperties(nullptr, nullptr), 3, "IPortableDeviceProperties::GetSupportedProperties");
    // This argument is a property key, not a pointer, so a real one is passed where its neighbours
    // are null. The function in the slot does not look at it.
    expectSlot(p->GetPropertyAttributes(nullptr, wpd::WPD_OBJECT_NAME, nullptr), 4,
               "IPortableDeviceProperties::GetPropertyAttributes");
    expectSlot(p->GetValues(nullptr, nullptr, nullptr), 5, "IPortableDeviceProperties::GetValues");
    expectSlot(p->SetValues(nullptr, nullptr, nullptr), 6, "IPortableDeviceProperties::SetValues");
    expectSlot(p->Delete(nullptr, nullptr), 7, "IPortableDeviceProperties::Delete");
    expectSlot(p->Cancel(), 8, "IPortableDeviceProperties::Cancel");
}

// Slots 3 to 8, with CreateResource after Cancel.
void checkResourcesSlots() {
    auto* r = probeAs<IPortableDeviceResources>();
    checkUnknownSlots(r, "IPortableDeviceResources");
    expectSlot(r->GetSupportedResources(nullptr, nullptr), 3, "IPortableDeviceResources::GetSupportedResources");
    expectSlot(r->GetResourceAttributes(nullptr, wpd::WPD_RESOURCE_DEFAULT, nullptr), 4,
               "IPortableDeviceResources::GetResourceAttributes");
    expectSlot(r->GetStream(nullptr, wpd::WPD_RESOURCE_DEFAULT, STGM_READ, nullptr, nullptr), 5,
               "IPortableDeviceResources::GetStream");
    expectSlot(r->Delete(nullptr, nullptr), 6, "IPortableDeviceResources::Delete");
    expectSlot(r->Cancel(), 7, "IPortableDeviceResources::Cancel");
    expectSlot(r->CreateResource(nullptr, nullptr, nullptr, nullptr), 8, "IPortableDeviceResources::CreateResource");
}

// Slots 3 to 7. The counts of zero carry no meaning, as nothing is enumerated.
void checkObjectIdsSlots() {
    auto* e = probeAs<IEnumPortableDeviceObjectIDs>();
    checkUnknownSlots(e, "IEnumPortableDeviceObjectIDs");
    expectSlot(e->Next(0, nullptr, nullptr), 3, "IEnumPortableDeviceObjectIDs::Next");
    expectSlot(e->Skip(0), 4, "IEnumPortableDeviceObjectIDs::Skip");
    expectSlot(e->Reset(), 5, "IEnumPortableDeviceObjectIDs::Reset");
    expectSlot(e->Clone(nullptr), 6, "IEnumPortableDeviceObjectIDs::Clone");
    expectSlot(e->Cancel(), 7, "IEnumPortableDeviceObjectIDs::Cancel");
}

// Tests only how our declaration numbers OnEvent when we make the call. The opposite direction, a
// call arriving at a sink of ours, is checked separately below.
void checkEventCallbackSlots() {
    auto* e = probeAs<IPortableDeviceEventCallback>();
    checkUnknownSlots(e, "IPortableDeviceEventCallback");
    expectSlot(e->OnEvent(nullptr), 3, "IPortableDeviceEventCallback::OnEvent");
}

// ---------------------------------------------------------------------------------------
// Inbound: WPD calling our sink.

constexpr HRESULT kOnEventAnswer = 0x0BADCAFE;

// Shaped like the bridge's sink. The virtual destructor comes after the interface's
// slots, so it must not move them.
class RecordingSink final : public IPortableDeviceEventCallback {
public:
    virtual ~RecordingSink() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // Has to come before the first write through ppv.
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // The out pointer is already null at this point, so a refused caller is not left with an
        // old value.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, wpd::IID_IPortableDeviceEventCallback))
            return E_NOINTERFACE;
        *ppv = static_cast<IPortableDeviceEventCallback*>(this);
        // The pointer handed out carries a reference of its own, which its receiver has to
        // release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Only counts and does not delete at zero, because the sink is a local variable of the check
    // that uses it.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues* parameters) override {
        // Keeps the object as the method itself sees it, to show that the first argument of a
        // plain call arrives as this.
        seenSelf = this;
        seenParameters = parameters;
        return kOnEventAnswer;
    }

    // Starts at one for the creator's reference, so the first successful QueryInterface brings it
    // to 2.
    ULONG references = 1;
    // Both pointers are kept only to compare addresses and are not read through.
    const void* seenSelf = nullptr;
    const void* seenParameters = nullptr;
};

// Calls the sink by slot number, without the compiler's knowledge of the class. The steps depend
// on each other through the reference count, which goes from 1 to 2 on the query, stays at 2 on
// the refusal, then goes to 3 and back to 2.
void checkSinkAsWpdSeesIt() {
    RecordingSink sink;
    IPortableDeviceEventCallback* callback = &sink;

    // What WPD holds: an object whose first word points to a table of plain functions.
    using AnyFunction = void (*)();
    // Reads the first word of the object, the same word SlotProbe supplies in the other direction.
    const AnyFunction* vtable = *reinterpret_cast<const AnyFunction* const*>(callback);
    using QueryInterfaceFn = HRESULT(STDMETHODCALLTYPE*)(void*, REFIID, void**);
    using CountFn = ULONG(STDMETHODCALLTYPE*)(void*);
    using OnEventFn = HRESULT(STDMETHODCALLTYPE*)(void*, IPortableDeviceValues*);

    void* found = nullptr;
    // The object goes in as an explicit first argument, just where a virtual call would put this.
    HRESULT hr = reinterpret_cast<QueryInterfaceFn>(vtable[0])(callback, wpd::IID_IPortableDeviceEventCallback, &found);
    expect(hr == S_OK && found == callback && sink.references == 2, "sink slot 0 is QueryInterface");
    // found still holds the sink from the call before, so finding null afterwards proves that the
    // refusal cleared it.
    hr = reinterpret_cast<QueryInterfaceFn>(vtable[0])(callback, wpd::IID_IPortableDevice, &found);
    expect(hr == E_NOINTERFACE && found == nullptr && sink.references == 2,
           "sink QueryInterface refuses other interfaces");
    // The returned count is compared as well, which tells AddRef from Release should the two slots
    // be swapped.
    expect(reinterpret_cast<CountFn>(vtable[1])(callback) == 3, "sink slot 1 is AddRef");
    expect(reinterpret_cast<CountFn>(vtable[2])(callback) == 2, "sink slot 2 is Release");

    // Lends a distinct address to stand for the event's parameters. The sink only stores it, so no
    // real values object is needed.
    int marker = 0;
    auto* parameters = reinterpret_cast<IPortableDeviceValues*>(&marker);
    hr = reinterpret_cast<OnEventFn>(vtable[3])(callback, parameters);
    // The unusual return value shows that OnEvent itself answered, and the two addresses show that
    // neither argument was lost or moved on the way.
    expect(hr == kOnEventAnswer && sink.seenSelf == &sink && sink.seenParameters == &marker,
           "sink slot 3 is OnEvent, with its object and its parameters");
}

// ---------------------------------------------------------------------------------------
// Interface ids.

void checkInterfaceIds() {
    // The id attached to the interface's declaration and the constant are written separately, so
    // they could drift apart. Code that asks by __uuidof would then ask for a different interface
    // than code that uses the constant.
    expect(IsEqualIID(__uuidof(IPortableDeviceManager), wpd::IID_IPortableDeviceManager),
           "__uuidof(IPortableDeviceManager) is IID_IPortableDeviceManager");
    expect(IsEqualIID(__uuidof(IPortableDevice), wpd::IID_IPortableDevice),
           "__uuidof(IPortableDevice) is IID_IPortableDevice");
    expect(IsEqualIID(__uuidof(IPortableDeviceContent), wpd::IID_IPortableDeviceContent),
           "__uuidof(IPortableDeviceContent) is IID_IPortableDeviceContent");
    expect(IsEqualIID(__uuidof(IPortableDeviceProperties), wpd::IID_IPortableDeviceProperties),
           "__uuidof(IPortableDeviceProperties) is IID_IPortableDeviceProperties");
    expect(IsEqualIID(__uuidof(IPortableDeviceResources), wpd::IID_IPortableDeviceResources),
           "__uuidof(IPortableDeviceResources) is IID_IPortableDeviceResources");
    expect(IsEqualIID(__uuidof(IPortableDeviceEventCallback), wpd::IID_IPortableDeviceEventCallback),
           "__uuidof(IPortableDeviceEventCallback) is IID_IPortableDeviceEventCallback");
    expect(IsEqualIID(__uuidof(IEnumPortableDeviceObjectIDs), wpd::IID_IEnumPortableDeviceObjectIDs),
           "__uuidof(IEnumPortableDeviceObjectIDs) is IID_IEnumPortableDeviceObjectIDs");
    // The system header's ids against ours.
    expect(IsEqualIID(__uuidof(IPortableDeviceValues), wpd::IID_IPortableDeviceValues),
           "system IPortableDeviceValues id matches ours");
    expect(IsEqualIID(__uuidof(IPortableDeviceKeyCollection), wpd::IID_IPortableDeviceKeyCollection),
           "system IPortableDeviceKeyCollection id matches ours");
    expect(IsEqualIID(__uuidof(IPortableDevicePropVariantCollection), wpd::IID_IPortableDevicePropVariantCollection),
           "system IPortableDevicePropVariantCollection id matches ours");
    // This one names a class to create, not an interface to ask for, hence the GUID comparison.
    expect(IsEqualGUID(__uuidof(PortableDeviceValues), wpd::CLSID_PortableDeviceValues),
           "system PortableDeviceValues class id matches ours");
}

}  // namespace

// Runs all the checks whatever the earlier ones found, then prints a summary. The exit code is 0
// only if no failure was counted, which lets a calling script judge the run without reading the
// text.
int main() {
    checkManagerSlots();
    checkDeviceSlots();
    checkContentSlots();
    checkPropertiesSlots();
    checkResourcesSlots();
    checkObjectIdsSlots();
    checkEventCallbackSlots();
    checkSinkAsWpdSeesIt();
    checkInterfaceIds();
    std::printf("%s: %d failure(s)\n", failures == 0 ? "interface check passed" : "interface check FAILED", failures);
    return failures == 0 ? 0 : 1;
}
