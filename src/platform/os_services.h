// Operating-system services behind the platform built-ins: the machine identifier (never given
// out raw: an application-specific keyed hash of /etc/machine-id), opening a URL in the user's
// browser (the user's or the desktop's opener started without a shell, the URL one argument), locale, kernel
// version, network state and the start-up rearranging of '@'-flattened file names.
#pragma once

#include <cstdint>
#include <string>

// The machine identifier as scripts see it: HMAC-SHA1 keyed by the machine id over an
// application id and the game name, 32 lower-case hex digits. False when no machine id is found.
bool Os_AppSpecificMachineId(const std::string& gameName, std::string* out);
// Test hook: the machine id text to use instead of the files (empty: read the files).
void Os_SetMachineIdForTests(const std::string& id);
// The keyed hash itself (hex), for tests.
std::string Os_HmacSha1Hex(const std::string& key, const std::string& message);

// Starts the browser program on url (no shell; the url is one argument). The first opener this
// machine has is used: each entry of $BROWSER (':'-separated; "%s" stands for the url), xdg-open,
// then the desktop's own opener. The result is one of the three below: no opener on the machine
// is told apart from a launch that failed.
constexpr int32_t kOpenUrlStarted = 0, kOpenUrlFailed = 1, kOpenUrlNoOpener = 2;
int32_t Os_OpenUrl(const std::string& url);
// Test hook: only this program is tried, and any failure to start it is a failed launch (null:
// the lookup above).
void Os_SetUrlOpenerForTests(const char* program);
// Test hook: a function that takes the checked URL in place of starting a program (null: none).
using UrlHandler = int32_t (*)(const std::string& url);
void Os_SetUrlHandlerForTests(UrlHandler handler);
// True when url holds a control character (below 32 or 127).
bool Os_UrlHasControlCharacters(const std::string& url);

// Locale of the user: language ("da") and country ("DK") parts, from LC_ALL, LC_MESSAGES, LANG.
std::string Os_LocaleLanguage();
std::string Os_LocaleCountry();
// The kernel version as major * 65536 + minor, -1 when unknown.
double Os_KernelVersion();
// True when a network interface other than loopback is up.
bool Os_IsNetworkConnected();

// Moves every plain file of folder whose name holds '@' to the path the '@'s spell (each '@' a
// folder separator), making the folders. A name with an empty, "." or ".." part, or one that
// would leave the folder, is left where it is. Returns the number of files moved.
int32_t Os_UnflattenFiles(const std::string& folder);
