// Addresses that come from a server are opened only when they are what they claim to be: an
// absolute web address (for the WhatsApp link also a whatsapp: one). Anything else, a
// javascript: or file: address or a stray text, is logged and not opened.
#pragma once
#include <string>

namespace mv {

class World;

bool isWebAddress(const std::string& address, bool whatsappToo = false);

// Opens `address` (blanks around it dropped) with the system when it is a web address; logs and
// opens nothing otherwise. True when it was opened.
bool openServerAddress(World& world, const std::string& address, bool whatsappToo = false);

// Percent-encodes UTF-8 text for a query value or a path: RFC 3986's unreserved characters and
// those of `keep` stay as they are.
std::string percentEncoded(const std::string& text, const char* keep = "");

// What a phone's address or intent becomes on a desktop: the web page a store, WhatsApp or
// Cafe Bazaar link stands for (market://details?id=X is the app's Google Play page, and so on);
// web, mail and telephone addresses as they are; empty where a desktop has no counterpart.
std::string desktopCounterpart(const std::string& address);
struct Intent;
std::string desktopCounterpart(const Intent& intent);

// Blanks (spaces, tabs, line breaks) at both ends dropped.
std::string withoutBlanks(const std::string& text);

}  // namespace mv
