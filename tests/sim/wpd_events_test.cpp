// WPD events: delivered to subscribed sinks on the platform's own thread; after Unadvise
// returns nothing of that sink runs any more.
#include "sim_test_support.h"
#include "support/sim_fixture.h"
#include "wpd/event_hub.h"

namespace {

using simtest::RecordingSink;

// Plugs in two cameras, so that a test can tell the events of one device from those of the other.
class WpdEvents : public testing_support::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        canon = sim::world().plug(sim::CameraSpec::canon());
        sony = sim::world().plug(sim::CameraSpec::sony());
    }
    std::wstring canon, sony;
};

// An event id that has no constant in wpd, used to show that ids reach the sink unchanged.
const GUID kVendorEvent{0xC1010000, 0x5738, 0x4FF2, {0x84, 0x45, 0xBE, 0x31, 0x26, 0x69, 0x10, 0x59}};

TEST_F(WpdEvents, ArriveOnThePlatformThreadWithTheirParameters) {
    auto device = testing_support::openDevice(canon);
    auto sink = RecordingSink::make();
    wpd::TaskString cookie;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);
    ASSERT_NE(cookie.get(), nullptr);

    // Fired first on purpose: if it reached the sink of the other camera, it would take place 0
    // and shift all the events checked below.
    sim::world().fireEvent(sony, {wpd::WPD_EVENT_OBJECT_ADDED, L"o99"});  // another device's
    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o42"});
    sim::world().fireEvent(canon, {kVendorEvent, std::nullopt});
    sim::world().fireEvent(canon, {std::nullopt, L"o43"});
    ASSERT_TRUE(sink->waitFor(3));
    // waitFor returns as soon as the third event is in. Draining the queue lets a stray fourth one
    // arrive before the events are counted.
    sim::world().drainEvents();

    const auto events = sink->events();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events) {
        EXPECT_NE(e.thread, std::this_thread::get_id());
        EXPECT_EQ(e.thread, events[0].thread) << "one dispatcher thread";
        EXPECT_EQ(e.deviceId, canon);
    }
    EXPECT_EQ(events[0].eventId, wpd::WPD_EVENT_OBJECT_ADDED);
    EXPECT_EQ(events[0].objectId, L"o42");
    EXPECT_EQ(events[1].eventId, kVendorEvent);
    EXPECT_EQ(events[1].objectId, L"");
    EXPECT_EQ(events[2].eventId, GUID{}) << "no event id given, none delivered";
    EXPECT_EQ(events[2].objectId, L"o43");

    EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
    EXPECT_EQ(device->Close(), S_OK);
}

// A camera's object-added events name the new object by the keys its settings ask for: the
// object id, the persistent unique ids (the object's and its folder's), or both.
TEST_F(WpdEvents, ObjectAddedEventsCarryTheKeysTheCameraSettingsAskFor) {
    using Keys = sim::DeviceSettings::EventObjectKeys;
    const std::wstring nikon = sim::world().plug(sim::CameraSpec::nikon());
    auto device = testing_support::openDevice(nikon);
    auto sink = RecordingSink::make();
    wpd::TaskString cookie;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);
    // The position in this list is also the index of the picture and of the event in the checking
    // loop, so all three must stay in the same order.
    const Keys settings[] = {Keys::Both, Keys::ObjectId, Keys::PersistentId};
    for (const Keys keys : settings) {
        sim::DeviceSettings s;
        s.eventObjectKeys = keys;
        // The loop does not wait for delivery between presses, so the test relies on the keys
        // being settled when the shutter is pressed, not when the event reaches the sink.
        sim::world().setDeviceSettings(nikon, s);
        sim::world().pressShutter(nikon);
    }
    ASSERT_TRUE(sink->waitFor(3));
    const auto events = sink->events();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The three pictures are the last objects on the card, one for each press. With 10 objects
        // they are at 7, 8 and 9 for i = 0, 1 and 2.
        const sim::SimObject picture = sim::world().objects(nikon)[sim::world().objects(nikon).size() - 3 + i];
        const sim::SimObject folder = *sim::world().findObject(nikon, picture.parent);
        EXPECT_EQ(events[i].eventId, wpd::WPD_EVENT_OBJECT_ADDED);
        EXPECT_EQ(events[i].deviceId, nikon);
        // Each flag excludes the one setting that leaves its key out, so Both passes both tests.
        // The rounds expect true and true, then true and false, then false and true; a key not
        // asked for arrives as an empty string.
        const bool objectId = settings[i] != Keys::PersistentId;
        const bool persistent = settings[i] != Keys::ObjectId;
        EXPECT_EQ(events[i].objectId, objectId ? picture.objectId : L"");
        EXPECT_EQ(events[i].persistentId, persistent ? picture.persistentId : L"");
        EXPECT_EQ(events[i].parentPersistentId, persistent ? folder.persistentId : L"");
    }
    EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
}

TEST_F(WpdEvents, NothingRunsAfterUnadviseReturns) {
    auto device = testing_support::openDevice(canon);
    auto sink = RecordingSink::make();
    // Keeps the first callback running long enough for the test to call Unadvise while it is in
    // progress.
    sink->setAction([] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
    wpd::TaskString cookie;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);
    EXPECT_GT(sink->references(), 1u) << "the platform holds the sink";

    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o1"});
    // Waits in the queue behind the first event, whose callback is still sleeping, and so tests
    // that Unadvise also discards what is already queued.
    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o2"});
    // The sink records the event before it runs its action, so this returns while the callback is
    // still asleep. If the callback had already ended, the check after Unadvise would prove
    // nothing, hence the assertion that follows.
    ASSERT_TRUE(sink->waitFor(1));
    ASSERT_TRUE(sink->inCallback());

    EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
    EXPECT_FALSE(sink->inCallback()) << "Unadvise waits for the callback in flight";
    EXPECT_EQ(sink->references(), 1u) << "the platform released the sink";

    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o3"});
    sim::world().drainEvents();
    EXPECT_EQ(sink->events().size(), 1u) << "the queued and the later events are dropped";
    // The first call used up the cookie, so a second one finds no subscription.
    EXPECT_EQ(device->Unadvise(cookie.get()), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

TEST_F(WpdEvents, UnadviseFromInsideTheCallbackDoesNotDeadlock) {
    auto device = testing_support::openDevice(canon);
    auto sink = RecordingSink::make();
    wpd::TaskString cookie;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);
    // Written on the delivery thread and read on the test's, hence atomic. It starts as a failure,
    // so a callback that never ran cannot pass for a successful Unadvise.
    std::atomic<HRESULT> unadvised{E_FAIL};
    // Unadvise normally waits for the callback in flight. Here it is called by that very callback,
    // so waiting would never end, and it has to return at once.
    sink->setAction([&] { unadvised = device->Unadvise(cookie.get()); });

    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o1"});
    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o2"});
    sim::world().drainEvents();
    EXPECT_EQ(unadvised.load(), S_OK);
    // The second event is dropped whether it was queued before the first callback ended the
    // subscription or fired afterwards.
    EXPECT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->references(), 1u);
}

TEST_F(WpdEvents, CloseAndReleaseEndSubscriptions) {
    auto first = RecordingSink::make();
    auto second = RecordingSink::make();
    {
        auto device = testing_support::openDevice(canon);
        wpd::TaskString cookie;
        ASSERT_EQ(device->Advise(0, first.get(), nullptr, cookie.put()), S_OK);
        EXPECT_EQ(device->Close(), S_OK);
        // Close alone has to release the sink; the cookie is never given back.
        EXPECT_EQ(first->references(), 1u);
        EXPECT_EQ(device->Close(), S_OK) << "Close is idempotent";
    }
    {
        auto device = testing_support::openDevice(canon);
        wpd::TaskString cookie;
        ASSERT_EQ(device->Advise(0, second.get(), nullptr, cookie.put()), S_OK);
    }  // released without Unadvise or Close
    // The device went with the last pointer to it at the end of the block, and its subscription
    // has to go too, or the platform would keep the sink alive.
    EXPECT_EQ(second->references(), 1u);
    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o1"});
    sim::world().drainEvents();
    EXPECT_TRUE(first->events().empty());
    EXPECT_TRUE(second->events().empty());
}

// The delivery thread lives while subscriptions do. The program's thread that ends the last
// one joins it (built as a COM server DLL, the platform may not wait for a thread at exit),
// also after a callback ended it on the thread itself; the next event starts a new thread.
TEST_F(WpdEvents, TheThreadEndsWithTheLastSubscription) {
    // The state of the delivery thread cannot be seen through the WPD interfaces, so this test
    // asks the hub directly.
    auto& hub = sim::detail::EventHub::get();
    auto device = testing_support::openDevice(canon);
    auto other = testing_support::openDevice(sony);
    auto sink = RecordingSink::make();
    wpd::TaskString cookie;
    wpd::TaskString otherCookie;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);
    // The same sink on a second device makes a second subscription, which shows that the thread
    // depends on the subscriptions of all devices together.
    ASSERT_EQ(other->Advise(0, sink.get(), nullptr, otherCookie.put()), S_OK);
    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o1"});
    ASSERT_TRUE(sink->waitFor(1));
    EXPECT_TRUE(hub.threadRunning());
    EXPECT_EQ(other->Unadvise(otherCookie.get()), S_OK);
    EXPECT_TRUE(hub.threadRunning()) << "a subscription is left";
    EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
    // Checked without any waiting, because Unadvise has to join the thread before it returns.
    EXPECT_FALSE(hub.threadRunning());

    wpd::TaskString again;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, again.put()), S_OK);
    sink->setAction([&] { device->Unadvise(again.get()); });
    sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o2"});
    // The sink still holds the event from the first half, so the second event brings its count to
    // 2.
    ASSERT_TRUE(sink->waitFor(2));
    // The event is recorded before the action runs, so draining is needed to be sure that Unadvise
    // inside the callback is done.
    sim::world().drainEvents();
    EXPECT_TRUE(hub.threadRunning()) << "the thread cannot join itself";
    // No subscription is left to end at this point, but Close still has to join the thread that
    // the callback left behind.
    EXPECT_EQ(device->Close(), S_OK);
    EXPECT_FALSE(hub.threadRunning());
    EXPECT_EQ(sink->events().size(), 2u);
}

TEST_F(WpdEvents, AdviseChecksItsArguments) {
    auto sink = RecordingSink::make();
    wpd::TaskString cookie;
    wpd::ComPtr<IPortableDevice> unopened;
    ASSERT_EQ(CoCreateInstance(wpd::CLSID_PortableDevice, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                               unopened.putVoid()),
              S_OK);
    EXPECT_EQ(unopened->Advise(0, sink.get(), nullptr, cookie.put()), E_WPD_DEVICE_NOT_OPEN);

    auto device = testing_support::openDevice(canon);
    EXPECT_EQ(device->Advise(1, sink.get(), nullptr, cookie.put()), E_INVALIDARG);
    EXPECT_EQ(device->Advise(0, nullptr, nullptr, cookie.put()), E_POINTER);
    EXPECT_EQ(device->Unadvise(L"{not-a-cookie}"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    // The same cookie went through all three refused calls, so none of them may have written to
    // it. The reference count below shows likewise that none kept the sink.
    EXPECT_EQ(cookie.get(), nullptr);
    EXPECT_EQ(sink->references(), 1u);
}

}  // namespace
