/*
 * Implements the Bluetooth port on BlueZ by talking D-Bus from one private GLib loop thread. The
 * central finds an adapter, the adapter hands out peripherals, and their requests become method
 * calls whose replies are unpacked and passed to the caller's callback. Signals feed streams that
 * deliver until they are stopped. The central holds the bus strongly while adapters, peripherals
 * and streams hold it weakly, so calls that need the bus fail once it is gone. Discovery must come
 * before reads, writes and subscriptions, because these look up the object paths it recorded.
 */
#include "platform/linux/bluez_central.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/ble_sink_slot.hpp"

namespace velandro {
namespace {

constexpr const char* kService = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kGattService = "org.bluez.GattService1";
constexpr const char* kGattCharacteristic = "org.bluez.GattCharacteristic1";
// Pending calls are dropped by D-Bus after this; the bridge bounds each call far sooner.
constexpr int kCallTimeoutMs = 30000;

// Drops one reference, so a VariantPtr may be built only from a reference the holder owns, such as
// the result of g_variant_get_child_value or g_variant_lookup_value. Wrapping a borrowed variant
// would release it once too often.
struct VariantDeleter {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// Frees an error that GLib handed over through an out-parameter. In a reply handler a null
// ErrorPtr means success, and the reply may be unpacked only after that test.
struct ErrorDeleter {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// Gives the D-Bus name of an error the other side sent, such as `org.bluez.Error.Failed`. A null
// or local error gives an empty string, which then matches none of the names it is compared with.
std::string remote_error_name(GError* error) {
  if (!error || !g_dbus_error_is_remote_error(error)) return {};
  char* name = g_dbus_error_get_remote_error(error);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

// Builds the last element of a device's object path, the reverse of address_of_path(): bytes AA BB
// CC DD EE 0F become `dev_AA_BB_CC_DD_EE_0F`. The digits must be upper case, since object paths
// are compared exactly.
std::string address_path_part(const BleAddress& a) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "dev";
  for (auto b : a.bytes) {
    s.push_back('_');
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 0xF]);
  }
  return s;
}

// BlueZ names a device object ".../dev_AA_BB_CC_DD_EE_FF".
std::optional<BleAddress> address_of_path(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string part(path.substr(slash + 1));
  // `dev_` and 17 address characters make 21. An object below a device, such as
  // `.../dev_AA_BB_CC_DD_EE_FF/service000a`, is refused because its last element has another form.
  if (part.size() != 21 || part.rfind("dev_", 0) != 0) return std::nullopt;
  std::string text = part.substr(4);
  std::replace(text.begin(), text.end(), '_', ':');
  return parse_ble_address(text);
}

// True only for paths strictly below `parent`. The separator test keeps `/org/bluez/hci1` from
// claiming `/org/bluez/hci10/dev_...`, and the size test, made first, keeps the index in range and
// rejects the parent itself.
bool under(std::string_view path, std::string_view parent) {
  return path.size() > parent.size() + 1 && path.substr(0, parent.size()) == parent &&
         path[parent.size()] == '/';
}

// A property of an a{sv} dictionary, or null.
VariantPtr lookup(GVariant* dict, const char* key, const GVariantType* type) {
  return VariantPtr(g_variant_lookup_value(dict, key, type));
}

// A null stands for a missing property and gives an empty list; strings that do not parse are
// skipped.
std::vector<Uuid> uuids_of(GVariant* strings) {
  std::vector<Uuid> out;
  if (!strings) return out;
  gsize n = 0;
  const gchar** items = g_variant_get_strv(strings, &n);
  for (gsize i = 0; i < n; ++i)
    if (auto u = parse_uuid(items[i])) out.push_back(*u);
  // Only the array is freed: g_variant_get_strv makes a shallow copy whose strings still belong to
  // the variant.
  g_free(items);
  return out;
}

// Copies the bytes out, because the pointer is good only while the variant lives. An empty array
// gives a count of 0 and so an empty vector.
BleBytes bytes_of(GVariant* ay) {
  gsize n = 0;
  const void* data = g_variant_get_fixed_array(ay, &n, 1);
  auto p = static_cast<const std::uint8_t*>(data);
  return BleBytes(p, p + n);
}

// The result is a floating reference, which the enclosing g_variant_new takes over.
GVariant* bytes_variant(const BleBytes& bytes) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

// Object path -> interface -> properties (a{sv}), as GetManagedObjects answers.
using ManagedObjects = std::map<std::string, std::map<std::string, VariantPtr>>;

// Copies the reply's single dictionary into nested maps. The property variants keep their own
// references, so they outlive the reply, and the map sorts objects by path, which gives callers a
// stable order.
ManagedObjects read_managed(GVariant* reply) {
  ManagedObjects out;
  VariantPtr objects(g_variant_get_child_value(reply, 0));
  GVariantIter it;
  g_variant_iter_init(&it, objects.get());
  const char* path = nullptr;
  GVariant* interfaces = nullptr;
  // In the format, `&` borrows the string from the variant while `@` hands out a new reference.
  // That is why `interfaces` is released at the end of each round and `props` goes straight into a
  // VariantPtr.
  while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    GVariantIter inner;
    g_variant_iter_init(&inner, interfaces);
    const char* name = nullptr;
    GVariant* props = nullptr;
    while (g_variant_iter_next(&inner, "{&s@a{sv}}", &name, &props))
      out[path][name] = VariantPtr(props);
    g_variant_unref(interfaces);
  }
  return out;
}

}  // namespace

using Reply = std::function<void(VariantPtr reply, ErrorPtr error)>;
using SignalHandler = std::function<void(const char* path, GVariant* parameters)>;

// The connection and the thread its main context runs on. Everything that touches D-Bus
// runs there.
class BluezBus : public std::enable_shared_from_this<BluezBus> {
 public:
  // Starts the loop thread but does not reach for the bus, which connection() does on first use.
  // The thread captures the context and the loop rather than `this`, because it can outlive the
  // object when the destructor detaches it.
  explicit BluezBus(std::optional<std::string> address) : address_(std::move(address)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([context = context_, loop = loop_] {
      // GDBus delivers replies and signals to the thread-default context of the thread that
      // started the call or subscription, so this must be set before the loop runs any work.
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
  }

  ~BluezBus() {
    // Runs inline when the last reference is dropped on the loop thread; from any other thread it
    // is queued behind the work already posted.
    invoke([this] {
      // Set before the pending work is run below, so a call found there gets the "bus closed"
      // error instead of opening a new connection.
      closing_ = true;
      if (connection_) {
        for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_, id);
        subscriptions_.clear();
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
      }
      // GLib frees each handler from an idle callback on this context; run those (and any
      // other pending work) before the loop stops, or they are dropped with their handlers.
      while (g_main_context_iteration(context_, FALSE)) {
      }
      g_main_loop_quit(loop_);
    });
    // A thread cannot join itself. The loop and context references are kept on this path, since
    // g_main_loop_run still has to return and the thread then pops the context.
    if (thread_.get_id() == std::this_thread::get_id()) {
      // Released from one of its own callbacks: the loop ends after it returns.
      thread_.detach();
      return;
    }
    if (thread_.joinable()) thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Runs `work` at once when called on the loop thread, otherwise from the loop's queue in posting
  // order. GLib carries a bare pointer, so the function lives on the heap, and the destroy
  // callback deletes it after its single run.
  void invoke(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // On the loop thread: the connection, made on first use. Null with the error when the bus
  // cannot be reached.
  GDBusConnection* connection(ErrorPtr& error) {
    if (connection_) return connection_;
    if (closing_) {
      error.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "bus closed"));
      return nullptr;
    }
    GError* raw = nullptr;
    std::string address;
    if (address_) {
      address = *address_;
    } else {
      // Without an explicit address the system bus is used. The lookup and the connect below are
      // synchronous and hold up other loop work until they end.
      gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw);
      if (!system) {
        error.reset(raw);
        return nullptr;
      }
      address = system;
      g_free(system);
    }
    // The first flag authenticates as a client; the second makes GDBus register with the bus
    // before other traffic. A failed attempt leaves `connection_` null, so the next call tries
    // again.
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    if (!connection_) error.reset(raw);
    return connection_;
  }

  // A method call on org.bluez; `done` runs on the loop thread.
  void call(std::string path, std::string interface, std::string method, GVariant* parameters,
            const GVariantType* reply_type, Reply done) {
    // Turns a floating variant into an owned reference, so it lasts until the loop thread runs the
    // lambda. Both ways out of the lambda release it.
    if (parameters) g_variant_ref_sink(parameters);
    // The strings are moved in because the caller's may be gone when this runs. `reply_type` stays
    // a bare pointer and must therefore refer to static storage, as the G_VARIANT_TYPE literals
    // do.
    invoke([this, path = std::move(path), interface = std::move(interface),
            method = std::move(method), parameters, reply_type, done = std::move(done)]() mutable {
      ErrorPtr error;
      GDBusConnection* c = connection(error);
      if (!c) {
        if (parameters) g_variant_unref(parameters);
        return done(nullptr, std::move(error));
      }
      auto* heap = new Reply(std::move(done));
      // GDBus checks the reply against `reply_type` and reports a mismatch as an error, so
      // handlers can take child 0 without testing the shape. A null type accepts any reply.
      g_dbus_connection_call(
          c, kService, path.c_str(), interface.c_str(), method.c_str(), parameters, reply_type,
          G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the heap copy back, so it is freed once the handler has run. Either `value` or
            // `raw` is null, never both set.
            std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
            GError* raw = nullptr;
            GVariant* value =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
            (*reply)(VariantPtr(value), ErrorPtr(raw));
          },
          heap);
      if (parameters) g_variant_unref(parameters);
    });
  }

  // Subscribes on the loop thread; `id` receives the subscription (0 when the bus is out of
  // reach). Handlers run on the loop thread.
  void subscribe(const char* interface, const char* member, std::optional<std::string> path,
                 std::optional<std::string> arg0, bool path_namespace, SignalHandler handler,
                 std::function<void(guint)> id) {
    // Copied because the subscription may be made after the caller has returned.
    std::string iface = interface, name = member;
    invoke([this, iface, name, path, arg0, path_namespace, handler = std::move(handler),
            id = std::move(id)]() mutable {
      ErrorPtr error;
      GDBusConnection* c = connection(error);
      if (!c) return id(0);
      auto* heap = new SignalHandler(std::move(handler));
      // With `path_namespace` set, `path` is not used as a filter: matching signals from all of
      // the service's objects arrive, and the handler must sort them by path itself.
      guint sub = g_dbus_connection_signal_subscribe(
          c, kService, iface.c_str(), name.c_str(),
          path_namespace ? nullptr : (path ? path->c_str() : nullptr),
          arg0 ? arg0->c_str() : nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, const gchar* object, const gchar*, const gchar*,
             GVariant* parameters,
             gpointer data) { (*static_cast<SignalHandler*>(data))(object, parameters); },
          heap, [](gpointer data) { delete static_cast<SignalHandler*>(data); });
      // Recorded before `id` learns of it, so the destructor can end whatever is still subscribed
      // and unsubscribe() can recognise a live id.
      if (sub != 0) subscriptions_.insert(sub);
      id(sub);
    });
  }

  // Zero is the id of a subscription that failed, so there is nothing to end.
  void unsubscribe(guint id) {
    if (id == 0) return;
    // The erase answers whether the id is still live. A second request for the same id, or one
    // that runs after the connection has closed, therefore does not reach GLib.
    invoke([this, id] {
      if (connection_ && subscriptions_.erase(id) != 0)
        g_dbus_connection_signal_unsubscribe(connection_, id);
    });
  }

 private:
  // Absent for the system bus.
  std::optional<std::string> address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;  // loop thread only
  std::set<guint> subscriptions_;          // loop thread only: not yet unsubscribed
  bool closing_ = false;                   // loop thread only
  std::thread thread_;
};

namespace {

// A platform stream over signal subscriptions that ends them when stopped.
template <class Event>
class BluezStream final : public BleStream<Event> {
 public:
  explicit BluezStream(std::weak_ptr<BluezBus> bus) : bus_(std::move(bus)) {}
  ~BluezStream() override { stop(); }

  void start(std::function<void(Event)> sink, std::function<void()> ended) override {
    slot_.start(std::move(sink), std::move(ended));
  }
  void stop() override {
    // Stopped first: unsubscribing only happens later on the loop thread, and signals arriving
    // until then must find a closed slot.
    slot_.stop();
    std::vector<guint> ids;
    {
      // Emptying the list and setting the flag under one lock means that an id racing with stop()
      // is either taken here or seen as late by add(). A second stop() finds no ids.
      std::lock_guard<std::mutex> hold(mutex_);
      ids.swap(ids_);
      stopped_ = true;
    }
    if (auto bus = bus_.lock())
      for (auto id : ids) bus->unsubscribe(id);
  }
  // Takes over a subscription id once the loop thread has it. After stop() nobody would come back
  // for the list, so a late id is ended at once instead of being stored.
  void add(guint id) {
    bool late = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      late = stopped_;
      if (!late) ids_.push_back(id);
    }
    if (late)
      if (auto bus = bus_.lock()) bus->unsubscribe(id);
  }
  bool deliver(Event e) { return slot_.deliver(std::move(e)); }

 private:
  std::weak_ptr<BluezBus> bus_;
  BleSinkSlot<Event> slot_;
  std::mutex mutex_;
  std::vector<guint> ids_;
  bool stopped_ = false;
};

// Reports the plain failure and drops the D-Bus cause.
template <class T>
void fail(const BleCallback<T>& done) {
  done(BleFailure::failed);
}

// Starts a call when the bus still exists; a vanished bus is a failure.
template <class T>
void on_bus(const std::weak_ptr<BluezBus>& weak, const BleCallback<T>& done,
            const std::function<void(BluezBus&)>& start) {
  // The local pointer keeps the bus alive while the request is posted. When the bus is gone,
  // `done` runs on the caller's thread before this returns.
  auto bus = weak.lock();
  if (!bus) return fail(done);
  start(*bus);
}

// One device object on the bus. Discovery fills `gatt_` on the loop thread, and later calls use it
// to turn a pair of UUIDs into an object path. `mutex_` guards it and `waits_`, because callers
// may be on other threads. Replies and signal handlers reach the peripheral through a weak
// pointer, so pending work does not keep it alive.
class BluezPeripheral final : public BlePeripheral {
 public:
  BluezPeripheral(std::weak_ptr<BluezBus> bus, std::string path, BleAddress address)
      : bus_(std::move(bus)), path_(std::move(path)), address_(address) {}

  // Ends the property watches that discover() started; each stays subscribed until the peripheral
  // goes.
  ~BluezPeripheral() override {
    if (auto bus = bus_.lock())
      for (auto id : waits_) bus->unsubscribe(id);
  }

  BleAddress address() const override { return address_; }

  void advertisement(BleCallback<BleAdvertisement> done) override {
    on_bus(bus_, done, [&](BluezBus& bus) {
      // GetAll answers from the properties BlueZ currently holds for the device and does not wait
      // for a new advertisement. A missing name leaves `local_name` unset, and missing UUIDs give
      // an empty list.
      bus.call(path_, kProperties, "GetAll", g_variant_new("(s)", kDevice),
               G_VARIANT_TYPE("(a{sv})"), [done](VariantPtr reply, ErrorPtr error) {
                 if (error) return fail(done);
                 VariantPtr props(g_variant_get_child_value(reply.get(), 0));
                 BleAdvertisement ad;
                 if (auto name = lookup(props.get(), "Name", G_VARIANT_TYPE_STRING))
                   ad.local_name = g_variant_get_string(name.get(), nullptr);
                 auto uuids = lookup(props.get(), "UUIDs", G_VARIANT_TYPE_STRING_ARRAY);
                 ad.service_uuids = uuids_of(uuids.get());
                 done(std::move(ad));
               });
    });
  }

  void connect(BleCallback<Unit> done) override { device_call("Connect", std::move(done)); }
  void disconnect(BleCallback<Unit> done) override { device_call("Disconnect", std::move(done)); }

  void is_connected(BleCallback<bool> done) override {
    // An error or a value that is not a boolean is a failure, not "not connected".
    get_bool("Connected", [done](std::optional<bool> v) {
      if (!v) return fail(done);
      done(*v);
    });
  }

  // Services are known once BlueZ reports ServicesResolved; then the GATT objects under the
  // device are listed.
  void discover(BleCallback<Unit> done) override {
    auto bus = bus_.lock();
    if (!bus) return fail(done);
    // Resolution can be noticed twice, by the signal and by the property read. The shared flag
    // lets only the first of them list the objects and answer `done`.
    auto finished = std::make_shared<std::once_flag>();
    auto self = weak_self();
    auto list = [self, done, finished] {
      std::call_once(*finished, [&] {
        auto me = self.lock();
        if (!me) return fail(done);
        me->list_gatt(done);
      });
    };
    // The watch is set up before the property is read. In the other order, services resolved
    // between the read and the subscription would go unnoticed and the call would not be answered.
    bus->subscribe(
        kProperties, "PropertiesChanged", path_, std::string(kDevice), false,
        [list](const char*, GVariant* parameters) {
          VariantPtr changed(g_variant_get_child_value(parameters, 1));
          auto resolved = lookup(changed.get(), "ServicesResolved", G_VARIANT_TYPE_BOOLEAN);
          if (resolved && g_variant_get_boolean(resolved.get())) list();
        },
        [self, done, list](guint id) {
          auto me = self.lock();
          if (!me || id == 0) return fail(done);
          me->remember_wait(id);
          // Covers a device whose services were resolved earlier, for which no new signal may
          // come. When the answer is false or the read fails, nothing is reported here and the
          // watch goes on waiting.
          me->get_bool("ServicesResolved", [list](std::optional<bool> v) {
            if (v && *v) list();
          });
        });
  }

  std::vector<BleCharacteristic> characteristics() override {
    // Copied under the lock, since a discovery may replace the map from the loop thread. The list
    // is empty until one has finished.
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<BleCharacteristic> out;
    for (const auto& [path, c] : gatt_) out.push_back(c);
    return out;
  }

  void open_notifications(BleCallback<std::shared_ptr<BleNotificationStream>> done) override {
    auto bus = bus_.lock();
    if (!bus) return fail(done);
    auto stream = std::make_shared<BluezStream<BleNotification>>(bus_);
    // The handler holds the stream weakly. A strong pointer would keep the stream alive through
    // its own subscription, and its destructor, which ends that subscription, would not run.
    std::weak_ptr<BluezStream<BleNotification>> weak_stream = stream;
    auto self = weak_self();
    // Values are announced by the characteristic objects below the device, so the device path
    // cannot serve as an exact filter; the handler checks with under() instead.
    bus->subscribe(
        kProperties, "PropertiesChanged", path_, std::string(kGattCharacteristic), true,
        [self, weak_stream](const char* object, GVariant* parameters) {
          auto me = self.lock();
          auto s = weak_stream.lock();
          if (!me || !s || !under(object, me->path_)) return;
          VariantPtr changed(g_variant_get_child_value(parameters, 1));
          // The same signal also reports other properties of a characteristic, and those changes
          // are passed over.
          auto value = lookup(changed.get(), "Value", G_VARIANT_TYPE_BYTESTRING);
          if (!value) return;
          // The signal names only an object path, so the UUIDs come from the last discovery. A
          // value from a characteristic not listed there is dropped.
          auto c = me->characteristic_at(object);
          if (!c) return;
          s->deliver(BleNotification{c->service, c->uuid, bytes_of(value.get())});
        },
        [stream, done](guint id) {
          // This callback owns the stream until the id arrives, then registers the id before
          // handing the stream out, so a stop() by the receiver finds the subscription.
          if (id == 0) return fail(done);
          stream->add(id);
          done(std::shared_ptr<BleNotificationStream>(stream));
        });
  }

  void subscribe(const BleCharacteristic& c, BleCallback<Unit> done) override {
    // StartNotify only switches notifications on. The values arrive through a stream from
    // open_notifications(), which has to be open already to catch the first ones.
    characteristic_call(c, "StartNotify", nullptr, nullptr, [done](VariantPtr, ErrorPtr error) {
      if (error) return fail(done);
      done(Unit{});
    });
  }

  void read(const BleCharacteristic& c, BleCallback<BleBytes> done) override {
    // ReadValue requires an options dictionary, so an empty one is sent.
    characteristic_call(
        c, "ReadValue",
        g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        G_VARIANT_TYPE("(ay)"), [done](VariantPtr reply, ErrorPtr error) {
          if (error) return fail(done);
          VariantPtr value(g_variant_get_child_value(reply.get(), 0));
          done(bytes_of(value.get()));
        });
  }

  void write(const BleCharacteristic& c, BleBytes bytes, BleCallback<Unit> done) override {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // "request" asks for a write with response, so success means that the device acknowledged the
    // bytes.
    g_variant_builder_add(&options, "{sv}", "type", g_variant_new_string("request"));
    characteristic_call(
        c, "WriteValue",
        g_variant_new("(@ay@a{sv})", bytes_variant(bytes), g_variant_builder_end(&options)),
        nullptr, [done](VariantPtr, ErrorPtr error) {
          if (error) return fail(done);
          done(Unit{});
        });
  }

  // make_peripheral() calls this right after construction, as no weak pointer to the object exists
  // inside its constructor. Without it discover() would find no peripheral behind the pointer and
  // fail.
  void set_self(std::weak_ptr<BluezPeripheral> self) { self_ = std::move(self); }

 private:
  std::weak_ptr<BluezPeripheral> weak_self() const { return self_; }

  void remember_wait(guint id) {
    std::lock_guard<std::mutex> hold(mutex_);
    waits_.push_back(id);
  }

  void device_call(const char* method, BleCallback<Unit> done) {
    on_bus(bus_, done, [&](BluezBus& bus) {
      bus.call(path_, kDevice, method, nullptr, nullptr, [done](VariantPtr, ErrorPtr error) {
        if (error) return fail(done);
        done(Unit{});
      });
    });
  }

  void get_bool(const char* property, std::function<void(std::optional<bool>)> done) {
    auto bus = bus_.lock();
    if (!bus) return done(std::nullopt);
    // Get answers a tuple holding a variant that holds the value, so it is unwrapped twice: child
    // 0 gives the box and g_variant_get_variant its content. A missing bus, an error and another
    // type all give nothing.
    bus->call(path_, kProperties, "Get", g_variant_new("(ss)", kDevice, property),
              G_VARIANT_TYPE("(v)"), [done](VariantPtr reply, ErrorPtr error) {
                if (error) return done(std::nullopt);
                VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
                VariantPtr value(g_variant_get_variant(boxed.get()));
                if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
                  return done(std::nullopt);
                done(g_variant_get_boolean(value.get()) != 0);
              });
  }

  void list_gatt(BleCallback<Unit> done) {
    auto bus = bus_.lock();
    if (!bus) return fail(done);
    auto self = weak_self();
    bus->call("/", kObjectManager, "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
              [self, done](VariantPtr reply, ErrorPtr error) {
                auto me = self.lock();
                if (error || !me) return fail(done);
                ManagedObjects objects = read_managed(reply.get());
                // Services are collected in a first pass, because a characteristic names its
                // service by object path and the UUID behind that path must be known in the
                // second. The characteristic `.../service000a/char000b` refers to
                // `.../service000a`.
                std::map<std::string, Uuid> services;
                for (const auto& [path, interfaces] : objects) {
                  auto it = interfaces.find(kGattService);
                  if (!under(path, me->path_) || it == interfaces.end()) continue;
                  auto uuid = lookup(it->second.get(), "UUID", G_VARIANT_TYPE_STRING);
                  if (auto u = uuid ? parse_uuid(g_variant_get_string(uuid.get(), nullptr))
                                    : std::nullopt)
                    services[path] = *u;
                }
                std::map<std::string, BleCharacteristic> gatt;
                for (const auto& [path, interfaces] : objects) {
                  auto it = interfaces.find(kGattCharacteristic);
                  if (!under(path, me->path_) || it == interfaces.end()) continue;
                  GVariant* props = it->second.get();
                  auto uuid = lookup(props, "UUID", G_VARIANT_TYPE_STRING);
                  auto service = lookup(props, "Service", G_VARIANT_TYPE_OBJECT_PATH);
                  auto flags = lookup(props, "Flags", G_VARIANT_TYPE_STRING_ARRAY);
                  if (!uuid || !service) continue;
                  auto u = parse_uuid(g_variant_get_string(uuid.get(), nullptr));
                  auto s = services.find(g_variant_get_string(service.get(), nullptr));
                  // Entries with an unreadable UUID, or with a service the first pass did not
                  // accept, are left out and do not fail the discovery.
                  if (!u || s == services.end()) continue;
                  BleCharacteristic c;
                  c.service = s->second;
                  c.uuid = *u;
                  // Without flags the four capabilities stay false.
                  if (flags) {
                    gsize n = 0;
                    const gchar** items = g_variant_get_strv(flags.get(), &n);
                    for (gsize i = 0; i < n; ++i) {
                      // Whole names are compared, so "write-without-response" does not set
                      // `write`.
                      std::string_view f = items[i];
                      c.read |= f == "read";
                      c.write |= f == "write";
                      c.notify |= f == "notify";
                      c.indicate |= f == "indicate";
                    }
                    g_free(items);
                  }
                  gatt[path] = c;
                }
                {
                  // The map is built aside and swapped in whole, so readers see the old list or
                  // the new one. It happens before `done`, which may ask for the characteristics
                  // at once; a failed call leaves the old list.
                  std::lock_guard<std::mutex> hold(me->mutex_);
                  me->gatt_ = std::move(gatt);
                }
                done(Unit{});
              });
  }

  // Returns a copy, so the caller works on it without holding the lock.
  std::optional<BleCharacteristic> characteristic_at(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = gatt_.find(path);
    if (it == gatt_.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::string> path_of(const BleCharacteristic& c) {
    std::lock_guard<std::mutex> hold(mutex_);
    // If two characteristics share both UUIDs, the first in path order is used.
    for (const auto& [path, known] : gatt_)
      if (known.service == c.service && known.uuid == c.uuid) return path;
    return std::nullopt;
  }

  void characteristic_call(const BleCharacteristic& c, const char* method, GVariant* parameters,
                           const GVariantType* reply_type, Reply done) {
    auto bus = bus_.lock();
    auto path = path_of(c);
    if (!bus || !path) {
      // A new variant is floating and the call that would have consumed it is not made, so it is
      // sunk and released here.
      if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
      // This failure runs `done` on the caller's thread. The handlers test only whether an error
      // is present, so its text is empty.
      return done(nullptr, ErrorPtr(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "")));
    }
    bus->call(*path, kGattCharacteristic, method, parameters, reply_type, std::move(done));
  }

  std::weak_ptr<BluezBus> bus_;
  const std::string path_;
  const BleAddress address_;
  std::weak_ptr<BluezPeripheral> self_;
  std::mutex mutex_;
  std::map<std::string, BleCharacteristic> gatt_;  // by object path, in BlueZ's order
  std::vector<guint> waits_;
};

std::shared_ptr<BluezPeripheral> make_peripheral(std::weak_ptr<BluezBus> bus, std::string path,
                                                 BleAddress address) {
  auto p = std::make_shared<BluezPeripheral>(std::move(bus), std::move(path), address);
  p->set_self(p);
  return p;
}

// One adapter object, such as `/org/bluez/hci0`. It holds nothing but its path and the weak bus
// pointer, and replies capture copies of those, so they can still be handled after the adapter is
// gone.
class BluezAdapter final : public BleAdapter {
 public:
  BluezAdapter(std::weak_ptr<BluezBus> bus, std::string path)
      : bus_(std::move(bus)), path_(std::move(path)) {}

  void state(BleCallback<BleAdapterPower> done) override {
    on_bus(bus_, done, [&](BluezBus& bus) {
      bus.call(path_, kProperties, "Get", g_variant_new("(ss)", kAdapter, "Powered"),
               G_VARIANT_TYPE("(v)"), [done](VariantPtr reply, ErrorPtr error) {
                 if (error) return fail(done);
                 VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
                 VariantPtr value(g_variant_get_variant(boxed.get()));
                 // A reply of another type answers `unknown`; only a failed call counts as a
                 // failure.
                 if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
                   return done(BleAdapterPower::unknown);
                 done(g_variant_get_boolean(value.get()) ? BleAdapterPower::powered_on
                                                         : BleAdapterPower::powered_off);
               });
    });
  }

  void open_events(BleCallback<std::shared_ptr<BleEventStream>> done) override {
    auto bus = bus_.lock();
    if (!bus) return fail(done);
    auto stream = std::make_shared<BluezStream<BleAdapterEvent>>(bus_);
    std::weak_ptr<BluezStream<BleAdapterEvent>> weak = stream;
    std::string adapter = path_;
    auto added = [weak, adapter](const char*, GVariant* parameters) {
      auto s = weak.lock();
      if (!s) return;
      const char* object = nullptr;
      GVariant* interfaces = nullptr;
      g_variant_get(parameters, "(&o@a{sa{sv}})", &object, &interfaces);
      // Owns the reference that `@` handed out, so the early returns below release it.
      VariantPtr hold(interfaces);
      // InterfacesAdded also announces services, characteristics and adapters. Only objects with
      // the device interface, below this adapter, are discoveries.
      VariantPtr device(g_variant_lookup_value(interfaces, kDevice, G_VARIANT_TYPE("a{sv}")));
      if (!device || !under(object, adapter)) return;
      // The path is used only when the Address property is missing; an Address that does not parse
      // drops the event.
      auto text = lookup(device.get(), "Address", G_VARIANT_TYPE_STRING);
      auto address = text ? parse_ble_address(g_variant_get_string(text.get(), nullptr))
                          : address_of_path(object);
      if (!address) return;
      BleAdapterEvent e;
      e.kind = BleAdapterEvent::Kind::discovered;
      e.address = *address;
      s->deliver(e);
    };
    auto changed = [weak, adapter](const char* object, GVariant* parameters) {
      auto s = weak.lock();
      if (!s) return;
      const char* interface = nullptr;
      GVariant* props = nullptr;
      // The null skips the third value, the list of invalidated properties.
      g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &props, nullptr);
      VariantPtr hold(props);
      // The adapter's own changes end here, and among them only a power change becomes an event.
      if (std::string_view(interface) == kAdapter && adapter == object) {
        if (auto powered = lookup(props, "Powered", G_VARIANT_TYPE_BOOLEAN)) {
          BleAdapterEvent e;
          e.kind = BleAdapterEvent::Kind::state;
          e.state = g_variant_get_boolean(powered.get()) ? BleAdapterPower::powered_on
                                                         : BleAdapterPower::powered_off;
          s->deliver(e);
        }
        return;
      }
      if (std::string_view(interface) != kDevice || !under(object, adapter)) return;
      auto address = address_of_path(object);
      if (!address) return;
      BleAdapterEvent e;
      e.address = *address;
      // Only a change to false is reported; a new connection raises no event of its own.
      if (auto connected = lookup(props, "Connected", G_VARIANT_TYPE_BOOLEAN);
          connected && !g_variant_get_boolean(connected.get())) {
        e.kind = BleAdapterEvent::Kind::disconnected;
        s->deliver(e);
      }
      // Any one of these properties counts as a sign of fresh advertising, and the break keeps a
      // signal that carries several of them to one `updated`. A signal that also reports a lost
      // connection gives `disconnected` first.
      for (const char* key : {"RSSI", "UUIDs", "Name", "ManufacturerData", "ServiceData"}) {
        if (!VariantPtr(g_variant_lookup_value(props, key, nullptr))) continue;
        e.kind = BleAdapterEvent::Kind::updated;
        s->deliver(e);
        break;
      }
    };
    // Counts the answers of the two subscriptions below. Both arrive on the loop thread, so a
    // plain integer is enough, and `done` runs on the second.
    auto subscribed = std::make_shared<int>(0);
    auto ready = [stream, done, subscribed](guint id) {
      if (id == 0) {
        if (++*subscribed == 2) {
          stream->stop();
          fail(done);
        }
        return;
      }
      stream->add(id);
      if (++*subscribed == 2) done(std::shared_ptr<BleEventStream>(stream));
    };
    // No path filter is given for either signal, since the devices are many objects with paths not
    // known beforehand; the handlers pick out this adapter's.
    bus->subscribe(kObjectManager, "InterfacesAdded", std::nullopt, std::nullopt, false, added,
                   ready);
    bus->subscribe(kProperties, "PropertiesChanged", std::nullopt, std::nullopt, false, changed,
                   ready);
  }

  void start_scan(std::vector<Uuid> services, BleCallback<Unit> done) override {
    auto bus = bus_.lock();
    if (!bus) return fail(done);
    GVariantBuilder uuids;
    g_variant_builder_init(&uuids, G_VARIANT_TYPE("as"));
    for (const auto& u : services) g_variant_builder_add(&uuids, "s", u.to_string().c_str());
    GVariantBuilder filter;
    g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&filter, "{sv}", "UUIDs", g_variant_builder_end(&uuids));
    // Limits discovery to low energy, leaving classic Bluetooth devices out.
    g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
    // Asks BlueZ to report advertising data again even when it repeats, which keeps `updated`
    // events coming for a device whose data does not change.
    g_variant_builder_add(&filter, "{sv}", "DuplicateData", g_variant_new_boolean(TRUE));
    std::weak_ptr<BluezBus> weak = bus_;
    std::string path = path_;
    // BlueZ keeps the filter per D-Bus client, so it is set first and over the same connection.
    // Discovery starts only after that succeeded, so a refused filter does not lead to an
    // unfiltered scan.
    bus->call(path_, kAdapter, "SetDiscoveryFilter",
              g_variant_new("(@a{sv})", g_variant_builder_end(&filter)), nullptr,
              [weak, path, done](VariantPtr, ErrorPtr error) {
                auto bus = weak.lock();
                if (error || !bus) return fail(done);
                bus->call(path, kAdapter, "StartDiscovery", nullptr, nullptr,
                          [done](VariantPtr, ErrorPtr error) {
                            if (error) return fail(done);
                            done(Unit{});
                          });
              });
  }

  // Stopping a scan that is not running is no failure: BlueZ answers "No discovery started".
  void stop_scan(BleCallback<Unit> done) override {
    on_bus(bus_, done, [&](BluezBus& bus) {
      bus.call(path_, kAdapter, "StopDiscovery", nullptr, nullptr,
               [done](VariantPtr, ErrorPtr error) {
                 // The error name alone is too general, as BlueZ uses it for other failures as
                 // well, so the text is checked too. It is searched rather than compared because
                 // GDBus puts a prefix before the message.
                 if (error && !(remote_error_name(error.get()) == "org.bluez.Error.Failed" &&
                                std::strstr(error->message, "No discovery started"))) {
                   return fail(done);
                 }
                 done(Unit{});
               });
    });
  }

  void known_peripherals(BleCallback<BlePeripherals> done) override {
    on_bus(bus_, done, [&](BluezBus& bus) {
      std::weak_ptr<BluezBus> weak = bus_;
      std::string adapter = path_;
      // Lists the devices BlueZ has on record under this adapter, which may include some that are
      // out of range now. Entries without a readable address are skipped.
      bus.call("/", kObjectManager, "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
               [weak, adapter, done](VariantPtr reply, ErrorPtr error) {
                 if (error) return fail(done);
                 BlePeripherals out;
                 for (const auto& [path, interfaces] : read_managed(reply.get())) {
                   auto it = interfaces.find(kDevice);
                   if (it == interfaces.end() || !under(path, adapter)) continue;
                   auto text = lookup(it->second.get(), "Address", G_VARIANT_TYPE_STRING);
                   auto address = text
                                      ? parse_ble_address(g_variant_get_string(text.get(), nullptr))
                                      : std::nullopt;
                   if (address) out.push_back(make_peripheral(weak, path, *address));
                 }
                 done(std::move(out));
               });
    });
  }

  void peripheral(BleAddress address, BleCallback<std::shared_ptr<BlePeripheral>> done) override {
    // Derives the path from the address, as in `/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF`, without
    // asking the bus. It therefore succeeds for an unknown device too, and the failure shows at
    // the first call made on it. The answer comes before this returns.
    done(std::shared_ptr<BlePeripheral>(
        make_peripheral(bus_, path_ + "/" + address_path_part(address), address)));
  }

 private:
  std::weak_ptr<BluezBus> bus_;
  std::string path_;
};

}  // namespace

// Starts the loop thread; whether the bus can be reached shows only with the first call.
BluezCentral::BluezCentral(std::optional<std::string> bus_address)
    : bus_(std::make_shared<BluezBus>(std::move(bus_address))) {}

BluezCentral::~BluezCentral() = default;

// The first adapter in object-path order. A missing daemon or adapter is "unsupported"; a
// refused call is "unauthorized".
void BluezCentral::first_adapter(BleCallback<std::shared_ptr<BleAdapter>> done) {
  // The reply captures the bus weakly, so a call still pending does not keep the bus alive after
  // the central is gone.
  std::weak_ptr<BluezBus> weak = bus_;
  bus_->call(
      "/", kObjectManager, "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
      [weak, done](VariantPtr reply, ErrorPtr error) {
        if (error) {
          std::string name = remote_error_name(error.get());
          bool denied = name == "org.freedesktop.DBus.Error.AccessDenied" ||
                        name == "org.bluez.Error.NotAuthorized";
          return done(denied ? BleFailure::unauthorized : BleFailure::unsupported);
        }
        for (const auto& [path, interfaces] : read_managed(reply.get())) {
          // Paths are ordered as text, so `/org/bluez/hci0` comes before `/org/bluez/hci1`, but
          // `/org/bluez/hci10` before `/org/bluez/hci2`.
          if (interfaces.count(kAdapter))
            return done(std::shared_ptr<BleAdapter>(std::make_shared<BluezAdapter>(weak, path)));
        }
        // Reached when BlueZ answers but lists no adapter.
        done(BleFailure::unsupported);
      });
}

}  // namespace velandro
