/*
 * Compiles to one of two versions of the same function: with libnotify it connects on first use,
 * fills in a notification and shows it; without, it reports failure. In both, `error` may be null,
 * and the return value alone tells the outcome.
 */
#include "platform/sdl/desktop_notify.h"

#include "platform/services.h"

#ifdef MOLVAREN_HAVE_LIBNOTIFY
#include <libnotify/notify.h>
#endif

namespace mv {

#ifdef MOLVAREN_HAVE_LIBNOTIFY
namespace {
// Notification bodies may carry simple markup; a child's text must show as typed.
std::string escapeMarkup(const std::string& s) {
  // A single pass never looks at what it has written, so the ampersand that begins a replacement
  // is not escaped again.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

bool showDesktopNotification(const Notification& n, const std::filesystem::path& assetsDir, std::string* error) {
  if (!notify_is_initted() && !notify_init("molvaren")) {
    if (error) *error = "the desktop notification service could not be reached";
    return false;
  }
  std::string icon = "applications-games";
  if (n.largeIcon == "app_icon") {
    std::error_code ec;
    auto png = assetsDir / "images" / "app_icon.png";
    // The path is made absolute because the notification service is another process with its own
    // working directory. If the file is missing, the themed icon name stays.
    if (std::filesystem::is_regular_file(png, ec)) icon = std::filesystem::absolute(png, ec).string();
  }
  NotifyNotification* note = notify_notification_new(n.title.c_str(), escapeMarkup(n.message).c_str(), icon.c_str());
  notify_notification_set_app_name(note, "molvaren");
  notify_notification_set_urgency(note, NOTIFY_URGENCY_NORMAL);
  if (n.sound) {
    notify_notification_set_hint(note, "sound-name", g_variant_new_string("message-new-instant"));
  } else {
    notify_notification_set_hint(note, "suppress-sound", g_variant_new_boolean(TRUE));
  }
  GError* gerr = nullptr;
  bool ok = notify_notification_show(note, &gerr);
  if (!ok && error) *error = gerr && gerr->message ? gerr->message : "the notification was not shown";
  // On failure the error belongs to the caller, so it is freed once its message has been copied.
  if (gerr) g_error_free(gerr);
  g_object_unref(G_OBJECT(note));
  return ok;
}
#else
bool showDesktopNotification(const Notification&, const std::filesystem::path&, std::string* error) {
  if (error) *error = "this build has no desktop notification support (libnotify)";
  return false;
}
#endif

}  // namespace mv
