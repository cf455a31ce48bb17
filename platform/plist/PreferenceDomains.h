#pragma once

#include <QString>
#include <QVariant>

// Read-only access to other programs' preference domains: <domain>.plist in
// $HOME/Library/Preferences, and for settings kept per machine
// ByHost/<domain>.<machine id>.plist beside it, the machine id being the first line of
// <root>/etc/machine-id. Files are read at every call.
namespace platform {

enum class PreferenceHost
{
    AnyHost,     // the domain's own file
    CurrentHost, // the domain's file for this machine (ByHost)
};

// The value of a key in a domain for the current user; invalid when the file, the key or
// (for the current host) the machine id is missing.
QVariant preferenceValue(const QString& key, const QString& domain, PreferenceHost host);

// The file that holds a domain for the host; empty when the machine id is unknown.
QString preferenceFile(const QString& domain, PreferenceHost host);

// This machine's id (<root>/etc/machine-id); empty when unreadable or malformed.
QString machineID();

} // namespace platform
