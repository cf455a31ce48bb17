#pragma once

#include <QString>
#include <QUrl>

// Where the maker's web services are. Every service names two settings: an environment
// variable (tests, and anyone pointing the program at another server) and a user default
// of the program's own domain. The environment variable wins when it is set and not
// empty; otherwise the user default is read. No address means no request at all.
//
// Only addresses that VTRLURLConnection::isAllowedURL() takes are used (https anywhere,
// http only to this machine), and only without query or fragment; any other is ignored
// with a line in the system log, as if none were set. Safe on any thread.

// The base address of a service, or an empty URL.
QUrl VTRLServiceBaseURL(const char* environmentName, const char* defaultsKey);

// The base address with `path` appended below its own path ("userstats.php", or a path a
// service handed out; a leading "/" is dropped); empty when there is no base address, and
// empty when the path could lead anywhere else: a scheme, a host, a leading "//" or "\", a
// ".." segment, a query or a fragment. A caller that needs a query sets it on the answer.
QUrl VTRLServiceURL(const char* environmentName, const char* defaultsKey, const QString& path);
