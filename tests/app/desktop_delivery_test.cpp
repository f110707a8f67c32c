// `molvaren notifications --deliver` against a real D-Bus session bus with a stand-in desktop
// notification service, started by the test: what the desktop is asked to show, and what the
// data folder holds afterwards.
#ifdef MOLVAREN_HAVE_LIBNOTIFY
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/notifications_desktop.h"
#include "support/command.h"
#include "support/wait.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// GDBus checks incoming calls against this description before they reach onCall, so the argument
// types of Notify must stay in step with the format string that unpacks them there.
const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// What one Notify call asked for. The texts are copies, because the originals belong to the call's
// parameters and go away with them.
struct Shown {
  std::string app, icon, summary, body;
  bool soundHint = false;
};

// The desktop's notification service as a stand-in: records every Notify call.
class FakeNotificationService {
 public:
  // Starts the service thread and waits until it has either taken its place on the bus or given
  // up. The wait can also run out, so callers check ok() before relying on the service.
  explicit FakeNotificationService(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { run(); });
    test::waitUntil([this] { return ready_ || failed_; });
  }
  // The thread uses the members of this object, so it is joined before they are destroyed. loop_
  // stays null when the setup failed; run() then returns without being told to.
  ~FakeNotificationService() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool ok() const { return ready_ && !failed_; }
  // Returns a copy under the lock, since onCall may be adding an entry on the service thread at
  // the same moment.
  std::vector<Shown> shown() {
    std::lock_guard<std::mutex> l(mu_);
    return shown_;
  }

 private:
  // GDBus wants a plain function, so this is static and gets the object back through the user data
  // given at registration. It runs on the service thread, inside the main loop of run().
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                     GDBusMethodInvocation* inv, gpointer self) {
    auto* me = static_cast<FakeNotificationService*>(self);
    std::string m = method;
    if (m == "Notify") {
      const gchar *app, *icon, *summary, *body;
      guint32 replaces;
      GVariant *actions, *hints;
      gint32 timeout;
      // The "&s" fields borrow text from params and must not be freed, while the "@" fields come
      // with references of their own, which are released below.
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
      Shown s{app, icon, summary, body, g_variant_lookup_value(hints, "sound-name", nullptr) != nullptr};
      g_variant_unref(actions);
      g_variant_unref(hints);
      {
        std::lock_guard<std::mutex> l(me->mu_);
        me->shown_.push_back(s);
      }
      // The reply is the notification's id. Using the count so far gives 1 for the first call, 2
      // for the second, and so never 0. Only this thread changes shown_, so it can read the size
      // without the lock.
      g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", static_cast<guint32>(me->shown_.size())));
    } else if (m == "GetCapabilities") {
      const gchar* caps[] = {"body", "sound", nullptr};
      g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
    } else if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(inv, g_variant_new("(ssss)", "fake", "molvaren tests", "1", "1.2"));
    } else {
      // CloseNotification ends up here. It has no output arguments, and a null value sends the
      // empty reply that the caller still waits for.
      g_dbus_method_invocation_return_value(inv, nullptr);
    }
  }

  // Body of the service thread: connect, export the object, claim the well-known name, then serve
  // calls until the destructor quits the loop. Each setup step runs only if the one before
  // succeeded, so a failure anywhere shows up as a null reply, and the cleanup releases just what
  // was made.
  void run() {
    GMainContext* ctx = g_main_context_new();
    // Calls to a registered object are dispatched in the context that was the thread's default at
    // registration. Without this push they would go to the global context, which nothing here
    // runs, and Notify would never be answered.
    g_main_context_push_thread_default(ctx);
    GError* err = nullptr;
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    GDBusNodeInfo* info = conn ? g_dbus_node_info_new_for_xml(kIntrospection, &err) : nullptr;
    static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
    // The object is exported before the name is requested, so a client that finds the name also
    // finds something to answer it.
    guint reg = info ? g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications", info->interfaces[0],
                                                         &vtable, this, nullptr, &err)
                     : 0;
    GVariant* reply = reg ? g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "RequestName",
                                                        g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err)
                          : nullptr;
    if (!reply) {
      if (err) std::fprintf(stderr, "fake notification service: %s\n", err->message);
      failed_ = true;
    } else {
      g_variant_unref(reply);
      loop_ = g_main_loop_new(ctx, FALSE);
      // Set only after loop_ is stored, so a constructor that has seen ready_ leaves the
      // destructor a loop to quit.
      ready_ = true;
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
    }
    if (err) g_error_free(err);
    if (info) g_dbus_node_info_unref(info);
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  std::string address_;
  std::thread thread_;
  // Written by the service thread and polled by the constructor's thread, hence atomic.
  std::atomic<bool> ready_{false}, failed_{false};
  GMainLoop* loop_ = nullptr;
  std::mutex mu_;
  std::vector<Shown> shown_;
};

// A private session bus, ended by its process id.
struct SessionBus {
  std::string address;
  pid_t pid = 0;
  // The daemon goes to the background and prints its address and then its process id, one per
  // line, so the two reads must keep that order. If it cannot be started, the address stays empty,
  // which the test takes as its reason to skip.
  SessionBus() {
    std::FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!p) return;
    char line[512];
    if (std::fgets(line, sizeof line, p)) address = std::string(line, strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, p)) pid = static_cast<pid_t>(std::atol(line));
    ::pclose(p);
  }
  ~SessionBus() {
    // The check matters: kill with a pid of 0 would signal the test's whole process group.
    if (pid > 0) ::kill(pid, SIGTERM);
  }
};

TEST(DesktopDelivery, TheTimersRunShowsDueRemindersOnTheDesktopAndForgetsThem) {
  SessionBus bus;
  if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon to start a session bus";
  // Declared after the bus, so it is destroyed first and leaves the bus while the daemon still
  // runs.
  FakeNotificationService service(bus.address);
  ASSERT_TRUE(service.ok()) << "the stand-in notification service did not come up on the session bus within "
                            << test::kStateDeadline.count() << " s";

  fs::path dir = fs::temp_directory_path() / ("mv-desktop-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    // The scheduler lives only in this block, so the binary started below has to find the
    // reminders in the folder.
    DesktopNotificationScheduler s(dir);
    Notification welcome;
    welcome.title = "خوش اومدی ";
    welcome.message = "به بازی زروی رنگی عزیزم \n😍😍😍 <3 & more";
    welcome.largeIcon = "app_icon";
    welcome.delaySeconds = 0;
    s.schedule(welcome);
    Notification later = welcome;
    later.title = "later";
    // A day ahead, so this one is not due during the test and must survive both runs.
    later.delaySeconds = 86400;
    s.schedule(later);
  }
  // The address is set for this one command only, which sends its notifications to the private bus
  // instead of the user's desktop. Error output is merged in so that a failed check can show it.
  std::string cmd = "DBUS_SESSION_BUS_ADDRESS='" + bus.address + "' '" + MOLVAREN_EXE +
                    "' notifications --deliver --data-dir '" + dir.string() + "' 2>&1";
  int status = -1;
  std::string out = test::runCommand(cmd, &status);
  EXPECT_EQ(status, 0) << out;
  auto shown = service.shown();
  ASSERT_EQ(shown.size(), 1u) << out;
  EXPECT_EQ(shown[0].app, "molvaren");
  // The large icon "app_icon" is the application icon the build drew into the assets folder.
  EXPECT_EQ(shown[0].icon, (fs::path(MOLVAREN_BINARY_DIR) / "assets/images/app_icon.png").string());
  EXPECT_EQ(shown[0].summary, "خوش اومدی ");
  // The body is markup for the desktop; the child's text arrives as typed.
  EXPECT_EQ(shown[0].body, "به بازی زروی رنگی عزیزم \n😍😍😍 &lt;3 &amp; more");
  EXPECT_TRUE(shown[0].soundHint);
  // A new scheduler reads the folder as the other process left it.
  auto left = DesktopNotificationScheduler(dir).pending();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].title, "later");

  // A second run finds nothing due and shows nothing.
  out = test::runCommand(cmd, &status);
  EXPECT_EQ(status, 0) << out;
  // The service counts from its start, so 1 means the second run added nothing.
  EXPECT_EQ(service.shown().size(), 1u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mv
#endif
