#pragma once

#include <QString>
#include <QUrl>

// Where the community web service is. Its base address is a setting: the environment
// variable VANTREL_COMMUNITY_URL when set (tests), else the user default
// "KwivoServiceURL". No address means no request at all. Only https addresses, and http
// addresses on this machine, are taken; any other is ignored with a line in the system
// log. Safe on any thread.

inline constexpr const char* kVTRLCommunityServiceURLDefaultsKey = "KwivoServiceURL";
inline constexpr const char* kVTRLCommunityServiceURLEnvironment = "VANTREL_COMMUNITY_URL";

// The base address, or an empty URL.
QUrl VTRLCommunityServiceBaseURL();

// The base address with `path` appended as its last path component(s) ("blacklist");
// empty when there is no base address.
QUrl VTRLCommunityServiceURL(const QString& path);
